// The main window: its first start, menus, settings file, spin buttons, the enabling of its
// inputs, the refusals of Start and Config, the directory chooser and the About box.
#include "uitestenv.h"

#include <iterator>
#include <memory>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "downloader/ui/dlgabout.h"
#include "downloader/ui/dlgconfig.h"
#include "downloader/ui/morvexapp.h"

namespace {

// Creates the file's folder and any missing parents first, then opens path as a local
// wxFileConfig. Environment-variable expansion is off, so a stored "$HOME/a" reads back exactly as
// written. The caller owns the result, and its writes reach the disk on Flush or when it is
// destroyed.
std::unique_ptr<wxFileConfig> OpenFile(const wxString& path)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    auto file = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                               wxCONFIG_USE_LOCAL_FILE);
    file->SetExpandEnvVars(false);
    return file;
}

// Depth-first search of the whole child tree. It returns true as soon as a wxStaticText at any
// depth has exactly this label. A window without children gives false.
bool HasStaticText(wxWindow* window, const wxString& label)
{
    for (wxWindow* child : window->GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if ((text && text->GetLabel() == label) || HasStaticText(child, label))
            return true;
    }
    return false;
}

// Each test gets its own UiTestFolder for settings and icons. A main window still held in window
// at the end is closed in TearDown, and that close is itself checked.
class FrmMainTest : public testing::Test
{
protected:
    // Runs once for the whole suite, before any test builds a window that loads pictures.
    static void SetUpTestSuite() { MorvexApp::RegisterImageHandlers(); }

    // Only a window still held here is closed. Tests that close theirs earlier either clear the
    // pointer or replace it with a newly opened window.
    void TearDown() override
    {
        if (window) {
            EXPECT_TRUE(CloseAndWait(window));
        }
    }

    UiTestFolder folder;
    // The window under test, or nullptr when none is open; TearDown depends on that.
    frmMain* window = nullptr;
};

// No settings file exists yet. Every main-window default is checked, then the Config dialog's
// defaults. The dialog is cancelled, and nothing may be written to disk.
TEST_F(FrmMainTest, FirstStartShowsTheDefaults)
{
    window = NewMainWindow();
    EXPECT_EQ(window->GetTitle(), "frmMain");
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_TOP_PAGE_URL), "");
    // The default root directory is the test's home folder plus "/TarvineDownloader".
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_ROOT_DIR), folder.Path("home") + "/TarvineDownloader");
    EXPECT_TRUE(Control<wxCheckBox>(window, ID_CHECKBOX_DOWN_THUMB_IMAGE)->GetValue());
    EXPECT_TRUE(Control<wxCheckBox>(window, ID_CHECKBOX_SKIP_ANOTHER_SITE)->GetValue());
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_STACK_DEEPS), "3");
    EXPECT_EQ(Control<wxSpinButton>(window, ID_SPINBUTTON_STACK_DEEPS)->GetValue(), 3);
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_THREAD_COUNTS), "5");
    EXPECT_FALSE(Control<wxTextCtrl>(window, ID_TEXTCTRL_THREAD_COUNTS)->IsEditable())
        << "set with its spin button only";
    EXPECT_EQ(Control<wxSpinButton>(window, ID_SPINBUTTON_THREAD_COUNTS)->GetValue(), 5);
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_CURRENT_URL), "");
    EXPECT_FALSE(window->FindWindow(ID_TEXTCTRL_CURRENT_SRC)->IsShown());
    EXPECT_TRUE(window->FindWindow(ID_BUTTON_START)->IsEnabled());
    EXPECT_FALSE(window->FindWindow(ID_BUTTON_STOP)->IsEnabled());
    EXPECT_FALSE(wxFileExists(folder.SettingsFile())) << "nothing is written before Start or close";

    // The dialog is only inspected. Returning wxID_CANCEL ends it without taking any value.
    wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_CONFIG), ExpectDialog<dlgConfig>([](dlgConfig* d) {
                      EXPECT_EQ(d->GetTitle(), "dlgConfig");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_EXT), "jpg, mpg, wmv, flv, mp3, wma");
                      EXPECT_FALSE(Control<wxCheckBox>(d, ID_CHECKBOX_USE_PROXY)->GetValue());
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_PROXY_PORT), "0");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_UPPER_SIZE), "0");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_HIERARCHICAL_NUM), "None");
                      return wxID_CANCEL;
                  }));
}

