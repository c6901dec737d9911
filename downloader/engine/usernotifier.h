#pragma once

#include <wx/string.h>

// How a worker thread shows the user a message box without touching a window itself. The
// program installs one notifier: the main window's shows the box on the main thread while the
// worker waits; tarvine-crawl's prints the message. With none installed the message goes to
// stderr as "<caption>: <message>".
class UserNotifier
{
public:
    virtual ~UserNotifier();
    // Called from a worker thread; returns when the user closed the box or the wait was
    // released (Stop, close).
    virtual void ShowError(const wxString& message, const wxString& caption) = 0;
    // Any thread (the stop sequence): every waiting worker returns, and later requests return
    // at once until Resume.
    virtual void ReleaseWaiting() {}
    // The owner's thread, before a crawl starts: requests are shown again.
    virtual void Resume() {}
};

// Not owned. The notifier must outlive every call that may reach it: uninstall it (null) only
// when no crawl thread is left. Any thread.
void InstallUserNotifier(UserNotifier* notifier);

// Shows an error message through the installed notifier and waits for it. Any thread.
void NotifyUserError(const wxString& message, const wxString& caption);

// ReleaseWaiting and Resume of the installed notifier, if any.
void ReleaseUserNotifier();
void ResumeUserNotifier();
