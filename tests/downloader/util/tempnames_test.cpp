/*
 * Tests the temporary-name helpers of PathUtil. CreateRandomID cycles through 255 four-digit hex
 * IDs. CreateTempFileName builds up to three characters of the prefix, an ID and ".tmp" inside
 * TempFolder; it holds the name reserved until ReleaseTempFileName and deletes a deletable
 * leftover found there. TempFolder is a 0700 folder per process inside <TMPDIR or
 * /tmp>/tarvine-<uid> and is removed when the process exits normally; the next process removes a
 * killed one's folder but keeps one still locked. Tests that change TMPDIR or need exit clean-up
 * run in forked children, so the test process's own folder stays as it is.
 */
#include "downloader/util/pathutil.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/regex.h>

#include "support/tempfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

bool Exists(const wxString& path)
{
    // lstat looks at a link itself rather than its target, so a dangling link still counts as
    // existing.
    struct stat info;
    return lstat(path.utf8_str(), &info) == 0;
}

void Touch(const wxString& path)
{
    // Leaves a non-empty regular file at the path, as an interrupted download would, replacing any
    // file already there.
    std::ofstream(path.utf8_str().data()) << "left over";
}

// The ID CreateRandomID will hand out next (draws one to find it).
wxString NextIdAfterDrawingOne()
{
    // The drawn ID is parsed as hex. For example, a draw of "00FE" (254) gives (254 + 1) % 255 =
    // 0, so "0000" is predicted, matching the cycle that never yields 00FF.
    long id = 0;
    PathUtil::CreateRandomID().ToLong(&id, 16);
    return wxString::Format("%04X", static_cast<int>((id + 1) % 255));
}

// Runs `body` in a forked child that ends with exit() (so its exit-time clean-up runs) and
// returns what the child wrote to the pipe.
std::string RunInChild(const std::function<std::string()>& body)
{
    // fds[0] is the parent's read end and fds[1] the child's write end.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The child runs body only after fork, so changes it makes, such as setenv, never reach
        // the test process.
        const std::string out = body();
        // A failed write ends the child with status 2 through _exit, which skips clean-up, so the
        // parent's status check reports it.
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(2);
        close(fds[1]);
        // std::exit rather than _exit, so the program's exit-time clean-up runs as it would at a
        // normal end.
        std::exit(0);
    }
    // The parent must drop its copy of the write end; otherwise read would never see end-of-file
    // and the loop would block after the child finished.
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that was killed, crashed or took the _exit(2) path fails the test here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

std::string ExpectedUserFolder()
{
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one and falls back to /tmp.
    const std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    return base + "/tarvine-" + std::to_string(getuid());
}

