#include "downloader/engine/downcontentthread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include <wx/filefn.h>

#include "downloader/engine/bigtransferwatch.h"
#include "downloader/engine/contentsaver.h"
#include "downloader/engine/crawlevents.h"
#include "downloader/engine/downloadthreadparam.h"
#include "downloader/engine/jobsettings.h"
#include "downloader/engine/keptparts.h"
#include "downloader/engine/linkentry.h"
#include "downloader/engine/linkextractor.h"
#include "downloader/engine/outcomerecorder.h"
#include "downloader/engine/pictureheader.h"
#include "downloader/engine/stylesheet.h"
#include "downloader/engine/urljudge.h"
#include "downloader/engine/wholefile.h"
#include "downloader/net/crawlconnection.h"
#include "downloader/net/headrefusals.h"
#include "downloader/store/dbaccessor.h"
#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"

DownContentThread::DownContentThread(const downloadThreadParam* param, DbAccessor* db,
                                     HeadRefusals* headRefusals, wxString rootDir, wxString url,
                                     int deeps, wxString parentURL, int round)
    : m_param(param), m_monitor(param->monitor), m_evtHandler(param->evtHandler), m_judge(*param),
      m_db(db), m_headRefusals(headRefusals), m_rootDir(rootDir), m_url(url), m_deeps(deeps),
      m_round(round), m_parentURL(parentURL),
      m_proxy(param->useProxy ? param->proxyServer : wxString()),
      m_port(param->useProxy ? param->proxyPort : 0)
{
    m_outcome.url = Utf8Of(m_url);
    m_outcome.parent = Utf8Of(m_parentURL);
    m_outcome.level = m_deeps;
    wxMutexLocker lock(s_mutexThreadCounter);
    ++s_thread_count;
}

// The lists are SiteFilter's own and go with it.
DownContentThread::~DownContentThread() = default;

void DownContentThread::Entry()
{
    // A row its redirects renamed before an interruption keeps its outcome under the URL it
    // was queued as, as in a crawl that was not interrupted (and a retried failure replaces
    // the outcome it had).
    if (m_param->start != downloadThreadParam::Start::Fresh)
        m_outcome.url = m_db->queued_url_of(m_outcome.url);
    ContentDownload(m_rootDir, m_url, m_deeps, m_parentURL);
}

void DownContentThread::OnExit()
{
    wxMutexLocker lock(s_mutexThreadCounter);
    --s_thread_count;
    s_countChanged.Broadcast();
}

void DownContentThread::ContentDownload(wxString rootDir, wxString url, int deeps,
                                        wxString parentURL)
{
    if (Aborted())
        return;
    if (!UrlJudge::IsHttpUrl(url)) {
        Skip(SkipReason::NotHttp);
        return;
    }
    const wxString queuedURL = url;
    bool isText = false;
    wxString contentType;

    // Declared before the fetch that reports to it, and gone after every outcome of the URL.
    BigTransferWatch bigTransfer(m_param->observer, m_outcome);
    Downloader::downloadParam fetch;
    fetch.url = &url;
    fetch.isText = &isText;
    fetch.referer = parentURL;
    fetch.proxy = m_proxy;
    fetch.port = m_port;
    fetch.contentType = &contentType;
    fetch.abort = m_monitor != nullptr ? &m_monitor->Abort() : nullptr;
    fetch.bytesReceived = m_monitor != nullptr ? &m_monitor->BytesReceivedCounter() : nullptr;
    fetch.tries = m_param->tries;
    fetch.onRetry = [this](const FetchError&, std::chrono::milliseconds) {
        if (m_monitor != nullptr)
            m_monitor->AddRetried();
    };
    fetch.connection = m_param->connection;
    fetch.judgeHop = [this](const wxString& target) { return FollowRedirect(target); };
    bigTransfer.Watch(&fetch);

    if (!RobotsAllow(url, std::string()))
        return;

    Downloader downloader;
    if (!m_judge.AskedWithGetFirst(url) && !m_headRefusals->GetFirst(url)) {
        if (downloader.HeaderDownload(&fetch)) {
            if (TakeHeaderAnswer(queuedURL, fetch)) {
                if (isText)
                    HandlePage(&downloader, &fetch, deeps);
                else
                    HandleContent(&downloader, &fetch, rootDir);
            }
            return;
        }
        if (!HeadRefusals::IsRefusal(fetch.error)) {
            Failed(fetch.error);
            return;
        }
        // The server that refused is the one the redirects led to.
        m_headRefusals->Count(url);
        url = queuedURL;
    }
    AnswerByGet(&downloader, &fetch, queuedURL, rootDir, deeps);
}

