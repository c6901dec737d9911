#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <memory>
#include <string>
#include <vector>

#include "downloader/store/dataurls.h"
#include "downloader/store/outcomelistener.h"
#include "downloader/store/sidetables.h"
#include "downloader/store/urloutcome.h"

// How a store is opened.
enum class StoreOpening {
    Fresh,    // made anew: every table rebuilt, a damaged file replaced
    Existing, // the crawl the file records, carried on: nothing wiped or replaced
};

// The URLs of one crawl in the SQLite table `urls` of "tarvine.tvn" in the working directory:
// which URLs belong to each depth, and that no URL is entered twice in a crawl; what became
// of each URL in the table `outcomes`; and the crawl's settings in the table `job`. One object
// per crawl, shared by the driver and its page workers; every operation holds
// s_mutexDbAccessor while it uses the file. The file survives a kill of the process and a
// power cut. A facade over StoreFile (the file), UrlQueue (the URLs), OutcomeTable (the
// outcomes and their listener) and SideTables (settings, digests, kept parts).
class DbAccessor
{
public:
    // "tarvine.tvn" in the working directory. Fresh wipes the tables; a file that SQLite finds
    // damaged is replaced by a new store, and Notice() says so. Existing opens the store that
    // a crawl of this program left, with its rows (a store of an earlier layout is migrated to
    // the present one as it opens), and is not ready (ErrorText says why) when there is none,
    // the file is another program's, a store of an earlier version without settings or of a
    // later version, or it is damaged: the file is then left exactly as it was.
    explicit DbAccessor(StoreOpening opening = StoreOpening::Fresh);
    virtual ~DbAccessor();

    DbAccessor(const DbAccessor&) = delete;
    DbAccessor& operator=(const DbAccessor&) = delete;

    // False when the store could not be created, another process's crawl holds it, or an
    // operation failed for a reason other than a URL seen before (the disk is full, the file
    // cannot be written): every operation then returns its failure value. Takes no lock.
    bool IsReady() const;
    wxString ErrorText() const; // why not ready, for the user
    wxString Notice() const;    // for the user: a damaged store was replaced; else empty

    // Lets operations share one transaction for up to `milliseconds` (0, the default: each
    // operation commits). What waits is committed by the first operation after the delay, by
    // every select and when the store closes: a crawl writes far fewer, larger transactions,
    // and the rows reach the file a moment later.
    void SetCommitDelay(int milliseconds);

    // Tells `listener` (may be null; must outlive the store) of each outcome recorded from now
    // on and of each commit, outside the store's lock (see OutcomeListener).
    void SetOutcomeListener(OutcomeListener* listener);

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
    // latest outcome replaces an earlier one, and the listener is told. While operations share
    // transactions the outcome waits in memory, without the store's lock, and the next
    // operation writes it (and tells the listener) first. False when the store is known to be
    // unusable.
    bool record_outcome(const UrlOutcome& outcome);
    // A page's links in one operation: enters `urls` at depth `level` as insert_table_urls
    // does, then records each link of `leftOut` whose URL has no outcome yet as skipped for its
    // reason, in the order given, and tells the listener of those: a link left out on many
    // pages is recorded once. False when the store is not usable.
    bool insert_page_links(const wxString& parent, int level, const wxArrayString& urls,
                           const std::vector<LeftOutUrl>& leftOut);

    // Commits what waits: the open transaction and the outcomes kept for the next operation.
    // False when the store is not usable or the commit failed (the store is then not ready).
    bool commit_waiting();

    // The crawl's settings, replacing those stored. False when the store is not usable.
    bool write_settings(const StoredSettings& settings);
    // The settings the crawl stored, in the order written; false when the store is not usable.
    bool read_settings(StoredSettings* settings);

    // Like select_table_from_urls, for a crawl carried on: only the URLs of depth `deeps`
    // without an outcome (under their own URL, or as where a recorded URL's redirects ended)
    // or, with `failedToo`, whose outcome is a failure. Returns the URLs appended, 0 also on
    // failure (see IsReady).
    int select_pending_urls(int deeps, bool failedToo, wxArrayString* urls, wxArrayString* parents);
    // Where the table of URLs ends: the row that was entered last (0 when none was), -1 on
    // failure. The URLs entered later have later rows.
    long long last_url_row();
    // Like select_table_from_urls, only the URLs of depth `deeps` entered after `row`.
    int select_urls_entered_after(int deeps, long long row, wxArrayString* urls,
                                  wxArrayString* parents);
    // The deepest depth a URL was entered at; -1 when none was, or on failure.
    int deepest_level();
    // Whether an outcome records a content saved at `path` (UTF-8). False also on failure.
    bool path_saved(const std::string& path);
    // Where this crawl saved a content whose SHA-256 is `digest` (hexadecimal); empty when it
    // saved none, or on failure.
    std::string path_of_digest(const std::string& digest);
    // Records that the content saved at `path` (UTF-8) has `digest`, in place of an earlier
    // path. False when the store failed.
    bool record_digest(const std::string& digest, const std::string& path);

    // The bytes of a content transfer cut short, kept for the next attempt of its URL.
    using KeptPart = StoredPart;
    // The part kept for `url` (UTF-8); false when none is, or on failure.
    bool kept_part(const std::string& url, KeptPart* part);
    // Records, committed at once, that `url`'s bytes are kept as `part`. False on failure.
    bool record_part(const std::string& url, const KeptPart& part);
    // Forgets the part of `url`, if any. False when the store failed.
    bool forget_part(const std::string& url);
    // The URL as it was queued of the row `rowUrl` (UTF-8), which a redirect may have renamed
    // to where it ended (update_table_urls); `rowUrl` itself when none did.
    std::string queued_url_of(const std::string& rowUrl);

    static wxMutex s_mutexDbAccessor;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
