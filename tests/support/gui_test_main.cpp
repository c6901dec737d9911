// Main of the window test programs, run under Xvfb. wx starts as a GUI application but its main
// loop never runs: tests pump events with wxYield. A failed wx assertion, an error logged, and
// a modal dialog that no test expects become test failures instead of aborting or hanging.
#include "support/gui_testing.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

void AssertionToFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg)
{
    const std::string where = file.utf8_string();
    ADD_FAILURE_AT(where.c_str(), line) << "wx assertion \"" << cond.utf8_string() << "\" in "
                                        << func.utf8_string() << ": " << msg.utf8_string();
}

// Everything logged goes to stderr; errors, which the program would show in a box, fail the
// running test too.
class LogErrorsAsFailures : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        std::fprintf(stderr, "wx log: %s\n", text.utf8_string().c_str());
        if (level <= wxLOG_Error)
            ADD_FAILURE() << "error logged: " << text.utf8_string();
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // No screen reader under Xvfb: without the accessibility bridge GTK opens no D-Bus
    // connection, which would otherwise keep memory until exit (a leak to LeakSanitizer).
    setenv("NO_AT_BRIDGE", "1", 0);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "wxWidgets could not start: is there a display (xvfb-run)?\n");
        return 1;
    }
    int result = 1;
    if (wxTheApp->CallOnInit()) {
        wxSetAssertHandler(AssertionToFailure);
        delete wxLog::SetActiveTarget(new LogErrorsAsFailures);
        // Catches a modal dialog shown outside every wxTEST_DIALOG block.
        GtestModalHook unexpectedDialogs(__FILE__, __LINE__, "main");
        result = RUN_ALL_TESTS();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return result;
}