bool DownContentThread::TakeHeaderAnswer(const wxString& queuedURL,
                                         const Downloader::downloadParam& fetch)
{
    // From here on the URL is where the redirects ended.
    const wxString& url = *fetch.url;
    NoteAnswer(fetch);
    if (!m_judge.AnswerHostAllowed(url, IsPageAnswer(fetch))) {
        Skip(SkipReason::SiteRule);
        return false;
    }
    data_urls row;
    row.current_url = queuedURL;
    row.new_current_url = url;
    row.text_flg = *fetch.isText;
    row.content_type = *fetch.contentType;
    row.file_size = fetch.contentLength;
    // False also for a redirect to a URL the store already holds, which the store takes in
    // its stride: only a store that can no longer be written ends the crawl.
    m_db->update_table_urls(&row);
    return StoreStillWritable();
}

void DownContentThread::HandlePage(Downloader* downloader, Downloader::downloadParam* fetch,
                                   int deeps)
{
    PostEvent(ID_DOWNLOAD_CURRENT_URL, *fetch->url, 0);
    // A page is read where it arrives: only its links are kept.
    std::string page;
    fetch->body = &page;
    if (Aborted() || !downloader->BodyDownload(fetch)) {
        Failed(fetch->error);
        return;
    }
    NoteAnswer(*fetch);
    ReadText(*fetch, page, deeps);
}

void DownContentThread::HandleContent(Downloader* downloader, Downloader::downloadParam* fetch,
                                      const wxString& rootDir)
{
    const wxString url = *fetch->url;
    // Made first, so that bytes kept for a URL that is no longer wanted go. Named after the URL
    // as it was queued, which no other worker of the crawl has: two URLs redirected to one
    // place must not write into one file.
    PartFile part(m_db, m_param->partsFolder, m_outcome.url);
    wxString finalPath;
    if (!ContentWanted(rootDir, *fetch, &finalPath))
        return;
    fetch->saveFile = part.Path();
    fetch->validator = part.Validator();
    fetch->onBodyStarts = [&part](const std::string& validator, std::int64_t length) {
        part.BodyStarts(validator, length);
    };
    fetch->judgeHead = PictureSizeJudge();
    // The header answer's length was advice: the size rule holds on the body's own, the upper
    // bound as it arrives.
    fetch->maxBytes = m_judge.UpperSizeBound();
    if (Aborted() || !downloader->BodyDownload(fetch)) {
        part.TransferEnded(fetch->error);
        ContentFailed(fetch->error);
        return;
    }
    if (!PassesSizeRule(static_cast<double>(fetch->bodyLength),
                        std::to_string(fetch->bodyLength) + " bytes arrived"))
        return;
    // A body request sent elsewhere is judged and placed by where it ended, like a header
    // request.
    NoteAnswer(*fetch);
    if (*fetch->url != url && !StillWanted(rootDir, *fetch->url, &finalPath))
        return;
    Keep(fetch->saveFile, finalPath);
}

