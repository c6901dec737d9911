#pragma once

#include <cstdint>
#include <string_view>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "downloader/engine/crawlmonitor.h"
#include "downloader/engine/urljudge.h"
#include "downloader/net/downloader.h"
#include "downloader/store/urloutcome.h"

class PageLinks;

struct downloadThreadParam;
class DbAccessor;
class HeadRefusals;
class wxEvtHandler;

// A page worker: handles one URL of a crawl. For the URL it makes the header request, applies
// the site rule to the URL after redirects and records the answer in the store; a server that
// refuses the header request (and, after a few refusals, any URL of that server) is asked
// with one GET instead, whose headers are that answer and whose body is used, or cut there
// when unwanted. Requests that fail for a passing reason are retried (the job's tries). A
// text page is fetched and its links entered one level deeper, any other content is fetched
// and put whole at its mirrored path under the save directory when the extension and size
// rules let it. Every redirect of every request (and of robots.txt) is judged before its
// target is asked: a target of another scheme, or one the site rule or robots.txt turns
// down, ends the URL as skipped with the target as the detail. A body request redirected
// elsewhere is judged, and its content placed, by where it ended; a body is kept only whole,
// and a content's body only within the size rule, on the header answer's length first and on
// the body's own length then (the upper bound stops it as it arrives). A body that grows past
// kBigTransferBytes is made known to the crawl's observer while it arrives (BigTransferWatch).
//
// Threads: one of the crawl's WorkerPool threads (detached, at most the job's thread count)
// builds the worker, runs Entry, then OnExit, then destroys it. The worker is counted in by its
// constructor and counted out by OnExit, after which it touches nothing shared: the job, the
// store and the monitor may be gone as soon as OnExit has run.
class DownContentThread
{
public:
    // param, db and headRefusals (the crawl's) belong to the driver and outlive
    // every worker (the driver ends only when no worker is counted in). Every string of the
    // job the worker needs is copied here.
    DownContentThread(const downloadThreadParam* param, DbAccessor* db, HeadRefusals* headRefusals,
                      wxString rootDir, wxString url, int deeps, wxString parentURL, int round = 0);
    ~DownContentThread();
    DownContentThread(const DownContentThread&) = delete;
    DownContentThread& operator=(const DownContentThread&) = delete;

    // On a pool thread: the URL's whole work, then the count-out.
    void Entry();
    void OnExit();

    // Live workers: built and not yet past OnExit.
    static int GetCount();
    // Blocks until fewer than `limit` workers are live (limit 1: none). Woken by every count-out.
    static void WaitUntilCountBelow(int limit);

    static wxMutex s_mutexThreadCounter; // guards s_thread_count only
    static wxMutex s_mutexNkf;           // one character-code conversion at a time

private:
    void ContentDownload(wxString rootDir, wxString url, int deeps, wxString parentURL);
    // The site rule on the answer's URL, and the answer into the store's row of queuedURL.
    // False (the skip counted) when the URL is not followed.
    bool TakeHeaderAnswer(const wxString& queuedURL, const Downloader::downloadParam& fetch);
    // The two branches after the header request; `fetch` holds its answer and the temp file.
    void HandlePage(Downloader* downloader, Downloader::downloadParam* fetch, int deeps);
    void HandleContent(Downloader* downloader, Downloader::downloadParam* fetch,
                       const wxString& rootDir);
    // Both requests in one GET, for a server that refuses the header request.
    void AnswerByGet(Downloader* downloader, Downloader::downloadParam* fetch,
                     const wxString& queuedURL, const wxString& rootDir, int deeps);
    // A text answer's body: a page's or a style sheet's.
    void ReadText(const Downloader::downloadParam& fetch, const std::string& text, int deeps);
    // A text answer other than a style sheet is a page.
    static bool IsPageAnswer(const Downloader::downloadParam& fetch);
    // The links of a page fetched from url, entered one level deeper; then its outcome.
    void ReadPage(const wxString& url, const std::string& page, int deeps);
    // The pictures and imports of a style sheet fetched from url; then its outcome.
    void ReadSheet(const wxString& url, const std::string& bytes, const wxString& contentType);
    // Saves a sheet whose extension is listed, as a content.
    void KeepSheet(const wxString& url, const std::string& bytes);
    // Enters the links of `page` that are followed at `level`, with outcomes for the others;
    // whether it entered any.
    bool EnterLinks(const wxString& page, int level, const PageLinks& links);
    // The extension, size and already-there rules for the content the answer in `fetch`
    // describes; finalPath becomes its place. False (the skip counted) when it is not kept.
    bool ContentWanted(const wxString& rootDir, const Downloader::downloadParam& fetch,
                       wxString* finalPath);
    // Cuts a picture smaller than the job's least size after its header (the skip counted);
    // empty when the job sets none.
    Downloader::HeadJudge PictureSizeJudge();
    // A content's body request failed: past the size bound it is a size skip.
    void ContentFailed(const FetchError& error);
    // Puts the fetched file in place and counts it.
    void Keep(const wxString& tempFile, const wxString& finalPath);
    void PlacingFailed(const wxString& finalPath, int error);
    // The content is at finalPath, `bytes` long: counted, and its outcome recorded.
    void Saved(const wxString& finalPath, std::int64_t bytes);
    // The rules for a content whose body request ended at another URL than its header
    // request: site, extension and already there; finalPath becomes that URL's. False (the
    // skip counted) when it is not kept.
    bool StillWanted(const wxString& rootDir, const wxString& url, wxString* finalPath);
    // The size rule on a length (-1: none); counts the skip, with `detail`, when it fails.
    bool PassesSizeRule(double length, std::string detail);
    // robots.txt; counts the skip, with `detail`, when not.
    bool RobotsAllow(const wxString& url, std::string detail);
    // The hop judge: the scheme, the site rule and robots.txt on a redirect's target; counts
    // the skip, with the target as the detail, when it is turned down.
    bool FollowRedirect(const wxString& target);
    bool PassesExtensionRule(const wxString& url); // counts the skip when not
    wxString SavePath(const wxString& rootDir, const wxString& url) const;
    // Counts the skip when there, or the save when the crawl put it there before it was
    // interrupted.
    bool AlreadyThere(const wxString& finalPath);
    void PostEvent(int id, const wxString& text, int value);
    bool Aborted() const;
    // Each ends the URL: counted, and its outcome recorded.
    void Failed(const FetchError& error);
    void Skip(SkipReason reason, std::string detail = {});
    // False, and the crawl ended with the store's error, once the store cannot be written.
    bool StoreStillWritable();
    void Record(UrlOutcome::Kind kind, std::string reason, std::string detail);
    // Where the answer came from and what it declared, for the outcome.
    void NoteAnswer(const Downloader::downloadParam& fetch);

    const downloadThreadParam* m_param; // the driver's job; read only, not owned
    CrawlMonitor* m_monitor;            // the job's monitor; may be null
    wxEvtHandler* m_evtHandler;         // the job's receiver of events; may be null
    UrlJudge m_judge;                   // the job's rules, the site filter's lists among them
    DbAccessor* m_db;                   // the crawl's store; not owned
    HeadRefusals* m_headRefusals;       // the crawl's; not owned
    wxString m_rootDir;
    wxString m_url;
    int m_deeps;
    int m_round; // of the level's dispatch: how many imports deep a sheet is at most
    wxString m_parentURL;
    wxString m_proxy; // empty: direct connection
    long m_port;
    UrlOutcome m_outcome; // the URL's, filled in as the worker learns it

    static int s_thread_count;
    static wxCondition s_countChanged; // signalled, under s_mutexThreadCounter, at each count-out
};
