#pragma once

#include "downloader/store/urloutcome.h"

// Told by the store of each outcome it takes, in the order it takes them, and of each commit
// just before it happens: every outcome of a commit was told before that commit's
// OnOutcomesCommitting, so what the listener writes there reaches the disk no later than the
// outcomes (a commit may be told more than once when outcomes came meanwhile). Told after the
// store's lock is released, one call at a time, on the thread of a store operation (from
// several threads in turn); must not call the store.
class OutcomeListener
{
public:
    virtual ~OutcomeListener();

    // An outcome the store holds in its open transaction. Does nothing unless overridden.
    virtual void OnUrlOutcome(const UrlOutcome& outcome);
    // The store is about to commit. Does nothing unless overridden.
    virtual void OnOutcomesCommitting();
};
