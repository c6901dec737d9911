#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <wx/event.h>

#include "downloader/cli/outcometally.h"
#include "downloader/engine/crawl.h"

class ReportFile;

// Receives the crawl engine's progress events in a console program, which has no event loop:
// the engine's AddPendingEvent lands in QueueEvent, on the posting thread, and is handled there
// at once. Keeps the URL of the last ID_DOWNLOAD_CURRENT_URL. As the crawl's observer it keeps
// the big transfers running, writes each outcome to the report (flushed before each store
// commit), counts skips and failures by reason, keeps a line for each failure when verbose, and
// makes WakeFd() readable when there is something for the main loop: such a line, a failed
// report write, or the crawl's end.
class ConsoleReceiver : public wxEvtHandler, public CrawlObserver
{
public:
    // `report` (may be null) must outlive the crawl.
    ConsoleReceiver(ReportFile* report, bool verbose);
    ~ConsoleReceiver() override;
    ConsoleReceiver(const ConsoleReceiver&) = delete;
    ConsoleReceiver& operator=(const ConsoleReceiver&) = delete;

    // Any thread; takes the event.
    void QueueEvent(wxEvent* event) override;
    // A worker thread, one call at a time (see OutcomeListener).
    void OnUrlOutcome(const UrlOutcome& outcome) override;
    void OnOutcomesCommitting() override;
    // The crawl's last thread.
    void OnCrawlEnded() override;
    // A worker thread.
    void OnBigTransfer(const BigTransfer& transfer) override;

    std::string CurrentURL() const; // UTF-8
    // The big transfers running, in the order they became big.
    std::vector<BigTransfer> BigTransfers() const;
    // The failure lines kept since the last call, in their order ("failed URL: detail").
    std::vector<std::string> TakeFailureLines();
    // Why the report could not be written on; "" while it could.
    std::string ReportError() const;
    const OutcomeTally& Tally() const { return m_tally; }

    // A descriptor that becomes readable when the crawl has ended (-1 if none could be made),
    // and the call that reads it empty again.
    int WakeFd() const { return m_wakeFd; }
    void DrainWake();

private:
    void Wake();

    ReportFile* m_report;
    bool m_verbose;
    OutcomeTally m_tally;
    mutable std::mutex m_mutex; // m_currentURL, m_bigTransfers, m_failureLines
    std::string m_currentURL;
    std::vector<BigTransfer> m_bigTransfers;
    std::vector<std::string> m_failureLines;
    int m_wakeFd;
};
