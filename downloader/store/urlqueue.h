#pragma once

#include <wx/arrstr.h>

#include <string>

#include "downloader/store/dataurls.h"
#include "downloader/store/sqlitestatement.h"
#include "downloader/util/urldigests.h"

class StoreFile;

// The URLs of a crawl in the table `urls`: which URLs belong to each depth, in the order
// entered, and that no URL is entered twice in a crawl (the seen set, kept in memory); the
// header's answer of each, and in the table `renames` the URL as queued of each row a redirect
// renamed. Failures make the store unusable (StoreFile::OperationFailed) and return the
// failure value. Not thread-safe: called under the store's lock; the file must outlive it.
class UrlQueue
{
public:
    explicit UrlQueue(StoreFile& file);
    UrlQueue(const UrlQueue&) = delete;
    UrlQueue& operator=(const UrlQueue&) = delete;

    bool IsValid() const; // whether every statement could be prepared
    // For a crawl carried on: every URL it entered, recorded an outcome of, or renamed is seen.
    // False when the file cannot be read.
    bool LoadSeenUrls();

    // Enters each URL not seen before in this crawl.
    bool Insert(const std::string& parent, int deeps, const wxArrayString& urls);
    // Appends the URLs at depth `deeps` and their parents pairwise, in insertion order: all of
    // them, or only those pending (see DbAccessor::select_pending_urls). The size of `urls`
    // afterwards; 0 on failure.
    int Select(int deeps, wxArrayString* urls, wxArrayString* parents);
    int SelectPending(int deeps, bool failedToo, wxArrayString* urls, wxArrayString* parents);
    // Only the URLs at depth `deeps` entered after `row` (see LastRow).
    int SelectEnteredAfter(int deeps, long long row, wxArrayString* urls, wxArrayString* parents);
    // The row entered last (0 when none was); -1 on failure. URLs entered later have later rows.
    long long LastRow();
    // The deepest depth a URL was entered at; -1 when none was, or on failure.
    int DeepestLevel();
    // Writes the header's answer into the row of answer.current_url, renaming it. *applied is
    // false when the new URL is another row already (nothing changes then).
    bool Update(const data_urls& answer, bool* applied);
    // The URL as it was queued of the row `rowUrl`; `rowUrl` itself when no redirect renamed it.
    std::string QueuedUrlOf(const std::string& rowUrl);

private:
    int AppendRows(SqliteStatement& select, wxArrayString* urls, wxArrayString* parents);

    StoreFile& m_file;
    SqliteStatement m_insert;
    SqliteStatement m_select;
    SqliteStatement m_update;
    SqliteStatement m_updateInPlace;
    SqliteStatement m_recordRename;
    SqliteStatement m_selectPending;
    SqliteStatement m_deepestLevel;
    UrlDigests m_seen; // every URL the crawl met: its duplicate filter
};
