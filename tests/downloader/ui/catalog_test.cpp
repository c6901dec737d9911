// The English message catalogs: the windows' titles in English whatever the user's language,
// and every key of a catalog still a text of the code.
#include "uitestenv.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <wx/dir.h>
#include <wx/intl.h>

#include "downloader/ui/dlgabout.h"
#include "downloader/ui/morvexapp.h"

namespace {

std::string ReadText(const wxString& path)
{
    std::ifstream in(path.fn_str());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// LANG for the life of the object; LC_ALL, LC_MESSAGES and LANGUAGE cleared.
class Language
{
public:
    explicit Language(const char* lang)
    {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            wxUnsetEnv(name);
        wxGetEnv("LANG", &m_old);
        wxSetEnv("LANG", lang);
    }
    ~Language() { wxSetEnv("LANG", m_old); }

private:
    wxString m_old;
};

TEST(CatalogTest, WindowTitlesAreEnglishWhateverTheLanguage)
{
    UiTestFolder folder;
    for (const char* lang : {"C", "ja_JP.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(lang);
        const Language language(lang);
        wxLocale locale;
        MorvexApp::LoadCatalog(&locale, TARVINE_BINARY_DIR "/downloader/ui");
        EXPECT_EQ(_("frmMain"), "Tarvine Downloader");

        frmMain* window = NewMainWindow();
        auto* settings = wxWindow::FindWindowById(ID_DLGCONFIG, window);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetLabel(), "Settings");
        wxTEST_DIALOG(ChooseMenu(window, ID_MENUITEM_ABOUT),
                      ExpectDialog<dlgAbout>([](dlgAbout* about) {
                          EXPECT_EQ(about->GetTitle(), "About Tarvine Downloader");
                          return wxID_OK;
                      }));
        EXPECT_TRUE(CloseAndWait(window));
    }
}

// A key that the code no longer uses would leave its text untranslated without a word.
TEST(CatalogTest, EveryKeyOfACatalogIsATextOfTheCode)
{
    const struct
    {
        const char* po;
        const char* sources;
    } catalogs[] = {
        {"/downloader/ui/po/en.po", "/downloader/ui"},
        {"/converter/po/en.po", "/converter"},
    };
    const std::regex msgid("^msgid \"(.+)\"$");
    for (const auto& catalog : catalogs) {
        SCOPED_TRACE(catalog.po);
        std::string code;
        wxArrayString files;
        wxDir::GetAllFiles(TARVINE_SOURCE_DIR + wxString(catalog.sources), &files, "*.cpp");
        for (const wxString& file : files)
            code += ReadText(file);
        std::istringstream po(ReadText(TARVINE_SOURCE_DIR + wxString(catalog.po)));
        int keys = 0;
        for (std::string line; std::getline(po, line);) {
            std::smatch key;
            if (!std::regex_match(line, key, msgid))
                continue;
            ++keys;
            EXPECT_NE(code.find("_(\"" + key[1].str() + "\")"), std::string::npos)
                << "no _(\"" << key[1] << "\") in the code";
        }
        EXPECT_GT(keys, 0);
    }
}

} // namespace
