#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "downloader/store/urloutcome.h"
#include "downloader/util/urldigests.h"

class CrawlMonitor;
class DbAccessor;

// Where a crawl's workers leave what became of each URL: the store's outcome table, which tells
// the crawl's observer (DbAccessor::SetOutcomeListener). A store that cannot take an outcome
// ends the crawl with the store's reason, as any failed store write does. Any thread; owned by
// the crawl driver, which outlives its workers.
class OutcomeRecorder
{
public:
    // Each may be null (a test's store-less use records nothing).
    OutcomeRecorder(DbAccessor* db, CrawlMonitor* monitor);

    // The URL's outcome, replacing an earlier one of the same URL.
    void Record(const UrlOutcome& outcome);
    // A link a page leaves out: its URL and the reason for skipping it.
    struct LeftOutLink
    {
        std::string_view url;
        const char* reason;
    };
    // The left-out links of the page `parent`, at `level`, whose URLs have no outcome yet are
    // recorded as skipped, in the order given.
    void RecordLeftOut(const std::string& parent, int level, const std::vector<LeftOutLink>& links);

private:
    // The links whose URLs are not known to have an outcome.
    std::vector<LeftOutLink> NotRecorded(const std::vector<LeftOutLink>& links);
    void NoteRecorded(const std::vector<LeftOutLink>& links);
    void StoreFailed();

    DbAccessor* m_db;
    CrawlMonitor* m_monitor;
    // Most links a page leaves out (fragments above all) are on many pages; knowing them here
    // costs a fraction of asking the store. At most kRecordedCapacity URLs are known; beyond
    // that the store answers for the rest.
    static constexpr std::size_t kRecordedCapacity = 1 << 16;
    std::mutex m_recordedMutex; // guards m_recorded
    UrlDigests m_recorded;      // left-out URLs the store has outcomes for
};