// The menu bar is checked position by position: each of the five menus' labels, then every item's
// id and label in order. An inserted, dropped or reordered item fails the test.
TEST_F(FrmMainTest, MenusInOrderWithTheirIds)
{
    window = NewMainWindow();
    wxMenuBar* bar = window->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    const struct
    {
        const char* title;
        std::vector<std::pair<int, const char*>> items;
    } menus[] = {
        {"&File", {{ID_MENUITEM_EXIT, "E&xit"}}},
        {"&Crawl", {{ID_MENUITEM_RESUME, "&Resume"}, {ID_MENUITEM_RETRY_FAILED, "Retry &failed"}}},
        {"&Setting", {{ID_MENUITEM_CONFIG, "&Config"}}},
        {"&Tools", {{ID_MENUITEM_TAMVEXER, "&Tamvexer"}}},
        {"&Help", {{ID_MENUITEM_ABOUT, "&About"}, {ID_MENUITEM_MANUAL, "&Manual"}}},
    };
    for (size_t i = 0; i < std::size(menus); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i), menus[i].title);
        wxMenu* menu = bar->GetMenu(i);
        // Asserted first, so the item loop below never asks for a position this menu lacks.
        ASSERT_EQ(menu->GetMenuItemCount(), menus[i].items.size());
        for (size_t k = 0; k < menus[i].items.size(); ++k) {
            EXPECT_EQ(menu->FindItemByPosition(k)->GetId(), menus[i].items[k].first);
            EXPECT_EQ(menu->FindItemByPosition(k)->GetItemLabel(), menus[i].items[k].second);
        }
    }
}

