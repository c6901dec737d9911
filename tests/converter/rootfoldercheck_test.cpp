/*
 * Checks CheckRootFolder, which sorts a typed root folder against the user's home. Blank text is
 * Empty, and listed Windows and Unix system folders are refused. The home itself is HomeFolder, a
 * path that is not an existing folder is Missing, and anything else is None. The fixture builds a
 * home with a subfolder and a file, plus links to the home and to /usr, inside a temporary folder,
 * so each case runs on a real file system.
 */
#include "converter/rootfoldercheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testtree.h"

namespace {

class CheckRootFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MakeFolders(m_home + "/sub folder");
        WriteFile(m_home + "/file.txt");
        // The two links show that the check follows symbolic links: the link to the home counts as
        // the home, and the one to /usr as a system folder.
        ASSERT_EQ(0, symlink(m_home.c_str(), (m_tmp.Path() + "/home-link").c_str()));
        ASSERT_EQ(0, symlink("/usr", (m_tmp.Path() + "/usr-link").c_str()));
    }

    RootFolderProblem Check(const std::string& text) const
    {
        return CheckRootFolder(wxString::FromUTF8(text), wxString::FromUTF8(m_home));
    }

    TempFolder m_tmp;
    // Declared after m_tmp so that the temporary folder is constructed before its path is read
    // here.
    const std::string m_home = m_tmp.Path() + "/home";
};

TEST_F(CheckRootFolderTest, RefusesWhatMustNotBeConverted)
{
    // The cases show that the text is trimmed of blanks, that "." and ".." are resolved even
    // through a folder that does not exist, and that a file counts as Missing, like an absent
    // path.
    const struct
    {
        std::string text;
        RootFolderProblem problem;
    } cases[] = {
        {"", RootFolderProblem::Empty},
        {" \t ", RootFolderProblem::Empty},
        {"C:\\WINDOWS\\SYSTEM32", RootFolderProblem::WindowsSystemFolder},
        {"c:\\winnt", RootFolderProblem::WindowsSystemFolder},
        {" c:\\Windows\\ ", RootFolderProblem::WindowsSystemFolder},
        {"c:\\windows\\system", RootFolderProblem::WindowsSystemFolder},
        {"c:\\windows", RootFolderProblem::Missing}, // only the form with the backslash is listed
        {"/", RootFolderProblem::SystemFolder},
        {"//", RootFolderProblem::SystemFolder},
        {"/usr", RootFolderProblem::SystemFolder},
        {"/usr/", RootFolderProblem::SystemFolder},
        {"/usr/.", RootFolderProblem::SystemFolder},
        {"/var/../usr", RootFolderProblem::SystemFolder},
        {"  /etc  ", RootFolderProblem::SystemFolder},
        {"/bin", RootFolderProblem::SystemFolder},
        {"/proc", RootFolderProblem::SystemFolder},
        {"/root", RootFolderProblem::SystemFolder},
        {"/no-such-folder/../sbin", RootFolderProblem::SystemFolder},
        {m_tmp.Path() + "/usr-link", RootFolderProblem::SystemFolder},
        {m_home, RootFolderProblem::HomeFolder},
        {m_home + "/", RootFolderProblem::HomeFolder},
        {m_home + "/./sub folder/..", RootFolderProblem::HomeFolder},
        {m_tmp.Path() + "/home-link", RootFolderProblem::HomeFolder},
        {m_home + "/missing", RootFolderProblem::Missing},
        {m_home + "/file.txt", RootFolderProblem::Missing},
        {m_home + "/sub folder", RootFolderProblem::None},
        {"  " + m_home + "/sub folder ", RootFolderProblem::None},
        {"/usr/share", RootFolderProblem::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(c.problem, Check(c.text));
    }
}

TEST_F(CheckRootFolderTest, RelativePathsAreTakenFromTheWorkingFolder)
{
    // chdir changes the working folder of the whole test process, so it is saved first and put
    // back at the end.
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(m_home.c_str()));
    EXPECT_EQ(RootFolderProblem::HomeFolder, Check("."));
    EXPECT_EQ(RootFolderProblem::None, Check("sub folder"));
    EXPECT_EQ(RootFolderProblem::Missing, Check("missing"));
    ASSERT_EQ(0, chdir(previous));
}

} // namespace
