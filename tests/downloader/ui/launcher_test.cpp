// Starting other programs: the file manager, Tamvexer and the manual. Fake programs record the
// arguments they were given.
#include "uitestenv.h"

#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/log.h>

#include "downloader/ui/launcher.h"
#include "downloader/ui/settingsstore.h"

namespace {

// fakes is built from folder, so it is declared after folder and initialised after it. The fake
// programs live inside this test's folder.
class LauncherTest : public testing::Test
{
protected:
    UiTestFolder folder;
    FakePrograms fakes{folder};
};

TEST_F(LauncherTest, TheArgumentArrivesWholeWithoutAShell)
{
    const wxString program = fakes.Add("record");
    // The argument holds blanks, quotes, $HOME, a command substitution and a glob. Any shell on
    // the way would split or expand it, so exact equality shows none is used. The fake records it
    // followed by a newline.
    const wxString argument = "/a dir/with \"quotes\" 'and' $HOME;`true` *";
    EXPECT_TRUE(LaunchWithArgument(program, argument));
    EXPECT_EQ(fakes.TakeArgumentsOf("record"), argument + "\n");
}

TEST_F(LauncherTest, AFailedLaunchIsSilent)
{
    // The test main also fails the test on any box shown.
    wxLogBuffer logged;
    wxLog* const previous = wxLog::SetActiveTarget(&logged);
    LaunchWithArgument(folder.Path("bin/missing"), "x");
    Pump(100);
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ(logged.GetBuffer(), wxString());
}

TEST_F(LauncherTest, TamvexerBesideTheProgramComesFirst)
{
    // With no executable Tamvexer in bin, the bare name is returned. A plain file that is not
    // executable gives the bare name too.
    EXPECT_EQ(TamvexerProgram(folder.Path("bin")), "Tamvexer");
    wxFFile(folder.Path("bin/Tamvexer"), "w").Close();
    EXPECT_EQ(TamvexerProgram(folder.Path("bin")), "Tamvexer") << "not executable";
    fakes.Add("Tamvexer");
    EXPECT_EQ(TamvexerProgram(folder.Path("bin")), folder.Path("bin/Tamvexer"));
}

TEST_F(LauncherTest, ManualIsFoundInABuildOrAnInstalledTree)
{
    // From the build tree's program folder, the manual beside it is found. From folder/bin, the
    // installed copy is looked up as folder/share/doc/tarvine/manual.html.
    EXPECT_EQ(ManualPagePath(TARVINE_BINARY_DIR "/downloader/ui"),
              TARVINE_BINARY_DIR "/downloader/ui/manual.html");
    EXPECT_EQ(ManualPagePath(folder.Path("bin")), "");
    const wxString doc = folder.Path("share/doc/tarvine");
    wxFileName::Mkdir(doc, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFFile(doc + "/manual.html", "w").Close();
    EXPECT_EQ(ManualPagePath(folder.Path("bin")), doc + "/manual.html");
}

// Tamvexer gets the RootDir stored in the settings, not the edited box. Open Dir passes the box's
// relative "edited dir", resolved to a path under the work folder.
TEST_F(LauncherTest, WindowOpensTheBoxFolderAndGivesTamvexerTheSavedOne)
{
    fakes.Add("Tamvexer");
    fakes.Add("xdg-open");
    fakes.PutFirstOnPath();
    {
        auto store = OpenSettingsStore();
        store->Write("General/RootDir", "/saved/dir with blanks");
    }
    frmMain* window = NewMainWindow();
    SetBoxText(window, ID_TEXTCTRL_ROOT_DIR, "edited dir");

    ChooseMenu(window, ID_MENUITEM_TAMVEXER);
    EXPECT_EQ(fakes.TakeArgumentsOf("Tamvexer"), "/saved/dir with blanks\n");

    ClickButton(window, ID_BUTTON_OPEN_DIR);
    EXPECT_EQ(fakes.TakeArgumentsOf("xdg-open"), folder.Path("work/edited dir") + "\n");
    EXPECT_TRUE(CloseAndWait(window));
}

} // namespace