// A round trip. Values are set in the window and in the Config dialog, written when the window
// closes, read back raw from the file, then restored into a fresh window and dialog. This shows
// which blanks are trimmed on save and which on load.
TEST_F(FrmMainTest, SettingsSurviveARestartThroughTheFile)
{
    window = NewMainWindow();
    // The URL's outer blanks and its literal $HOME are kept, both in the file and in the reloaded
    // box.
    SetBoxText(window, ID_TEXTCTRL_TOP_PAGE_URL, "  http://site.test/$HOME/a  ");
    // The trailing blanks of the root directory are stored as typed. They are dropped only when
    // the value is loaded back into the box.
    SetBoxText(window, ID_TEXTCTRL_ROOT_DIR, "/data/my dir  ");
    SetCheck(window, ID_CHECKBOX_DOWN_THUMB_IMAGE, false);
    SetCheck(window, ID_CHECKBOX_SKIP_ANOTHER_SITE, false);
    // -1 is the depth spin's lowest step. It is stored as -1 and shown as "None" after reload.
    MoveSpin(window, ID_SPINBUTTON_STACK_DEEPS, -1);
    MoveSpin(window, ID_SPINBUTTON_THREAD_COUNTS, 8);
    wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_CONFIG), ExpectDialog<dlgConfig>([](dlgConfig* d) {
                      SetBoxText(d, ID_TEXTCTRL_EXT, "png, gif");
                      SetCheck(d, ID_CHECKBOX_USE_PROXY, true);
                      SetBoxText(d, ID_TEXTCTRL_PROXY_SERVER, "proxy.test");
                      SetBoxText(d, ID_TEXTCTRL_PROXY_PORT, "3128");
                      SetCheck(d, ID_CHECKBOX_SITE_PERMIT, true);
                      SetBoxText(d, ID_TEXTCTRL_SITE_PERMIT, "a.test\nb.test");
                      SetCheck(d, ID_CHECKBOX_SITE_PROHIBIT, true);
                      SetBoxText(d, ID_TEXTCTRL_SITE_PROHIBIT, "c.test");
                      SetCheck(d, ID_CHECKBOX_SIZE_LOWER, true);
                      SetBoxText(d, ID_TEXTCTRL_LOWER_SIZE, "10");
                      SetCheck(d, ID_CHECKBOX_SIZE_UPPER, true);
                      SetBoxText(d, ID_TEXTCTRL_UPPER_SIZE, "2000");
                      MoveSpin(d, ID_SPINBUTTON_HIERARCHICAL_NUM, 2);
                      SetBoxText(d, ID_TEXTCTRL_TRIES, "4");
                      SetBoxText(d, ID_TEXTCTRL_WAIT, "0.75");
                      SetCheck(d, ID_CHECKBOX_OBEY_ROBOTS, true);
                      SetBoxText(d, ID_TEXTCTRL_USER_AGENT, "Agent/3");
                      SetCheck(d, ID_CHECKBOX_CHECK_CERTIFICATE, false);
                      // On save, the empty line and the blanks around each header line are
                      // removed. This text is stored as "Authorization: Bearer s3cret\nX-Mode:
                      // fast".
                      SetBoxText(d, ID_TEXTCTRL_HEADERS,
                                 "Authorization: Bearer s3cret\n\n  X-Mode: fast  \n");
                      // Stored trimmed, as "200k".
                      SetBoxText(d, ID_TEXTCTRL_RATE_LIMIT, " 200k ");
                      SetBoxText(d, ID_TEXTCTRL_MIN_IMAGE, "300x200");
                      Control<wxChoice>(d, ID_CHOICE_DUPLICATES)->SetSelection(1);
                      Control<wxChoice>(d, ID_CHOICE_SRCSET)->SetSelection(1);
                      SetCheck(d, ID_CHECKBOX_ANY_HOST_CONTENTS, true);
                      SetCheck(d, ID_CHECKBOX_READ_SITEMAPS, true);
                      SetCheck(d, ID_CHECKBOX_HEAD_FIRST, false);
                      // The edits are taken through the dialog's OK button, not through the code
                      // returned below.
                      ClickButton(d, ID_BUTTON_OK);
                      return wxID_CANCEL;
                  }));
    // No file existed before. Closing with no crawl running is what writes it.
    ASSERT_TRUE(CloseAndWait(window)) << "closing without a crawl saves the settings";
    window = nullptr;

    auto file = OpenFile(folder.SettingsFile());
    // 34 entries in all: 6 under General and 28 under Setting, each read below. An extra or
    // missing key changes this count.
    EXPECT_EQ(file->GetNumberOfEntries(true), 34u);
    EXPECT_EQ(file->Read("General/TopPageURL", ""), "  http://site.test/$HOME/a  ");
    EXPECT_EQ(file->Read("General/RootDir", ""), "/data/my dir  ");
    EXPECT_EQ(file->ReadBool("General/DownThumbImage", true), false);
    EXPECT_EQ(file->ReadLong("General/StackDeeps", 0), -1);
    EXPECT_EQ(file->ReadLong("General/ThreadCounts", 0), 8);
    EXPECT_EQ(file->ReadBool("General/SkipAnotherSiteContentsDownload", true), false);
    EXPECT_EQ(file->Read("Setting/txtExt", ""), "png, gif");
    EXPECT_EQ(file->ReadBool("Setting/chkUseProxy", false), true);
    EXPECT_EQ(file->Read("Setting/txtProxyServer", ""), "proxy.test");
    EXPECT_EQ(file->ReadLong("Setting/txtProxyPort", 0), 3128);
    EXPECT_EQ(file->ReadBool("Setting/chkSitePermit", false), true);
    EXPECT_EQ(file->Read("Setting/txtSitePermit", ""), "a.test\nb.test");
    EXPECT_EQ(file->ReadBool("Setting/chkSiteProhibit", false), true);
    EXPECT_EQ(file->Read("Setting/txtSiteProhibit", ""), "c.test");
    EXPECT_EQ(file->ReadBool("Setting/chkFileSizeLower", false), true);
    EXPECT_EQ(file->ReadBool("Setting/chkFileSizeUpper", false), true);
    EXPECT_EQ(file->ReadLong("Setting/txtUpperSize", 0), 2000);
    EXPECT_EQ(file->ReadLong("Setting/txtLowerSize", 0), 10);
    EXPECT_EQ(file->ReadLong("Setting/txtHierarchicalNum", 0), 2);
    EXPECT_EQ(file->ReadLong("Setting/txtTries", 0), 4);
    EXPECT_EQ(file->ReadDouble("Setting/txtWait", 0), 0.75);
    EXPECT_EQ(file->ReadBool("Setting/chkObeyRobots", false), true);
    EXPECT_EQ(file->Read("Setting/txtUserAgent", ""), "Agent/3");
    // These two were never set, yet they are written as empty strings. The "x" default would show
    // if the keys were absent.
    EXPECT_EQ(file->Read("Setting/txtCookiesFile", "x"), "");
    EXPECT_EQ(file->Read("Setting/txtCaFile", "x"), "");
    EXPECT_EQ(file->ReadBool("Setting/chkCheckCertificate", true), false);
    EXPECT_EQ(file->Read("Setting/txtHeaders", ""), "Authorization: Bearer s3cret\nX-Mode: fast");
    EXPECT_EQ(file->Read("Setting/txtRateLimit", ""), "200k");
    EXPECT_EQ(file->Read("Setting/txtMinImage", ""), "300x200");
    EXPECT_EQ(file->ReadLong("Setting/choiceDuplicates", 0), 1);
    EXPECT_EQ(file->ReadLong("Setting/choiceSrcset", 0), 1);
    EXPECT_EQ(file->ReadBool("Setting/chkAnyHostContents", false), true);
    EXPECT_EQ(file->ReadBool("Setting/chkReadSitemaps", false), true);
    EXPECT_EQ(file->ReadBool("Setting/chkHeadFirst", true), false);
    file.reset();
    // The header lines may hold secrets: the file is the user's alone.
    struct stat info
    {
    };
    // Only the permission bits are compared: 0600 means the owner may read and write, and no one
    // else has any access.
    ASSERT_EQ(stat(folder.SettingsFile().fn_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second window reads the same file, so each box should show the stored value, trimmed where
    // noted.
    window = NewMainWindow();
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_TOP_PAGE_URL), "  http://site.test/$HOME/a  ");
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_ROOT_DIR), "/data/my dir") << "trailing blanks go";
    EXPECT_FALSE(Control<wxCheckBox>(window, ID_CHECKBOX_DOWN_THUMB_IMAGE)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(window, ID_CHECKBOX_SKIP_ANOTHER_SITE)->GetValue());
    // The stored -1 comes back as "None".
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_STACK_DEEPS), "None");
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_THREAD_COUNTS), "8");
    wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_CONFIG), ExpectDialog<dlgConfig>([](dlgConfig* d) {
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_EXT), "png, gif");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_PROXY_SERVER), "proxy.test");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_PROXY_PORT), "3128");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_SITE_PERMIT), "a.test\nb.test");
                      // The prohibit list's box is enabled because its stored check box is on.
                      EXPECT_TRUE(d->FindWindow(ID_TEXTCTRL_SITE_PROHIBIT)->IsEnabled());
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_LOWER_SIZE), "10");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_UPPER_SIZE), "2000");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_HIERARCHICAL_NUM), "2");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_TRIES), "4");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_WAIT), "0.75");
                      EXPECT_TRUE(Control<wxCheckBox>(d, ID_CHECKBOX_OBEY_ROBOTS)->GetValue());
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_USER_AGENT), "Agent/3");
                      EXPECT_FALSE(
                          Control<wxCheckBox>(d, ID_CHECKBOX_CHECK_CERTIFICATE)->GetValue());
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_HEADERS),
                                "Authorization: Bearer s3cret\nX-Mode: fast");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_RATE_LIMIT), "200k");
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_MIN_IMAGE), "300x200");
                      EXPECT_EQ(Control<wxChoice>(d, ID_CHOICE_DUPLICATES)->GetSelection(), 1);
                      EXPECT_EQ(Control<wxChoice>(d, ID_CHOICE_SRCSET)->GetSelection(), 1);
                      return wxID_CANCEL;
                  }));
}

