#pragma once

#include "downloader/store/urloutcome.h"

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

private:
    void StoreFailed();

    DbAccessor* m_db;
    CrawlMonitor* m_monitor;
};
