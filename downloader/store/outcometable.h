#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloader/store/outcomelistener.h"
#include "downloader/store/sqlitestatement.h"
#include "downloader/store/urloutcome.h"
#include "downloader/util/urldigests.h"

class StoreFile;

// What became of each URL, in the table `outcomes`: one row a URL, its latest outcome. Outcomes
// wait in memory until the next store operation writes them (Keep, then WriteKept), so that a
// worker records one without waiting for the store. The listener hears of each outcome written,
// in the order written, but later, outside the store's lock (TellWritten). Failures make the
// store unusable (StoreFile::OperationFailed) and return false. The file must outlive it.
//
// Who calls what: Keep, FirstOutcomes and AnyKept any thread at any time; the writes, PathSaved
// and AllTold under the store's lock; SetListener, TellWritten and TellCommitting one thread at
// a time (the store's telling lock), never under the store's lock.
class OutcomeTable
{
public:
    explicit OutcomeTable(StoreFile& file);
    OutcomeTable(const OutcomeTable&) = delete;
    OutcomeTable& operator=(const OutcomeTable&) = delete;

    bool IsValid() const; // whether every statement could be prepared
    // For a crawl carried on: the URLs that have an outcome, and the table's unique index of
    // them. False when the file cannot be read or written.
    bool LoadRecordedUrls();

    // The outcome waits for WriteKept.
    void Keep(const UrlOutcome& outcome);
    // The links whose URLs have no outcome yet, written or waiting, in their order; from here on
    // they have one.
    std::vector<const LeftOutUrl*> FirstOutcomes(const std::vector<LeftOutUrl>& links);
    bool AnyKept();

    // Writes the outcomes kept, in their order, each replacing an earlier one of its URL.
    bool WriteKept();
    // Writes each link as skipped for its reason, unless its URL has an outcome written
    // meanwhile (which is the later).
    bool WriteLeftOut(const std::string& parent, int level,
                      const std::vector<const LeftOutUrl*>& links);
    // Whether an outcome records a content saved at `path`. False also on failure.
    bool PathSaved(const std::string& path);
    // Whether the listener has been told of every outcome written.
    bool AllTold();

    // `listener` may be null; it must outlive the table.
    void SetListener(OutcomeListener* listener) { m_listener = listener; }
    // Tells the listener of the outcomes written since the last call, in their order.
    void TellWritten();
    // Tells the listener that the store is about to commit.
    void TellCommitting();

private:
    // An outcome kept for the next operation to write.
    struct KeptOutcome
    {
        UrlOutcome outcome;
        bool replaces = false; // whether the URL had an outcome already
    };

    // The links of one page written as left out, waiting to be told: their parent and level
    // once, the URLs one after the other in one buffer. A page may leave out thousands of
    // links, and a whole outcome each would copy its parent as many times.
    struct LeftOutLinks
    {
        std::string parent;
        int level = 0;
        std::string urls;
        std::vector<std::size_t> ends;
        std::vector<const char*> reasons; // static texts
    };
    // What waits to be told, in the order written: an outcome, or a page's left-out links.
    struct Untold
    {
        UrlOutcome outcome;
        std::unique_ptr<LeftOutLinks> leftOut; // set: the entry is these links
    };

    bool WriteOne(const KeptOutcome& kept);
    int Record(SqliteStatement& record, const UrlOutcome& outcome);
    bool IndexUrls();
    void ToTell(std::vector<Untold>* written);
    static void Tell(OutcomeListener* listener, const Untold& untold);

    StoreFile& m_file;
    SqliteStatement m_replace;
    SqliteStatement m_first;
    bool m_urlsIndexed = false; // whether the table has its unique index of the URLs

    std::mutex m_keptMutex;             // guards m_kept and m_recordedUrls
    UrlDigests m_recordedUrls;          // every URL with an outcome, written or waiting
    std::vector<KeptOutcome> m_kept;    // not yet written
    std::vector<KeptOutcome> m_writing; // being written, under the store's lock

    // Set and read by the teller; read under the store's lock to know whether anyone listens.
    std::atomic<OutcomeListener*> m_listener{nullptr};
    std::mutex m_toldMutex;       // guards m_toTell
    std::vector<Untold> m_toTell; // written, not yet told
    std::vector<Untold> m_telling;
};