// Bad values are written straight into the file before the window starts. A blank root directory
// and blank extensions fall back to their defaults. Thread counts are clamped to 1..10, so 0 gives
// 1 and 42 gives 10. A depth of 25 is shown unchanged.
TEST_F(FrmMainTest, BlankOrOutOfRangeStoredValuesAreReplaced)
{
    {
        auto file = OpenFile(folder.SettingsFile());
        file->Write("General/RootDir", "   ");
        file->Write("General/ThreadCounts", 0L);
        file->Write("General/StackDeeps", 25L);
        file->Write("Setting/txtExt", " \t ");
        // Flushed inside its own scope, so the values are on disk before the window reads them.
        file->Flush();
    }
    window = NewMainWindow();
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_ROOT_DIR), folder.Path("home") + "/TarvineDownloader");
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_THREAD_COUNTS), "1") << "brought into 1 to 10";
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_STACK_DEEPS), "25") << "the depth is taken as stored";
    wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_CONFIG), ExpectDialog<dlgConfig>([](dlgConfig* d) {
                      EXPECT_EQ(BoxText(d, ID_TEXTCTRL_EXT), "jpg, mpg, wmv, flv, mp3, wma");
                      return wxID_CANCEL;
                  }));
    // Closing saves the settings again. Only ThreadCounts is then overwritten, to test the upper
    // clamp.
    ASSERT_TRUE(CloseAndWait(window));
    window = nullptr;

    // The temporary store is destroyed at the end of this statement, which writes 42 before the
    // next window starts.
    OpenFile(folder.SettingsFile())->Write("General/ThreadCounts", 42L);
    window = NewMainWindow();
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_THREAD_COUNTS), "10");
}