// The header request's answer comes with the GET: the same rules decide at its headers, and
// an unwanted body is cut there, before a byte of it is kept.
void DownContentThread::AnswerByGet(Downloader* downloader, Downloader::downloadParam* fetch,
                                    const wxString& queuedURL, const wxString& rootDir, int deeps)
{
    std::string page;
    std::optional<ReservedTempName> temp;
    wxString finalPath;
    const auto choose = [&](Downloader::downloadParam* answer) {
        if (!TakeHeaderAnswer(queuedURL, *answer))
            return Downloader::BodyTarget::Cut;
        if (*answer->isText) {
            PostEvent(ID_DOWNLOAD_CURRENT_URL, *answer->url, 0);
            answer->body = &page;
            return Downloader::BodyTarget::Memory;
        }
        if (!ContentWanted(rootDir, *answer, &finalPath))
            return Downloader::BodyTarget::Cut;
        if (!temp)
            temp.emplace();
        answer->body = nullptr;
        answer->saveFile = temp->Path();
        answer->maxBytes = m_judge.UpperSizeBound();
        answer->judgeHead = PictureSizeJudge();
        return Downloader::BodyTarget::File;
    };
    if (Aborted() || !downloader->HeaderAndBodyDownload(fetch, choose)) {
        if (*fetch->isText)
            Failed(fetch->error);
        else
            ContentFailed(fetch->error);
        return;
    }
    NoteAnswer(*fetch);
    if (*fetch->isText)
        ReadText(*fetch, page, deeps);
    else
        Keep(temp->Path(), finalPath);
}

bool DownContentThread::ContentWanted(const wxString& rootDir,
                                      const Downloader::downloadParam& fetch, wxString* finalPath)
{
    const wxString& url = *fetch.url;
    if (!PassesExtensionRule(url) || !PassesSizeRule(fetch.contentLength, std::string()))
        return false;
    *finalPath = SavePath(rootDir, url);
    PostEvent(ID_DOWNLOAD_CURRENT_URL, url, 0);
    return !AlreadyThere(*finalPath);
}

