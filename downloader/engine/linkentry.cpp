#include "downloader/engine/linkentry.h"

#include <vector>

#include <wx/arrstr.h>

#include "downloader/engine/sitefilter.h"
#include "downloader/store/dbaccessor.h"
#include "downloader/util/textconv.h"
#include "downloader/util/urlscheme.h"

namespace {

// A data: URI holds its content in its text, which may be huge.
bool IsDataUri(std::string_view link)
{
    constexpr std::string_view kScheme = "data:";
    if (link.size() < kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if ((link[i] | 0x20) != kScheme[i])
            return false;
    }
    return true;
}

} // namespace

// A link to a place on its own page ("#top") resolves to nothing: it names no URL of its own.
// A data: URI names no place either: its content is its text, which the outcomes would only
// carry. Only the links that pass the fragment check become wxStrings: on a page of thousands
// of fragment links that conversion cost more than reading them.
LinkVerdict JudgeLink(const SiteFilter& filter, std::string_view link, wxString* url)
{
    if (link.empty() || IsDataUri(link))
        return {false, std::nullopt};
    if (NamesOtherScheme(link))
        return {false, SkipReason::NotHttp};
    if (link.find('#') != std::string_view::npos)
        return {false, SkipReason::Fragment};
    *url = FromUtf8(link.data(), link.size());
    if (!filter.CheckPermitContent(*url))
        return {false, SkipReason::SiteRule};
    return {true, std::nullopt};
}

bool HasLinkToFollow(const SiteFilter& filter, const PageLinks& links)
{
    wxString url;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (JudgeLink(filter, links[i], &url).follow)
            return true;
    }
    return false;
}

EnteredLinks EnterLinks(DbAccessor* db, const SiteFilter& filter, bool leftOutRecorded,
                        const wxString& parent, int level, const PageLinks& links)
{
    std::vector<std::optional<SkipReason>> leftOutReason(links.size());
    wxArrayString entered;
    entered.Alloc(links.size());
    wxString url;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const LinkVerdict verdict = JudgeLink(filter, links[i], &url);
        if (verdict.follow)
            entered.Add(url);
        else
            leftOutReason[i] = verdict.leftOut;
    }
    // The links left out are recorded in the same store operation as those entered.
    std::vector<LeftOutUrl> leftOut;
    if (leftOutRecorded) {
        for (std::size_t i = links.size(); i-- > 0;) {
            if (leftOutReason[i])
                leftOut.push_back({links[i], SkipReasonName(*leftOutReason[i])});
        }
    }
    const bool stored = db->insert_page_links(parent, level, entered, leftOut);
    return {!entered.IsEmpty(), stored};
}
