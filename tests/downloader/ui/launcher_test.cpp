// Starting other programs: the file manager, Tamvexer and the manual. Fake programs record the
// arguments they were given.
#include "uitestenv.h"

#include <sys/stat.h>

#include <wx/ffile.h>
#include <wx/fileconf.h>

#include "downloader/ui/launcher.h"
#include "downloader/ui/settingsstore.h"

namespace {

class LauncherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wxFileName::Mkdir(folder.Path("bin"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxGetEnv("PATH", &m_oldPath);
    }
    void TearDown() override { wxSetEnv("PATH", m_oldPath); }

    // An executable at bin/<name> that writes its arguments, one a line, to bin/<name>.args.
    wxString FakeProgram(const wxString& name)
    {
        const wxString path = folder.Path("bin/" + name);
        const wxString out = path + ".args";
        wxFFile script(path, "w");
        script.Write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                     ".part'\nmv '" + out + ".part' '" + out + "'\n");
        script.Close();
        chmod(path.fn_str(), 0755);
        return path;
    }

    // What the fake program got, once it has run.
    wxString ArgumentsOf(const wxString& name)
    {
        const wxString out = folder.Path("bin/" + name + ".args");
        EXPECT_TRUE(YieldUntil([&] { return wxFileExists(out); })) << name << " never ran";
        wxString text;
        wxFFile(out).ReadAll(&text);
        return text;
    }

    void PutBinFirstOnPath() { wxSetEnv("PATH", folder.Path("bin") + ":" + m_oldPath); }

    UiTestFolder folder;

private:
    wxString m_oldPath;
};

TEST_F(LauncherTest, TheArgumentArrivesWholeWithoutAShell)
{
    const wxString program = FakeProgram("record");
    const wxString argument = "/a dir/with \"quotes\" 'and' $HOME;`true` *";
    EXPECT_TRUE(LaunchWithArgument(program, argument));
    EXPECT_EQ(ArgumentsOf("record"), argument + "\n");
}

TEST_F(LauncherTest, AFailedLaunchIsSilent)
{
    // The test main fails the test on any error logged or box shown.
    LaunchWithArgument(folder.Path("bin/missing"), "x");
    Pump(100);
}

TEST_F(LauncherTest, TamvexerBesideTheProgramComesFirst)
{
    EXPECT_EQ(TamvexerProgram(folder.Path("bin")), "Tamvexer");
    wxFFile(folder.Path("bin/Tamvexer"), "w").Close();
    EXPECT_EQ(TamvexerProgram(folder.Path("bin")), "Tamvexer") << "not executable";
    FakeProgram("Tamvexer");
    EXPECT_EQ(TamvexerProgram(folder.Path("bin")), folder.Path("bin/Tamvexer"));
}

TEST_F(LauncherTest, ManualIsFoundInABuildOrAnInstalledTree)
{
    EXPECT_EQ(ManualPagePath(TARVINE_BINARY_DIR "/downloader/ui"),
              TARVINE_BINARY_DIR "/downloader/ui/manual.html");
    EXPECT_EQ(ManualPagePath(folder.Path("bin")), "");
    const wxString doc = folder.Path("share/doc/tarvine");
    wxFileName::Mkdir(doc, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFFile(doc + "/manual.html", "w").Close();
    EXPECT_EQ(ManualPagePath(folder.Path("bin")), doc + "/manual.html");
}

TEST_F(LauncherTest, WindowOpensTheBoxFolderAndGivesTamvexerTheSavedOne)
{
    FakeProgram("Tamvexer");
    FakeProgram("xdg-open");
    PutBinFirstOnPath();
    {
        auto store = OpenSettingsStore();
        store->Write("General/RootDir", "/saved/dir with blanks");
    }
    frmMain* window = NewMainWindow();
    SetBoxText(window, ID_TEXTCTRL_ROOT_DIR, "edited dir");

    ChooseMenu(window, ID_MENUITEM_TAMVEXER);
    EXPECT_EQ(ArgumentsOf("Tamvexer"), "/saved/dir with blanks\n");

    ClickButton(window, ID_BUTTON_OPEN_DIR);
    EXPECT_EQ(ArgumentsOf("xdg-open"), folder.Path("work/edited dir") + "\n");
    EXPECT_TRUE(CloseAndWait(window));
}

} // namespace
