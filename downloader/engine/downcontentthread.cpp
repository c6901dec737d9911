#include "downloader/engine/downcontentthread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include <wx/filefn.h>

#include "downloader/engine/bigtransferwatch.h"
#include "downloader/engine/crawlevents.h"
#include "downloader/engine/downloadthreadparam.h"
#include "downloader/engine/duplicatecontents.h"
#include "downloader/engine/jobsettings.h"
#include "downloader/engine/keptparts.h"
#include "downloader/engine/linkentry.h"
#include "downloader/engine/linkextractor.h"
#include "downloader/engine/outcomerecorder.h"
#include "downloader/engine/pictureheader.h"
#include "downloader/engine/stylesheet.h"
#include "downloader/engine/wholefile.h"
#include "downloader/net/crawlconnection.h"
#include "downloader/net/headrefusals.h"
#include "downloader/store/dbaccessor.h"
#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"

namespace {

// How often the deletion of a copied temporary file is tried (10 ms apart) before it is left.
constexpr int kTempRemoveAttempts = 100;

// A temporary file name reserved for one content's body until the worker is done with it. A
// file left under the name (a failed transfer) goes with it: the folder is private, and a
// leftover would only cost the next user of the name a wait while it is deleted.
class ReservedTempName
{
public:
    ReservedTempName() : m_path(PathUtil::CreateTempFileName(wxS("chache_src"))) {}
    ~ReservedTempName()
    {
        if (!m_path.empty()) {
            ::unlink(NativePathOf(m_path).c_str());
            PathUtil::ReleaseTempFileName(m_path);
        }
    }
    ReservedTempName(const ReservedTempName&) = delete;
    ReservedTempName& operator=(const ReservedTempName&) = delete;
    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
};

// How deep style sheets import each other before their further imports are left unread.
constexpr int kSheetImportNesting = 5;

// A page holding this many <script> elements and no link to follow is likely filled in by
// script, which the crawl does not run.
constexpr int kScriptsOfABuiltPage = 3;

// Puts a body read into memory in the file at `path`; false (errno says why) when it fails.
bool WriteBody(const wxString& path, const std::string& body)
{
    const int fd = ::open(NativePathOf(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, body.data(), body.size())) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    return ::close(fd) == 0;
}

// A style sheet is read for its pictures and imports, not as a page.
bool IsStyleSheetType(const wxString& contentType)
{
    return contentType.BeforeFirst(wxS(';')).Trim().Lower() == wxS("text/css");
}

// The charset parameter of a Content-Type, if any.
std::string CharsetOf(const wxString& contentType)
{
    const wxString lower = contentType.Lower();
    const std::size_t at = lower.find(wxS("charset="));
    if (at == wxString::npos)
        return std::string();
    wxString value = contentType.Mid(at + 8).BeforeFirst(wxS(';')).Trim().Trim(false);
    if (value.length() >= 2 && value[0] == wxS('"'))
        value = value.Mid(1).BeforeFirst(wxS('"'));
    return Utf8Of(value);
}

// A URL whose path reads as a page's: a final "/", no extension, or a page extension.
bool LooksLikePage(const wxString& url)
{
    const std::size_t hostStart = url.find(wxS("://"));
    const std::size_t pathStart =
        hostStart == wxString::npos ? wxString::npos : url.find(wxS('/'), hostStart + 3);
    if (pathStart == wxString::npos)
        return true;
    const wxString path = url.Mid(pathStart).BeforeFirst(wxS('?')).BeforeFirst(wxS('#'));
    const wxString name = path.AfterLast(wxS('/'));
    if (name.empty() || name.Find(wxS('.')) == wxNOT_FOUND)
        return true;
    const wxString ext = name.AfterLast(wxS('.')).Lower();
    for (const wxChar* page : {wxS("html"), wxS("htm"), wxS("php"), wxS("asp"), wxS("aspx"),
                               wxS("jsp")}) {
        if (ext == page)
            return true;
    }
    return false;
}

bool IsHttpUrl(const wxString& url)
{
    const wxString scheme = url.BeforeFirst(wxS(':')).Lower();
    return (scheme == wxS("http") || scheme == wxS("https")) &&
           url.Mid(scheme.length(), 3) == wxS("://");
}

} // namespace

