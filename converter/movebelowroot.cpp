#include "converter/movebelowroot.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "converter/fsname.h"

namespace {

class FolderFd
{
public:
    explicit FolderFd(int fd) : m_fd(fd) {}
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    ~FolderFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int Get() const { return m_fd; }
    bool IsOk() const { return m_fd >= 0; }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::vector<std::string> Components(const wxString& relative)
{
    std::vector<std::string> components;
    const std::string bytes = FsName(relative);
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('/', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end > start)
            components.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool HasDotComponent(const std::vector<std::string>& components)
{
    for (const std::string& c : components)
        if (c == "." || c == "..")
            return true;
    return false;
}

// Opens the folder reached from `base` through all components but the last one, refusing
// symbolic links; with `create`, a missing folder is made first.
int OpenParentFolder(int base, const std::vector<std::string>& components, bool create)
{
    FolderFd folder(dup(base));
    for (size_t i = 0; folder.IsOk() && i + 1 < components.size(); ++i) {
        const char* name = components[i].c_str();
        if (create)
            mkdirat(folder.Get(), name, 0777); // an existing one is fine; the open decides
        folder.Reset(openat(folder.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder.Release();
}

bool MoveWithoutReplacing(int fromFolder, const char* fromName, int toFolder, const char* toName)
{
    if (renameat2(fromFolder, fromName, toFolder, toName, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system that cannot rename without replacing: a new hard link never replaces
    // either, and the old name goes only once the new one exists.
    if (linkat(fromFolder, fromName, toFolder, toName, 0) != 0)
        return false;
    unlinkat(fromFolder, fromName, 0);
    return true;
}

} // namespace

bool MoveFileBelowRoot(const wxString& root, const wxString& from, const wxString& to)
{
    if (from.EndsWith("/") || to.EndsWith("/"))
        return false; // names a folder, not a file
    const std::vector<std::string> source = Components(from);
    const std::vector<std::string> target = Components(to);
    if (source.empty() || target.empty() || HasDotComponent(source) || HasDotComponent(target))
        return false;

    const FolderFd rootFolder(open(FsName(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder.IsOk())
        return false;
    const FolderFd sourceFolder(OpenParentFolder(rootFolder.Get(), source, false));
    const FolderFd targetFolder(OpenParentFolder(rootFolder.Get(), target, true));
    if (!sourceFolder.IsOk() || !targetFolder.IsOk())
        return false;
    return MoveWithoutReplacing(sourceFolder.Get(), source.back().c_str(), targetFolder.Get(),
                                target.back().c_str());
}