// The thread box cannot be edited, so text set into it directly is ignored. Only the spin's value
// is saved. Depth 0 is shown as "0", distinct from -1's "None".
TEST_F(FrmMainTest, OnlyTheSpinButtonsSetDepthAndThreads)
{
    window = NewMainWindow();
    MoveSpin(window, ID_SPINBUTTON_STACK_DEEPS, -1);
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_STACK_DEEPS), "None");
    MoveSpin(window, ID_SPINBUTTON_STACK_DEEPS, 0);
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_STACK_DEEPS), "0");
    MoveSpin(window, ID_SPINBUTTON_THREAD_COUNTS, 7);
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_THREAD_COUNTS), "7");
    // Typed into the read-only box after the spin moved. The file must still hold the spin's 7,
    // not 9.
    SetBoxText(window, ID_TEXTCTRL_THREAD_COUNTS, "9");
    ASSERT_TRUE(CloseAndWait(window));
    window = nullptr;
    auto file = OpenFile(folder.SettingsFile());
    EXPECT_EQ(file->ReadLong("General/ThreadCounts", 0), 7);
    // The -5 default tells a missing key apart from a stored 0.
    EXPECT_EQ(file->ReadLong("General/StackDeeps", -5), 0);
}

// EnableGUI(false) is the state during a crawl. Every input and Start are disabled, while Stop and
// Open Dir stay enabled. Resume and Retry are greyed, and Config is refused with an error box
// titled "frmMain". EnableGUI(true) reverses Stop and the two menu items and lets Config open
// again.
TEST_F(FrmMainTest, CrawlStateLocksInputsAndRefusesConfig)
{
    window = NewMainWindow();
    window->EnableGUI(false);
    for (int id : {ID_TEXTCTRL_TOP_PAGE_URL, ID_TEXTCTRL_ROOT_DIR, ID_BUTTON_ROOT_DIR,
                   ID_CHECKBOX_DOWN_THUMB_IMAGE, ID_CHECKBOX_SKIP_ANOTHER_SITE,
                   ID_SPINBUTTON_STACK_DEEPS, ID_SPINBUTTON_THREAD_COUNTS, ID_BUTTON_START})
        EXPECT_FALSE(window->FindWindow(id)->IsEnabled()) << "control " << id;
    EXPECT_TRUE(window->FindWindow(ID_BUTTON_STOP)->IsEnabled());
    EXPECT_TRUE(window->FindWindow(ID_BUTTON_OPEN_DIR)->IsEnabled());
    wxMenuBar* bar = window->GetMenuBar();
    for (int id : {ID_MENUITEM_RESUME, ID_MENUITEM_RETRY_FAILED})
        EXPECT_FALSE(bar->IsEnabled(id)) << "menu item " << id;
    wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_CONFIG),
                  ExpectMessageBox("Cannot open config panel.", "frmMain", wxICON_ERROR));

    window->EnableGUI(true);
    EXPECT_FALSE(window->FindWindow(ID_BUTTON_STOP)->IsEnabled());
    for (int id : {ID_MENUITEM_RESUME, ID_MENUITEM_RETRY_FAILED})
        EXPECT_TRUE(bar->IsEnabled(id)) << "menu item " << id;
    wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_CONFIG),
                  ExpectDialog<dlgConfig>([](dlgConfig*) { return wxID_CANCEL; }));
}

