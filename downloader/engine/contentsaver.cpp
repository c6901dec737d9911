#include "downloader/engine/contentsaver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "downloader/engine/wholefile.h"
#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"

namespace {

// How often the deletion of a copied temporary file is tried (10 ms apart) before it is left.
constexpr int kTempRemoveAttempts = 100;

// Two workers making folders of one path at once; and of two identical contents arriving
// together, one must be the first (DuplicateContents).
wxMutex s_placing;

} // namespace

ReservedTempName::ReservedTempName() : m_path(PathUtil::CreateTempFileName(wxS("chache_src"))) {}

ReservedTempName::~ReservedTempName()
{
    if (!m_path.empty()) {
        ::unlink(NativePathOf(m_path).c_str());
        PathUtil::ReleaseTempFileName(m_path);
    }
}

bool WriteBody(const wxString& path, const std::string& body)
{
    const int fd =
        ::open(NativePathOf(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, body.data(), body.size())) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    return ::close(fd) == 0;
}

namespace ContentSaver {

DuplicateContents::Placement Place(DbAccessor* db, downloadThreadParam::Duplicates mode,
                                   const wxString& tempFile, const wxString& finalPath)
{
    if (mode != downloadThreadParam::Duplicates::Keep)
        return DuplicateContents::Place(db, mode, tempFile, finalPath, s_placing);
    DuplicateContents::Placement placement;
    bool folders;
    {
        wxMutexLocker lock(s_placing);
        folders = MakeFolders(finalPath.BeforeLast(wxS('/')));
    }
    placement.bytes = folders ? MoveFileWhole(tempFile, finalPath, kTempRemoveAttempts) : -1;
    if (placement.bytes < 0) {
        placement.error = errno;
        return placement;
    }
    placement.how = DuplicateContents::Placed::New;
    return placement;
}

} // namespace ContentSaver
