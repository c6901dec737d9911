#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"

#include <wx/utils.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Temporary files live in a folder private to the running process, "proc-XXXXXX" made with
// mkdtemp inside the per-user folder "tarvine-<uid>" of $TMPDIR (or /tmp). Nobody else can
// create, swap or read files there. A name handed out stays reserved until released, so a long
// download's file is never given to, or deleted for, another worker when the 255 IDs wrap.
// The process holds a lock on its folder for its life (flock, which no process id or
// namespace can fool): a folder nobody holds was left by a killed process, and the next
// process to make its own removes it.

std::atomic<int> PathUtil::m_random_index{0};

namespace {

constexpr int kIdCount = 255;
// Bounds CreateTempFileName: every ID tried this many times at most, with a 10 ms wait after
// each full round of reserved names and after each deleted leftover.
constexpr int kMaxRounds = 20;

std::string BaseTempDir()
{
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

// "<tmp>/tarvine-<uid>", made 0700 if missing; refused unless it is a real folder (not a link)
// owned by this user. Empty when refused.
std::string UserTempDir()
{
    const std::string path = BaseTempDir() + "/tarvine-" + std::to_string(getuid());
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat info;
    const bool ours = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
                      ((info.st_mode & 0777) == 0700 || fchmod(fd, 0700) == 0);
    close(fd);
    return ours ? path : std::string();
}

// Removes the plain files of the folder, then the folder.
void RemoveFolder(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((path + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

const char kFolderPrefix[] = "proc-";

// A lock on `folder` held while the descriptor returned stays open; -1 when another process
// holds it or it cannot be taken.
int LockFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes the folders in `user` of processes that ended without removing theirs.
void RemoveLeftFolders(const std::string& user)
{
    DIR* dir = opendir(user.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) != 0)
            continue;
        const std::string folder = user + "/" + name;
        const int lock = LockFolder(folder);
        if (lock < 0)
            continue;
        RemoveFolder(folder);
        close(lock);
    }
    closedir(dir);
}

// The private folder of this process and the names reserved in it. A forked child makes a
// folder of its own, and only the process that made a folder removes it, at exit.
class TempArea
{
public:
    ~TempArea()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_folder.empty() && m_owner == getpid()) {
            RemoveFolder(m_folder);
            close(m_lock);
        }
    }

    wxString Folder()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_folder.empty() || m_owner != getpid())
            MakeFolder();
        return wxString::FromUTF8(m_folder.c_str());
    }

    bool Reserve(const wxString& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reserved.insert(path).second;
    }

    void Release(const wxString& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reserved.erase(path);
    }

private:
    void MakeFolder()
    {
        // A forked child leaves its parent's folder and lock to the parent.
        if (m_lock >= 0 && m_owner != getpid())
            close(m_lock);
        m_lock = -1;
        m_folder.clear();
        m_reserved.clear();
        m_owner = getpid();
        const std::string user = UserTempDir();
        if (user.empty())
            return;
        RemoveLeftFolders(user);
        std::string pattern = user + "/" + kFolderPrefix + "XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            return;
        m_lock = LockFolder(buffer.data());
        if (m_lock >= 0)
            m_folder = buffer.data();
        else
            rmdir(buffer.data());
    }

    std::mutex m_mutex;
    std::string m_folder;
    pid_t m_owner = 0;
    int m_lock = -1; // holds the lock on m_folder
    std::set<wxString> m_reserved;
};

TempArea& Area()
{
    static TempArea area;
    return area;
}

bool PathExists(const wxString& path)
{
    struct stat info;
    return lstat(Utf8Of(path).c_str(), &info) == 0;
}

} // namespace

wxString PathUtil::CreateRandomID()
{
    int id = m_random_index.load();
    while (!m_random_index.compare_exchange_weak(id, (id + 1) % kIdCount)) {
    }
    static const char kHex[] = "0123456789ABCDEF";
    const char digits[] = {'0', '0', kHex[id >> 4 & 0xF], kHex[id & 0xF]};
    return wxString::FromAscii(digits, sizeof digits);
}

wxString PathUtil::TempFolder()
{
    return Area().Folder();
}

wxString PathUtil::CreateTempFileName(const wxString& prefix)
{
    const wxString folder = TempFolder();
    if (folder.empty())
        return wxString();
    const wxString start = prefix.Left(3);
    for (int attempt = 0; attempt < kIdCount * kMaxRounds; ++attempt) {
        const wxString candidate = PathCombine(folder, start + CreateRandomID() + ".tmp");
        if (!Area().Reserve(candidate)) {
            if (attempt % kIdCount == kIdCount - 1)
                wxMilliSleep(10);
            continue;
        }
        if (!PathExists(candidate))
            return candidate;
        // A leftover of this process: reuse its name if it can be deleted.
        const bool deleted = unlink(Utf8Of(candidate).c_str()) == 0;
        wxMilliSleep(10);
        if (deleted && !PathExists(candidate))
            return candidate;
        Area().Release(candidate);
    }
    return wxString();
}

void PathUtil::ReleaseTempFileName(const wxString& path)
{
    Area().Release(path);
}
