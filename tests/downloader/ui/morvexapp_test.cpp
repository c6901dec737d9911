// The built program: one instance per user, and the desktop launcher's working folder.
#include "uitestenv.h"

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include <wx/ffile.h>

// Passed to posix_spawn, so each child inherits this process's environment, including the HOME,
// LANG and XDG_DATA_HOME the tests change.
extern char** environ;

namespace {

// Starts args[0] as a path, with no PATH search and no shell, giving args as its argv. The argv
// pointers borrow from args, which must outlive the call.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// The exit status of pid once it has ended, or -1 when it still runs after `timeout`.
int WaitForExit(pid_t pid, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so the loop polls every 20 ms until the
    // deadline. With a zero timeout, the first poll that finds the child running returns -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A death by signal is reported as 128 plus the signal number, as a shell does. SIGTERM, for
    // example, gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Both starts share one HOME. The first must create home/Tarvine-<user>. The second must exit with
// 1 while the first keeps running and its lock file stays. SIGTERM then ends the first.
TEST(ProgramTest, ASecondInstanceOfTheSameUserEndsWithCodeOne)
{
    UiTestFolder folder; // the same HOME for both starts
    const std::string program = TARVINE_BINARY_DIR "/downloader/ui/TarvineDownloader";
    const wxString lock = folder.Path("home/Tarvine-" + wxGetUserId());

    const pid_t first = Spawn({program});
    ASSERT_GT(first, 0);
    EXPECT_TRUE(YieldUntil([&] { return wxFileExists(lock); }, std::chrono::seconds(60)))
        << "the first instance never took its lock";

    const pid_t second = Spawn({program});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitForExit(second, std::chrono::seconds(60)), 1);
    // A zero timeout looks only once, so -1 here means the first instance is still alive.
    EXPECT_EQ(WaitForExit(first, std::chrono::seconds(0)), -1) << "the first one runs on";
    EXPECT_TRUE(wxFileExists(lock)) << "and keeps its lock";

    kill(first, SIGTERM);
    EXPECT_EQ(WaitForExit(first, std::chrono::seconds(30)), 128 + SIGTERM);
}

// Whether a shown window has exactly this title, as xdotool finds it on the display.
bool WindowShown(const wxString& title)
{
    wxArrayString output;
    wxArrayString errors;
    // The anchors ^ and $ make only this exact title match. Exit status 0 plus at least one output
    // line means a visible window was found.
    return wxExecute("xdotool search --onlyvisible --name \"^" + title + "$\"", output, errors,
                     wxEXEC_SYNC) == 0 &&
           !output.empty();
}

// The program is started under LANG=C and under LANG=ja_JP.UTF-8. The same English window title
// must appear each time, and LANG is restored afterwards.
TEST(ProgramTest, TheWindowTitleIsEnglishWhateverTheLanguage)
{
    UiTestFolder folder;
    const std::string program = TARVINE_BINARY_DIR "/downloader/ui/TarvineDownloader";
    wxString oldLang;
    wxGetEnv("LANG", &oldLang);
    // These variables take precedence over LANG, so they are unset to let LANG alone decide.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        wxUnsetEnv(name);
    for (const char* lang : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        wxSetEnv("LANG", lang);
        const pid_t pid = Spawn({program});
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(
            YieldUntil([] { return WindowShown("Tarvine Downloader"); }, std::chrono::seconds(60)));
        kill(pid, SIGTERM);
        EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(30)), 128 + SIGTERM);
    }
    wxSetEnv("LANG", oldLang);
}

// The launcher script and the icon are installed into a fake prefix, next to a fake program. For
// XDG_DATA_HOME both set and unset, the launcher must run the program in <data
// home>/TarvineDownloader, pass its arguments unchanged, and leave the icon there as a symlink.
TEST(ProgramTest, DesktopLauncherWorksInTheProgramsOwnDataFolder)
{
    UiTestFolder folder;
    const wxString bin = folder.Path("inst/bin");
    const wxString data = folder.Path("inst/share/tarvine");
    wxFileName::Mkdir(bin, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(data, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxCopyFile(TARVINE_SOURCE_DIR "/downloader/ui/res/tarvine-downloader",
               bin + "/tarvine-downloader");
    chmod((bin + "/tarvine-downloader").fn_str(), 0755);
    wxCopyFile(TARVINE_SOURCE_DIR "/downloader/ui/res/tarvine32.ico", data + "/tarvine32.ico");
    // Stands in for the program: notes where it was started and with what.
    const wxString ran = folder.Path("ran");
    {
        wxFFile fake(bin + "/TarvineDownloader", "w");
        // The fake writes pwd, then each argument on its own line. Started with "a b", it records
        // the folder, then "a b" as one line.
        fake.Write("#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" + ran + "'\n");
    }
    chmod((bin + "/TarvineDownloader").fn_str(), 0755);

    const struct
    {
        const char* name;
        const char* xdgDataHome; // nullptr: unset
        wxString expectedFolder;
    } cases[] = {
        {"XDG_DATA_HOME set", "data", folder.Path("data/TarvineDownloader")},
        {"XDG_DATA_HOME unset", nullptr, folder.Path("home/.local/share/TarvineDownloader")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (wxFileExists(ran))
            wxRemoveFile(ran);
        if (c.xdgDataHome)
            wxSetEnv("XDG_DATA_HOME", folder.Path(c.xdgDataHome));
        else
            wxUnsetEnv("XDG_DATA_HOME");
        const pid_t launcher = Spawn({(bin + "/tarvine-downloader").ToStdString(), "a b"});
        EXPECT_EQ(WaitForExit(launcher, std::chrono::seconds(30)), 0);
        wxString text;
        wxFFile(ran).ReadAll(&text);
        EXPECT_EQ(text, c.expectedFolder + "\na b\n");
        wxFileName icon(c.expectedFolder + "/tarvine32.ico");
        EXPECT_TRUE(icon.FileExists()) << "the icon is found in the working folder";
        // Checked without following links, this holds only if the icon there is a symbolic link.
        EXPECT_TRUE(icon.Exists(wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW));
    }
    wxUnsetEnv("XDG_DATA_HOME");
}

} // namespace
