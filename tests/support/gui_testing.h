#pragma once

// Helpers for window tests under Xvfb. Include this header instead of <wx/testing.h>: it makes
// wxTEST_DIALOG report a dialog that was not expected as a test failure (and close it) instead
// of asserting or hanging.
#ifdef _WX_TESTING_H_
#error "include support/gui_testing.h before <wx/testing.h>"
#endif
#define wxTEST_DIALOG_HOOK_CLASS GtestModalHook

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/utils.h>
#include <wx/window.h>

// Hands modal dialogs to the expectations of a wxTEST_DIALOG block. One that no expectation
// takes adds a test failure at the block (or at the test program's main, for a dialog shown
// outside any block) and is closed with wxID_CANCEL.
class GtestModalHook : public wxTestingModalHook
{
public:
    GtestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func), m_file(file), m_line(line)
    {
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        const int result = wxTestingModalHook::Enter(dialog);
        return result == wxID_NONE ? wxID_CANCEL : result;
    }

    void ReportFailure(const wxString& message) override
    {
        ADD_FAILURE_AT(m_file, m_line) << message.utf8_string();
    }

private:
    const char* const m_file;
    const int m_line;
};

// Expects a message box with this text and caption whose style holds `icon` (wxICON_ERROR,
// wxICON_INFORMATION, ...), and answers it with OK. `whileShown` runs while the box is up,
// to look at the windows behind it.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox>
{
public:
    ExpectMessageBox(wxString message, wxString caption, long icon,
                     std::function<void()> whileShown = {})
        : m_message(std::move(message)), m_caption(std::move(caption)), m_icon(icon),
          m_whileShown(std::move(whileShown))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(m_message.utf8_string(), dialog->GetMessage().utf8_string());
        EXPECT_EQ(m_caption.utf8_string(), dialog->GetCaption().utf8_string());
        EXPECT_EQ(m_icon, dialog->GetMessageDialogStyle() & wxICON_MASK)
            << "for the box \"" << m_message.utf8_string() << "\"";
        if (m_whileShown)
            m_whileShown();
        return wxID_OK;
    }

    wxString GetDefaultDescription() const override { return "message box \"" + m_message + "\""; }

private:
    wxString m_message;
    wxString m_caption;
    long m_icon;
    std::function<void()> m_whileShown;
};

// Handles pending events and GTK's own until `done` holds; false when `timeout` ran out first.
inline bool YieldUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxYield();
        wxMilliSleep(2);
    }
    return true;
}

// Clicks a button as the user would: only an enabled one reacts.
inline void Click(wxWindow* button)
{
    ASSERT_TRUE(button->IsEnabled())
        << "button \"" << button->GetLabel().utf8_string() << "\" is disabled";
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}
