// Pictures of the windows as a person sees them, for review: the main window after a crawl with
// failures and skips in its log, each page of the settings dialog and the About box, written as
// PNG files to <build>/screenshots/ by ImageMagick's import from the Xvfb screen.
#include "uitestenv.h"

#include <iterator>

#include <wx/image.h>
#include <wx/notebook.h>

#include "downloader/net/downloader.h"
#include "downloader/ui/dlgabout.h"
#include "downloader/ui/dlgconfig.h"
#include "downloader/ui/morvexapp.h"
#include "support/loopback_server.h"

namespace {

// All pictures go to this folder in the build tree, which is created once per suite.
const wxString kFolder = TARVINE_BINARY_DIR "/screenshots";

// Saves what the screen shows of window as <name>.png; false when that failed or the picture is
// blank.
bool Screenshot(wxWindow* window, const wxString& name)
{
    // The window is raised, repainted and given 400 ms of events, so the screen shows finished
    // drawing before the capture.
    window->Raise();
    window->Update();
    Pump(400);
    const wxRect rect = window->GetScreenRect();
    const wxString file = kFolder + "/" + name + ".png";
    // ImageMagick geometry WIDTHxHEIGHT+X+Y. A 400x300 window at (10,20) gives "400x300+10+20".
    // +repage drops the crop offset from the saved PNG.
    const wxString crop = wxString::Format("%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
    const wchar_t* argv[] = {L"import",     L"-window", L"root",       L"-crop",
                             crop.wc_str(), L"+repage", file.wc_str(), nullptr};
    if (wxExecute(argv, wxEXEC_SYNC) != 0)
        return false;
    wxImage picture(file, wxBITMAP_TYPE_PNG);
    // A width other than the window's means the crop did not cover the window.
    if (!picture.IsOk() || picture.GetWidth() != rect.width)
        return false;
    // Not one flat colour: something was drawn.
    const unsigned char* data = picture.GetData();
    const size_t bytes = static_cast<size_t>(picture.GetWidth()) * picture.GetHeight() * 3;
    // Each byte from the second pixel on is compared with the same channel of the first pixel (i %
    // 3). One difference proves more than one colour.
    for (size_t i = 3; i < bytes; ++i)
        if (data[i] != data[i % 3])
            return true;
    return false;
}

class ScreenshotsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        MorvexApp::RegisterImageHandlers();
        // The texts as a user sees them, from the program's English catalog.
        MorvexApp::LoadCatalog(&s_locale, TARVINE_BINARY_DIR "/downloader/ui");
        // The crawl test needs the downloader's global setup, which is undone once in
        // TearDownTestSuite.
        Downloader::GlobalInit();
        wxFileName::Mkdir(kFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    static void TearDownTestSuite() { Downloader::GlobalCleanup(); }

    // Every test starts with the icon in its folder, so the main window and the About box can show
    // it.
    void SetUp() override { folder.CopyIcon(); }

    // Static, so the loaded catalog stays in effect for every test of the suite.
    static wxLocale s_locale;

    UiTestFolder folder;
};

wxLocale ScreenshotsTest::s_locale;

// The loopback site has one page linking five files: two served JPEGs, an MP3 with no route, an
// OGG, and a JPEG answering 410. The crawl's log therefore holds mixed results before the picture
// is taken.
TEST_F(ScreenshotsTest, MainWindowAfterACrawl)
{
    testsupport::LoopbackServer server;
    server.AddRoutes({
        {"/gallery/index.html",
         200,
         {{"Content-Type", "text/html"}},
         "<a href=\"a.jpg\">a</a><a href=\"b.jpg\">b</a><a href=\"c.mp3\">c</a>"
         "<a href=\"clip.ogg\">n</a><a href=\"slow.jpg\">s</a>"},
        {"/gallery/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, std::string(48000, 'a')},
        {"/gallery/b.jpg", 200, {{"Content-Type", "image/jpeg"}}, std::string(2500, 'b')},
        {"/gallery/clip.ogg", 200, {{"Content-Type", "audio/ogg"}}, "OggS"},
        {"/gallery/slow.jpg", 410, {}, "gone"},
    });
    frmMain* window = NewMainWindow();
    SetBoxText(window, ID_TEXTCTRL_TOP_PAGE_URL,
               wxString::FromUTF8(server.Url("/gallery/index.html")));
    SetBoxText(window, ID_TEXTCTRL_ROOT_DIR, folder.Path("home/TarvineDownloader"));
    // The click and the wait share one expected box. The completion message is answered while the
    // crawl ends, and the wait returns once the window is back to Idle.
    wxTEST_DIALOG(ClickButton(window, ID_BUTTON_START);
                  EXPECT_TRUE(YieldUntil(
                      [&] { return window->GetCrawlState() == frmMain::CrawlState::Idle; })),
                  ExpectMessageBox("Download Completed.", "Complete", wxICON_INFORMATION));
    EXPECT_TRUE(Screenshot(window, "main-window"));
    EXPECT_TRUE(CloseAndWait(window));
}

TEST_F(ScreenshotsTest, SettingsDialogPages)
{
    // The fields are set directly and pushed into the controls by SetInputParametor. The dialog is
    // then shown modeless, so each page can be captured in turn.
    dlgConfig dialog(nullptr, ID_DLGCONFIG, "dlgConfig");
    dialog.txtExt = "jpg, mpg, wmv, flv, mp3, wma";
    dialog.chkUseProxy = true;
    dialog.txtProxyServer = "proxy.example";
    dialog.txtProxyPort = 3128;
    dialog.chkSitePermit = true;
    dialog.txtSitePermit = "images.example\nmedia.example";
    dialog.chkFileSizeUpper = true;
    dialog.txtUpperSize = 50000000;
    dialog.txtHierarchicalNum = 2;
    dialog.SetInputParametor();
    dialog.Show();
    const char* names[] = {"settings-1-ext",  "settings-2-proxy",       "settings-3-site-filter",
                           "settings-4-size", "settings-5-save-folder", "settings-6-connection"};
    auto* pages = Control<wxNotebook>(&dialog, ID_NOTEBOOK_CONFIG);
    // One file name per notebook page, in page order. A page added or removed fails here before
    // any capture.
    ASSERT_EQ(pages->GetPageCount(), std::size(names));
    for (size_t page = 0; page < pages->GetPageCount(); ++page) {
        pages->SetSelection(page);
        EXPECT_TRUE(Screenshot(&dialog, names[page])) << names[page];
    }
}

TEST_F(ScreenshotsTest, AboutBox)
{
    dlgAbout about(nullptr, ID_DLGABOUT, "dlgAbout", wxDefaultPosition, wxSize(400, 300),
                   dlgAbout::kStyle);
    about.Show();
    EXPECT_TRUE(Screenshot(&about, "about"));
}

} // namespace
