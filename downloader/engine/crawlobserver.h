#pragma once

#include "downloader/engine/bigtransfer.h"
#include "downloader/store/outcomelistener.h"

// Told what a started crawl does: each URL's outcome as the store takes it and each store
// commit just before it happens (OutcomeListener: from the workers, one call at a time, outside
// the store's lock; quick, and calling neither the store nor the Crawl), the progress of big
// transfers, and once that the crawl has ended.
class CrawlObserver : public OutcomeListener
{
public:
    // Called on the crawl's last thread, which ends right after: the driver and every worker
    // thread are gone, the store is closed and End() holds the end state. Must not block and
    // must not destroy the Crawl; a window posts itself an event here.
    virtual void OnCrawlEnded() = 0;

    // A body transfer past kBigTransferBytes: told a few times a second while it arrives, and
    // once more, ended, when the worker is done with the URL (BigTransferWatch). The URL's
    // outcome was recorded then, though the store may tell of it later. From the worker's
    // thread, under no lock: quick, and calling neither the store nor the Crawl. Does nothing
    // unless overridden.
    virtual void OnBigTransfer(const BigTransfer& /*transfer*/) {}
};
