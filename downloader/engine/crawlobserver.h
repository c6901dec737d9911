#pragma once

#include "downloader/store/urloutcome.h"

// Told what a started crawl does: each URL's outcome as it is recorded, and once that the
// crawl has ended.
class CrawlObserver
{
public:
    virtual ~CrawlObserver();

    // Called on the worker thread that recorded the outcome, once for every outcome the store
    // took (in the store before the call), from several threads at once. Must be quick and
    // must not call the Crawl. Does nothing unless overridden.
    virtual void OnUrlOutcome(const UrlOutcome& outcome);

    // Called on the crawl's last thread, which ends right after: the driver and every worker
    // thread are gone, the store is closed and End() holds the end state. Must not block and
    // must not destroy the Crawl; a window posts itself an event here.
    virtual void OnCrawlEnded() = 0;
};
