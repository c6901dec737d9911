#include "downloader/engine/downcontentthread.h"

#include <string>

#include "downloader/engine/contentsaver.h"
#include "downloader/engine/downloadthreadparam.h"
#include "downloader/engine/linkentry.h"
#include "downloader/engine/linkextractor.h"
#include "downloader/engine/stylesheet.h"
#include "downloader/store/dbaccessor.h"
#include "downloader/util/textconv.h"

// The page worker's reading of a text answer: a page's links, or a style sheet's pictures and
// imports, entered into the crawl; then the answer's outcome.

namespace {

// How deep style sheets import each other before their further imports are left unread.
constexpr int kSheetImportNesting = 5;

// A page holding this many <script> elements and no link to follow is likely filled in by
// script, which the crawl does not run.
constexpr int kScriptsOfABuiltPage = 3;

} // namespace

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
    return UrlJudge::IsPageAnswer(*fetch.isText, *fetch.contentType);
}

// A sheet adds no level: the pictures it names are entered at its own level, beside those of
// the page that linked it, and so are the sheets it imports, up to kSheetImportNesting deep
// (a round of the level is one import deeper than the round that entered it). It is kept as a
// content when its extension is listed, and else recorded as read.
void DownContentThread::ReadSheet(const wxString& url, const std::string& bytes,
                                  const wxString& contentType)
{
    if (!m_judge.AnswerHostAllowed(url, false)) {
        Skip(SkipReason::SiteRule);
        return;
    }
    StyleSheetLinks found;
    ReadStyleSheet(StyleSheetText(bytes, CharsetOf(contentType)), LinkBase(url), &found);
    PageLinks links;
    for (const std::string& picture : found.pictures) {
        if (!m_judge.Extension(FromUtf8(picture.data(), picture.size())))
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
    if (!m_judge.Extension(url))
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
    if (!m_judge.Filter().CheckPermitSite(url)) {
        Skip(SkipReason::SiteRule);
        return;
    }
    LinkReading reading;
    reading.embedded = m_param->downThumbImage;
    reading.lazyExtensions = m_judge.Filter().ExtList();
    reading.srcset = m_param->srcset;
    PageLinks links;
    const int scripts = LinkExtractor::ReadContentLinks(url, page, reading, &links);
    if (m_monitor != nullptr)
        m_monitor->AddPageParsed();
    const bool followed = deeps < m_param->stackDeeps || m_param->stackDeeps < 0;
    const bool entered = followed && EnterLinks(url, deeps + 1, links);
    const bool builtByScript = scripts >= kScriptsOfABuiltPage &&
                               !(followed ? entered : HasLinkToFollow(m_judge.Filter(), links));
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
        ::EnterLinks(m_db, m_judge.Filter(), m_param->outcomes != nullptr, page, level, links);
    if (!entered.stored)
        StoreStillWritable();
    return entered.any;
}