DownContentThread::DownContentThread(const downloadThreadParam* param, DbAccessor* db,
                                     HeadRefusals* headRefusals, wxString rootDir, wxString url,
                                     int deeps, wxString parentURL, int round)
    : m_param(param), m_monitor(param->monitor), m_evtHandler(param->evtHandler), m_filter(*param),
      m_db(db), m_headRefusals(headRefusals), m_rootDir(rootDir), m_url(url), m_deeps(deeps),
      m_round(round), m_parentURL(parentURL), m_proxy(param->useProxy ? param->proxyServer : wxString()),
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
    if (!IsHttpUrl(url)) {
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
    if (!AskedWithGetFirst(url) && !m_headRefusals->GetFirst(url)) {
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

bool DownContentThread::AskedWithGetFirst(const wxString& url) const
{
    return !m_param->headFirst &&
           (PathUtil::CheckExt(url, m_filter.ExtList()) || LooksLikePage(url));
}

bool DownContentThread::TakeHeaderAnswer(const wxString& queuedURL,
                                         const Downloader::downloadParam& fetch)
{
    // From here on the URL is where the redirects ended.
    const wxString& url = *fetch.url;
    NoteAnswer(fetch);
    if (!AnswerHostAllowed(url, IsPageAnswer(fetch))) {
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

void DownContentThread::ReadText(const Downloader::downloadParam& fetch, const std::string& text,
                                 int deeps)
{
    if (IsPageAnswer(fetch))
        ReadPage(*fetch.url, text, deeps);
    else
        ReadSheet(*fetch.url, text, *fetch.contentType);
}

bool DownContentThread::IsPageAnswer(const Downloader::downloadParam& fetch)
{
    return *fetch.isText && !IsStyleSheetType(*fetch.contentType);
}

bool DownContentThread::AnswerHostAllowed(const wxString& url, bool page) const
{
    return m_filter.CheckPermitSite(url) || (!page && m_filter.MayAskOtherHost(url));
}

// A sheet adds no level: the pictures it names are entered at its own level, beside those of
// the page that linked it, and so are the sheets it imports, up to kSheetImportNesting deep
// (a round of the level is one import deeper than the round that entered it). It is kept as a
// content when its extension is listed, and else recorded as read.
void DownContentThread::ReadSheet(const wxString& url, const std::string& bytes,
                                  const wxString& contentType)
{
    if (!AnswerHostAllowed(url, false)) {
        Skip(SkipReason::SiteRule);
        return;
    }
    StyleSheetLinks found;
    ReadStyleSheet(StyleSheetText(bytes, CharsetOf(contentType)), LinkBase(url), &found);
    PageLinks links;
    for (const std::string& picture : found.pictures) {
        if (PathUtil::CheckExt(FromUtf8(picture.data(), picture.size()), m_filter.ExtList()))
            links.AddResolved(picture);
    }
    if (m_round < kSheetImportNesting) {
        for (const std::string& sheet : found.imports)
            links.AddResolved(sheet);
    }
    if (m_monitor != nullptr)
        m_monitor->AddPageParsed();
    EnterLinks(url, m_deeps, links);
    m_outcome.bytes = static_cast<std::int64_t>(bytes.size());
    if (PathUtil::CheckExt(url, m_filter.ExtList()))
        KeepSheet(url, bytes);
    else
        Record(UrlOutcome::Kind::Page, std::string(), std::string());
}

void DownContentThread::KeepSheet(const wxString& url, const std::string& bytes)
{
    const auto length = static_cast<double>(bytes.size());
    if (!PassesSizeRule(length, std::to_string(bytes.size()) + " bytes arrived"))
        return;
    const wxString finalPath = SavePath(m_rootDir, url);
    if (AlreadyThere(finalPath))
        return;
    ReservedTempName temp;
    if (!WriteBody(temp.Path(), bytes)) {
        PlacingFailed(temp.Path(), errno);
        return;
    }
    Keep(temp.Path(), finalPath);
}

void DownContentThread::ReadPage(const wxString& url, const std::string& page, int deeps)
{
    // The page is where the body request's redirects ended.
    if (!m_filter.CheckPermitSite(url)) {
        Skip(SkipReason::SiteRule);
        return;
    }
    LinkReading reading;
    reading.embedded = m_param->downThumbImage;
    reading.lazyExtensions = m_filter.ExtList();
    reading.srcset = m_param->srcset;
    PageLinks links;
    const int scripts = LinkExtractor::ReadContentLinks(url, page, reading, &links);
    if (m_monitor != nullptr)
        m_monitor->AddPageParsed();
    const bool followed = deeps < m_param->stackDeeps || m_param->stackDeeps < 0;
    const bool entered = followed && EnterLinks(url, deeps + 1, links);
    const bool builtByScript =
        scripts >= kScriptsOfABuiltPage && !(followed ? entered : HasLinkToFollow(m_filter, links));
    // Recorded after its links: a page with an outcome has its links in the store.
    m_outcome.bytes = static_cast<std::int64_t>(page.size());
    if (builtByScript)
        Record(UrlOutcome::Kind::Page, "script-built",
               std::to_string(scripts) +
                   " <script> elements and no link to follow: may be built by JavaScript");
    else
        Record(UrlOutcome::Kind::Page, std::string(), std::string());
}

bool DownContentThread::EnterLinks(const wxString& page, int level, const PageLinks& links)
{
    const EnteredLinks entered =
        ::EnterLinks(m_db, m_filter, m_param->outcomes != nullptr, page, level, links);
    if (!entered.stored)
        StoreStillWritable();
    return entered.any;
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
    fetch->maxBytes = UpperSizeBound();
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
        answer->maxBytes = UpperSizeBound();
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
    if (m_param->minImageWidth <= 0 && m_param->minImageHeight <= 0)
        return nullptr;
    return [this](std::string_view head) {
        const PictureHeader picture =
            ReadPictureHeader(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        if (picture.answer == PictureHeader::Answer::NeedMore)
            return Downloader::HeadVerdict::Undecided;
        if (picture.answer == PictureHeader::Answer::NotAPicture ||
            (picture.width >= static_cast<std::uint32_t>(m_param->minImageWidth) &&
             picture.height >= static_cast<std::uint32_t>(m_param->minImageHeight)))
            return Downloader::HeadVerdict::Keep;
        Skip(SkipReason::ImageSize,
             std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                 " pixels, less than " +
                 PixelSizeText(m_param->minImageWidth, m_param->minImageHeight));
        return Downloader::HeadVerdict::Cut;
    };
}

std::int64_t DownContentThread::UpperSizeBound() const
{
    return m_param->fileSizeUpper ? std::max(m_param->upperSize, 0) : -1;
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
    if (m_param->duplicates != downloadThreadParam::Duplicates::Keep) {
        KeepOneCopy(tempFile, finalPath);
        return;
    }
    const std::int64_t bytes = PutInPlace(tempFile, finalPath);
    if (bytes < 0)
        PlacingFailed(finalPath, errno);
    else
        Saved(finalPath, bytes);
}

void DownContentThread::KeepOneCopy(const wxString& tempFile, const wxString& finalPath)
{
    using DuplicateContents::Placed;
    const DuplicateContents::Placement placement =
        DuplicateContents::Place(m_db, m_param->duplicates, tempFile, finalPath, s_mutexFileCopy);
    if (placement.how == Placed::Failed)
        PlacingFailed(finalPath, placement.error);
    else if (placement.how == Placed::LeftOut)
        Skip(SkipReason::Duplicate, placement.firstPath);
    else
        Saved(finalPath, placement.bytes);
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
    if (!AnswerHostAllowed(url, false)) {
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
    if (m_filter.CheckFileSize(length))
        return true;
    const bool small = m_param->fileSizeLower && length < m_param->lowerSize;
    Skip(small ? SkipReason::TooSmall : SkipReason::TooLarge, std::move(detail));
    return false;
}

bool DownContentThread::RobotsAllow(const wxString& url, std::string detail)
{
    CrawlConnection* connection = m_param->connection;
    // robots.txt's own redirects go by the site rules alone: its rules are what is asked for.
    const auto mayAsk = [this](const wxString& target) {
        return IsHttpUrl(target) &&
               (m_filter.CheckPermitSite(target) || m_filter.MayAskOtherHost(target));
    };
    if (connection == nullptr || connection->RobotsAllow(Utf8Of(url), mayAsk))
        return true;
    if (!Aborted())
        Skip(SkipReason::Robots, std::move(detail));
    return false;
}

bool DownContentThread::FollowRedirect(const wxString& target)
{
    std::string detail = Utf8Of(target);
    if (!IsHttpUrl(target))
        Skip(SkipReason::NotHttp, std::move(detail));
    else if (!m_filter.CheckPermitContent(target))
        Skip(SkipReason::SiteRule, std::move(detail));
    else
        return RobotsAllow(target, std::move(detail));
    return false;
}

bool DownContentThread::PassesExtensionRule(const wxString& url)
{
    if (PathUtil::CheckExt(url, m_filter.ExtList()))
        return true;
    Skip(SkipReason::Extension);
    return false;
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

std::int64_t DownContentThread::PutInPlace(const wxString& tempFile, const wxString& finalPath)
{
    wxMutexLocker lock(s_mutexFileCopy);
    if (!MakeFolders(finalPath.BeforeLast(wxS('/'))))
        return -1;
    return MoveFileWhole(tempFile, finalPath, kTempRemoveAttempts);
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