// A URL is present, so the refusal comes from the blank root directory alone. After the error box
// the state stays Idle and the buttons are unchanged. Neither the settings file nor
// work/tarvine.tvn is created.
TEST_F(FrmMainTest, StartWithoutASaveDirectoryChangesNothing)
{
    window = NewMainWindow();
    SetBoxText(window, ID_TEXTCTRL_TOP_PAGE_URL, "http://127.0.0.1:9/");
    SetBoxText(window, ID_TEXTCTRL_ROOT_DIR, " \t ");
    wxTEST_DIALOG(ClickButton(window, ID_BUTTON_START),
                  ExpectMessageBox("Please input root directory path.", "Error", wxICON_ERROR));
    EXPECT_EQ(window->GetCrawlState(), frmMain::CrawlState::Idle);
    EXPECT_TRUE(window->FindWindow(ID_BUTTON_START)->IsEnabled());
    EXPECT_FALSE(window->FindWindow(ID_BUTTON_STOP)->IsEnabled());
    EXPECT_FALSE(wxFileExists(folder.SettingsFile()));
    EXPECT_FALSE(wxFileExists(folder.Path("work/tarvine.tvn")));
}

// GTK's chooser reports a path only after a real choice, so only cancelling can be shown here.
TEST_F(FrmMainTest, CancelledDirectoryChooserLeavesTheBox)
{
    window = NewMainWindow();
    SetBoxText(window, ID_TEXTCTRL_ROOT_DIR, folder.Path("home"));
    wxTEST_DIALOG(ClickButton(window, ID_BUTTON_ROOT_DIR),
                  ExpectDialog<wxDirDialog>([&](wxDirDialog* chooser) {
                      EXPECT_EQ(chooser->GetMessage(), "Choose a Root Directory");
                      // A path set inside the chooser must not reach the box when the chooser is
                      // cancelled.
                      chooser->SetPath(folder.Path("work"));
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(BoxText(window, ID_TEXTCTRL_ROOT_DIR), folder.Path("home"));
}

// Without the icon file in the working folder, the window has no icon. After CopyIcon, a
// 32-pixel-wide icon loads. An unknown resource name gives an invalid icon.
TEST_F(FrmMainTest, IconsComeFromTheWorkingFolder)
{
    window = NewMainWindow();
    EXPECT_FALSE(window->GetIcon().IsOk()) << "no icon file, no icon";
    // Closed but not cleared. The pointer is replaced just below, so TearDown closes only the
    // second window.
    ASSERT_TRUE(CloseAndWait(window));

    folder.CopyIcon();
    window = NewMainWindow();
    EXPECT_TRUE(window->GetIcon().IsOk());
    EXPECT_EQ(window->GetIcon().GetWidth(), 32);
    EXPECT_FALSE(window->GetIconResource("other.ico").IsOk());
}

// The About box is checked for its title and id, the name and version texts anywhere in its tree,
// a valid picture and an OK button. The icon is copied first so the picture can load.
TEST_F(FrmMainTest, AboutBoxShowsNameVersionAndIcon)
{
    folder.CopyIcon();
    window = NewMainWindow();
    wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_ABOUT),
                  ExpectDialog<dlgAbout>([](dlgAbout* about) {
                      EXPECT_EQ(about->GetTitle(), "dlgAbout");
                      EXPECT_EQ(about->GetId(), ID_DLGABOUT);
                      EXPECT_TRUE(HasStaticText(about, "Tarvine downloader"));
                      EXPECT_TRUE(HasStaticText(about, "Version: 2.0.1"));
                      wxStaticBitmap* picture = nullptr;
                      // Only direct children are searched, and the last static bitmap found is the
                      // one checked.
                      for (wxWindow* child : about->GetChildren())
                          if (auto* b = dynamic_cast<wxStaticBitmap*>(child))
                              picture = b;
                      EXPECT_TRUE(picture && picture->GetBitmap().IsOk());
                      EXPECT_NE(about->FindWindow(ID_BUTTON_ABOUT_OK), nullptr);
                      return wxID_CANCEL;
                  }));
}

} // namespace
