#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <memory>
#include <vector>

#include "downloader/store/urloutcome.h"

// What the header fetch learnt about a URL, for update_table_urls.
struct data_urls
{
    wxString current_url;     // the row to change: the URL as it was queued
    wxString new_current_url; // the URL after redirects (current_url when none)
    wxString parent_url;      // not used by the update
    int link_deeps = 0;       // not used by the update
    wxString page_title;
    bool text_flg = false;
    wxString content_type;
    double file_size = -1;
};

// The URLs of one crawl in the SQLite table `urls` of "tarvine.tvn" in the working directory:
// which URLs belong to each depth, and that no URL is entered twice in a crawl; and what became
// of each URL in the table `outcomes`. One object per
// crawl, shared by the driver and its page workers; every operation holds s_mutexDbAccessor.
// The file survives a kill of the process; a damaged one is replaced when a store is made.
class DbAccessor
{
public:
    // "tarvine.tvn" in the working directory; wipes the table. A file that SQLite finds damaged
    // is replaced by a new store, and Notice() says so.
    DbAccessor();
    virtual ~DbAccessor();

    DbAccessor(const DbAccessor&) = delete;
    DbAccessor& operator=(const DbAccessor&) = delete;

    // False when the store could not be created, another process's crawl holds it, or an
    // operation failed for a reason other than a URL seen before (the disk is full, the file
    // cannot be written): every operation then returns its failure value.
    bool IsReady() const;
    wxString ErrorText() const; // why not ready, for the user
    wxString Notice() const;    // for the user: a damaged store was replaced; else empty

    // Lets operations share one transaction for up to `milliseconds` (0, the default: each
    // operation commits). What waits is committed by the first operation after the delay, by
    // every select and when the store closes: a crawl writes far fewer, larger transactions,
    // and the rows reach the file a moment later.
    void SetCommitDelay(int milliseconds);

    // Enters each URL not seen before in this crawl at depth `deeps`. False when the store is
    // not usable.
    bool insert_table_urls(wxString parent, int deeps, const wxArrayString* urls);

    // Appends the URLs at depth `deeps` and their parents, pairwise, in insertion order.
    // Returns the size of `urls` afterwards, or 0 on failure (the store is then not ready).
    int select_table_from_urls(int deeps, wxArrayString* urls, wxArrayString* parents);

    // Writes the header's answer into the row of data->current_url (renaming it to
    // new_current_url). True also when no such row exists; false on failure, for example when
    // the new URL is already another row.
    bool update_table_urls(const data_urls* data);

    // Records what became of a URL in the table `outcomes`, which holds one row a URL: its
    // latest outcome replaces an earlier one. False when the store is not usable.
    bool record_outcome(const UrlOutcome& outcome);
    // Records each outcome whose URL has none yet and keeps in *outcomes only those: a link
    // left on many pages is recorded once. False when the store is not usable.
    bool record_new_outcomes(std::vector<UrlOutcome>* outcomes);

    static wxMutex s_mutexDbAccessor;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