TEST(CreateRandomID, CyclesThroughTwoHundredFiftyFiveIds)
{
    const wxString first = PathUtil::CreateRandomID();
    // 255 draws in all, each of the form 00XX, must be distinct and never 00FF; the 256th equals
    // the first, so the IDs repeat with period 255.
    std::set<wxString> seen{first};
    const wxRegEx format("^00[0-9A-F]{2}$");
    for (int i = 1; i < 255; ++i) {
        const wxString id = PathUtil::CreateRandomID();
        EXPECT_TRUE(format.Matches(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_EQ(seen.count("00FF"), 0u);
    EXPECT_EQ(PathUtil::CreateRandomID(), first);
}

TEST(TempFolder, IsPrivateToTheProcessInsideAPrivateUserFolder)
{
    // Two calls return the same folder, and its parent is the per-user folder. Both are checked
    // with lstat to be real folders of mode 0700 owned by this user.
    const wxString folder = PathUtil::TempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(PathUtil::TempFolder(), folder);
    wxFileName name = wxFileName::DirName(folder);
    name.RemoveLastDir();
    EXPECT_EQ(name.GetPath(), wxString::FromUTF8(ExpectedUserFolder().c_str()));
    for (const wxString& dir : {folder, name.GetPath()}) {
        SCOPED_TRACE(dir);
        struct stat info;
        ASSERT_EQ(lstat(dir.utf8_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, getuid());
    }
}

TEST(CreateTempFileName, NamesAFreshFileInThePrivateFolder)
{
    // Only the first three characters of "chache_src" are used. The name is not created, only
    // reserved, so it must not exist yet.
    const wxString path = PathUtil::CreateTempFileName("chache_src");
    ASSERT_FALSE(path.empty());
    const wxFileName name(path);
    EXPECT_EQ(name.GetPath(), PathUtil::TempFolder());
    EXPECT_TRUE(wxRegEx("^cha00[0-9A-F]{2}\\.tmp$").Matches(name.GetFullName()))
        << name.GetFullName();
    EXPECT_FALSE(Exists(path));
    PathUtil::ReleaseTempFileName(path);

    // A prefix shorter than three characters is used whole.
    const wxString shortPrefix = PathUtil::CreateTempFileName("x");
    EXPECT_TRUE(wxRegEx("/x00[0-9A-F]{2}\\.tmp$").Matches(shortPrefix)) << shortPrefix;
    PathUtil::ReleaseTempFileName(shortPrefix);
}

TEST(CreateTempFileName, ReusesTheNameOfADeletableLeftover)
{
    // Predicts the next name and plants a leftover file there. CreateTempFileName must delete it
    // and still hand out that name.
    const wxString expected =
        PathUtil::PathCombine(PathUtil::TempFolder(), "cha" + NextIdAfterDrawingOne() + ".tmp");
    Touch(expected);
    ASSERT_TRUE(Exists(expected));
    const wxString path = PathUtil::CreateTempFileName("chache_src");
    EXPECT_EQ(path, expected);
    EXPECT_FALSE(Exists(path));
    PathUtil::ReleaseTempFileName(path);
}

TEST(CreateTempFileName, SkipsANameThatCannotBeDeleted)
{
    // A folder with content cannot be unlinked.
    const wxString blocked =
        PathUtil::PathCombine(PathUtil::TempFolder(), "cha" + NextIdAfterDrawingOne() + ".tmp");
    // A non-empty folder at the predicted name cannot be deleted, so the call must move on to
    // another ID and leave the folder's content alone.
    ASSERT_EQ(mkdir(blocked.utf8_str(), 0700), 0);
    const wxString inside = blocked + "/f";
    Touch(inside);

    const wxString path = PathUtil::CreateTempFileName("chache_src");
    EXPECT_FALSE(path.empty());
    EXPECT_NE(path, blocked);
    EXPECT_TRUE(Exists(inside));
    PathUtil::ReleaseTempFileName(path);
    // The file goes first, because rmdir only removes an empty folder.
    unlink(inside.utf8_str());
    rmdir(blocked.utf8_str());
}

TEST(CreateTempFileName, NeverHandsOutOrDeletesAReservedName)
{
    const wxString held = PathUtil::CreateTempFileName("chache_src");
    ASSERT_FALSE(held.empty());
    Touch(held); // a long download in progress
    // 600 draws pass the held ID at least twice in the 255-ID cycle. Each other name is released
    // at once, so only the held one stays reserved.
    for (int i = 0; i < 600; ++i) {
        const wxString other = PathUtil::CreateTempFileName("chache_src");
        ASSERT_NE(other, held);
        PathUtil::ReleaseTempFileName(other);
    }
    EXPECT_TRUE(Exists(held));
    PathUtil::ReleaseTempFileName(held);
    unlink(held.utf8_str());
}

TEST(CreateTempFileName, GivesUpWhenEveryNameIsReserved)
{
    std::vector<wxString> held;
    // 255 reservations use every ID, so the next call finds no free name and returns an empty
    // string.
    for (int i = 0; i < 255; ++i)
        held.push_back(PathUtil::CreateTempFileName("chache_src"));
    EXPECT_EQ(std::set<wxString>(held.begin(), held.end()).size(), 255u);
    EXPECT_EQ(PathUtil::CreateTempFileName("chache_src"), wxString());
    for (const wxString& path : held)
        PathUtil::ReleaseTempFileName(path);
    // After the releases the names are free again.
    const wxString again = PathUtil::CreateTempFileName("chache_src");
    EXPECT_FALSE(again.empty());
    PathUtil::ReleaseTempFileName(again);
}

TEST(CreateTempFileName, ConcurrentCallersGetDistinctNames)
{
    std::mutex mutex;
    std::vector<wxString> names;
    std::vector<std::thread> threads;
    // 8 threads times 30 calls makes 240 names, fewer than the 255 IDs, so all can be distinct
    // without any release. The mutex only guards the shared vector.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                const wxString path = PathUtil::CreateTempFileName("chache_src");
                std::lock_guard<std::mutex> lock(mutex);
                names.push_back(path);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<wxString>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.size(), 240u);
    for (const wxString& path : names)
        PathUtil::ReleaseTempFileName(path);
}

TEST(TempFolder, AChildProcessUsesItsOwnFolderAndRemovesItAtExit)
{
    const wxString parentFolder = PathUtil::TempFolder();
    const std::string childFolder = RunInChild([] {
        const wxString folder = PathUtil::TempFolder();
        // The file inside shows that exit removes the folder together with its content.
        std::ofstream(PathUtil::PathCombine(folder, "cha0000.tmp").utf8_str().data()) << "x";
        return std::string(folder.utf8_str());
    });
    ASSERT_FALSE(childFolder.empty());
    // The child gets a folder of its own even though it was forked from a process that already had
    // one.
    EXPECT_NE(wxString::FromUTF8(childFolder.c_str()), parentFolder);
    EXPECT_FALSE(Exists(wxString::FromUTF8(childFolder.c_str())));
    EXPECT_TRUE(Exists(parentFolder));
}

// A killed process cannot remove its folder: the next process to make one does, and leaves
// the folders of processes still running. The processes of this test make their folders in a
// base of their own: the processes of tests running beside it make theirs, and remove the
// killed one's, in the shared one.
TEST(TempFolder, AFolderAKilledProcessLeftGoesWhenTheNextProcessMakesItsOwn)
{
    // A separate base keeps other processes' clean-up in the shared base away from this test's
    // folders.
    const testsupport::TempFolder scratch("tarvine-tempnames");
    const char* const base = scratch.Path().c_str();
    const std::string user = std::string(base) + "/tarvine-" + std::to_string(getuid());
    // The per-user folder is made with mode 0700, as TempFolder's own check in the test above
    // requires.
    ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
    // A folder held as a running process holds its own.
    const std::string running = user + "/proc-running";
    ASSERT_EQ(mkdir(running.c_str(), 0700), 0);
    const int hold = open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The exclusive flock is taken on a descriptor of the folder itself.
    ASSERT_EQ(flock(hold, LOCK_EX), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child makes its folder, reports the path, then kills itself with SIGKILL, so no
    // exit-time clean-up runs and the folder and its file stay behind.
    const pid_t killed = fork();
    if (killed == 0) {
        setenv("TMPDIR", base, 1);
        const wxString folder = PathUtil::TempFolder();
        Touch(PathUtil::PathCombine(folder, "cha0000.tmp"));
        const std::string path(folder.utf8_str());
        if (write(fds[1], path.data(), path.size()) < 0)
            _exit(2);
        raise(SIGKILL);
    }
    close(fds[1]);
    // The zeroed buffer and the read limited to one less than its size keep the path
    // NUL-terminated for FromUTF8.
    char buffer[512] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    waitpid(killed, nullptr, 0);
    ASSERT_GT(got, 0);
    const wxString left = wxString::FromUTF8(buffer);
    ASSERT_TRUE(Exists(left));

    // A second child making its own folder under the same base must remove the killed child's
    // folder but keep the locked one.
    RunInChild([&] {
        setenv("TMPDIR", base, 1);
        return std::string(PathUtil::TempFolder().utf8_str());
    });
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(running));
    // Closing the descriptor releases the flock taken above.
    close(hold);
}

TEST(TempFolder, RefusesAUserFolderThatIsALinkOrNotAFolder)
{
    const testsupport::TempFolder scratch("tarvine-tempnames");
    const std::string base = scratch.Path();
    const std::string target = base + "/elsewhere";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    const std::string linkBase = base + "/link";
    const std::string fileBase = base + "/file";
    ASSERT_EQ(mkdir(linkBase.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(fileBase.c_str(), 0700), 0);
    // Under each base, tarvine-<uid> is either a link to a real folder or a regular file.
    const std::string user = "/tarvine-" + std::to_string(getuid());
    ASSERT_EQ(symlink(target.c_str(), (linkBase + user).c_str()), 0);
    std::ofstream(fileBase + user) << "not a folder";

    for (const std::string& tmpdir : {linkBase, fileBase}) {
        SCOPED_TRACE(tmpdir);
        // Each attempt runs in its own child, so setting TMPDIR there leaves the test process's
        // environment and folder unchanged. An empty result means TempFolder refused the per-user
        // folder.
        const std::string folder = RunInChild([&] {
            setenv("TMPDIR", tmpdir.c_str(), 1);
            return std::string(PathUtil::TempFolder().utf8_str());
        });
        EXPECT_EQ(folder, "");
    }
    struct stat info;
    // rmdir succeeds only on an empty folder, so success shows nothing was made inside the link's
    // target; the link itself must still be there.
    EXPECT_EQ(rmdir(target.c_str()), 0) << "nothing may be made through the link";
    EXPECT_EQ(lstat((linkBase + user).c_str(), &info), 0);
}

} // namespace
