#pragma once

#include "downloader/store/urloutcome.h"

// Told by the store, under its lock, of each outcome it takes and of each commit just before
// it happens: every outcome of a commit was told before that commit's OnOutcomesCommitting, so
// what the listener writes there reaches the disk no later than the outcomes. Both run on the
// thread of the store operation, from several threads in turn, and must not call the store.
class OutcomeListener
{
public:
    virtual ~OutcomeListener();

    // An outcome the store holds in its open transaction. Does nothing unless overridden.
    virtual void OnUrlOutcome(const UrlOutcome& outcome);
    // The store is about to commit. Does nothing unless overridden.
    virtual void OnOutcomesCommitting();
};