Downloader::HeadJudge DownContentThread::PictureSizeJudge()
{
    if (!m_judge.JudgesPictures())
        return nullptr;
    return [this](std::string_view head) {
        const PictureHeader picture =
            ReadPictureHeader(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        if (picture.answer == PictureHeader::Answer::NeedMore)
            return Downloader::HeadVerdict::Undecided;
        std::string detail;
        const std::optional<SkipReason> skip = m_judge.PictureSize(picture, &detail);
        if (!skip)
            return Downloader::HeadVerdict::Keep;
        Skip(*skip, std::move(detail));
        return Downloader::HeadVerdict::Cut;
    };
}

void DownContentThread::ContentFailed(const FetchError& error)
{
    if (error.kind == FetchError::Kind::TooLarge)
        Skip(SkipReason::TooLarge, error.text);
    else
        Failed(error);
}

void DownContentThread::Keep(const wxString& tempFile, const wxString& finalPath)
{
    using DuplicateContents::Placed;
    const DuplicateContents::Placement placement =
        ContentSaver::Place(m_db, m_param->duplicates, tempFile, finalPath);
    if (placement.how == Placed::Failed)
        PlacingFailed(finalPath, placement.error);
    else if (placement.how == Placed::LeftOut)
        Skip(SkipReason::Duplicate, placement.firstPath);
    else
        Saved(finalPath, placement.bytes);
    if (m_param->duplicates != downloadThreadParam::Duplicates::Keep)
        StoreStillWritable();
}

void DownContentThread::PlacingFailed(const wxString& finalPath, int error)
{
    FetchError failure;
    failure.kind = error == ENOSPC ? FetchError::Kind::DiskFull : FetchError::Kind::FileError;
    failure.text = Utf8Of(finalPath) + ": " + std::strerror(error);
    Failed(failure);
}

void DownContentThread::Saved(const wxString& finalPath, std::int64_t bytes)
{
    if (m_monitor != nullptr)
        m_monitor->AddFileSaved(bytes);
    m_outcome.path = Utf8Of(finalPath);
    m_outcome.bytes = bytes;
    Record(UrlOutcome::Kind::Saved, std::string(), std::string());
}

bool DownContentThread::StillWanted(const wxString& rootDir, const wxString& url,
                                    wxString* finalPath)
{
    if (!m_judge.AnswerHostAllowed(url, false)) {
        Skip(SkipReason::SiteRule);
        return false;
    }
    if (!PassesExtensionRule(url))
        return false;
    *finalPath = SavePath(rootDir, url);
    return !AlreadyThere(*finalPath);
}

bool DownContentThread::PassesSizeRule(double length, std::string detail)
{
    const std::optional<SkipReason> skip = m_judge.Size(length);
    if (skip)
        Skip(*skip, std::move(detail));
    return !skip;
}

bool DownContentThread::RobotsAllow(const wxString& url, std::string detail)
{
    CrawlConnection* connection = m_param->connection;
    // robots.txt's own redirects go by the site rules alone: its rules are what is asked for.
    const auto mayAsk = [this](const wxString& target) { return m_judge.RobotsHopAllowed(target); };
    if (connection == nullptr || connection->RobotsAllow(Utf8Of(url), mayAsk))
        return true;
    if (!Aborted())
        Skip(SkipReason::Robots, std::move(detail));
    return false;
}

bool DownContentThread::FollowRedirect(const wxString& target)
{
    std::string detail = Utf8Of(target);
    const std::optional<SkipReason> skip = m_judge.Hop(target);
    if (!skip)
        return RobotsAllow(target, std::move(detail));
    Skip(*skip, std::move(detail));
    return false;
}

bool DownContentThread::PassesExtensionRule(const wxString& url)
{
    const std::optional<SkipReason> skip = m_judge.Extension(url);
    if (skip)
        Skip(*skip);
    return !skip;
}

wxString DownContentThread::SavePath(const wxString& rootDir, const wxString& url) const
{
    return PathUtil::PathCombine(rootDir, PathUtil::URL2Path(url, m_param->hierarchicalNum));
}

// A content is never fetched twice into the same place, also across crawls. A crawl carried on
// finds the contents put in place whose outcome the interruption lost: changed since the
// crawl began and saved by no other URL, they are this URL's, saved.
bool DownContentThread::AlreadyThere(const wxString& finalPath)
{
    if (!wxFileExists(finalPath))
        return false;
    if (m_param->carriedOnSince > 0) {
        const std::int64_t bytes = SizeIfChangedSince(finalPath, m_param->carriedOnSince);
        if (bytes >= 0 && !m_db->path_saved(Utf8Of(finalPath))) {
            Saved(finalPath, bytes);
            return true;
        }
    }
    Skip(SkipReason::AlreadyThere);
    return true;
}

void DownContentThread::PostEvent(int id, const wxString& text, int value)
{
    PostCrawlEvent(m_evtHandler, id, text, value);
}

bool DownContentThread::Aborted() const
{
    return m_monitor != nullptr && m_monitor->AbortRequested();
}

// Transfers cut short by a stop are not failures of the site: they get no outcome, and a
// resumed crawl requests them again. An answer or a redirect that the worker turned down got
// its outcome when it was turned down.
void DownContentThread::Failed(const FetchError& error)
{
    using Kind = FetchError::Kind;
    if (Aborted() || error.kind == Kind::Aborted || error.kind == Kind::Unwanted ||
        error.kind == Kind::RedirectRefused)
        return;
    if (m_monitor != nullptr)
        m_monitor->AddFailed();
    m_outcome.httpStatus = error.status;
    Record(UrlOutcome::Kind::Failed, FetchError::Name(error.kind), error.text);
}

void DownContentThread::Skip(SkipReason reason, std::string detail)
{
    if (m_monitor != nullptr)
        m_monitor->AddSkipped(reason);
    Record(UrlOutcome::Kind::Skipped, SkipReasonName(reason), std::move(detail));
}

bool DownContentThread::StoreStillWritable()
{
    if (m_db->IsReady())
        return true;
    if (m_monitor != nullptr)
        m_monitor->Fail(m_db->ErrorText());
    return false;
}

void DownContentThread::NoteAnswer(const Downloader::downloadParam& fetch)
{
    const std::string finalUrl = Utf8Of(*fetch.url);
    m_outcome.finalUrl = finalUrl != m_outcome.url ? finalUrl : std::string();
    m_outcome.contentType = Utf8Of(*fetch.contentType);
    m_outcome.httpStatus = 200;
}

void DownContentThread::Record(UrlOutcome::Kind kind, std::string reason, std::string detail)
{
    if (m_param->outcomes == nullptr)
        return;
    m_outcome.kind = kind;
    m_outcome.reason = std::move(reason);
    m_outcome.detail = std::move(detail);
    m_param->outcomes->Record(m_outcome);
}
