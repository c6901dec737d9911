// The site filter. Input: a URL, a line break, the top page's URL, a line break, then a site list
// (one host a line) that also serves as an extension list (comma separated). Promises: lists
// hold lower-case, trimmed, non-empty entries; an entry matches its own host and its subdomains,
// never a host that merely ends in it; the site rule is permit list, prohibit list, then the
// same-site rule, which agrees with SameSiteURL; same-site is symmetric; the same input, the
// same answers.

#include "downloader/engine/downloadthreadparam.h"
#include "downloader/engine/sitefilter.h"
#include "fuzz/fuzzsupport.h"

namespace {

// Entries checked one by one; a longer list is checked as a whole only.
constexpr std::size_t kEntriesChecked = 8;
// What the lists trim from their entries.
const wxString kBlanks = wxS(" \t\r\n");

void CheckEntries(const wxArrayString& list, wxUniChar separator)
{
    for (const wxString& entry : list) {
        FUZZ_CHECK(!entry.empty());
        FUZZ_CHECK(IsValidText(entry));
        FUZZ_CHECK(entry == entry.Lower());
        FUZZ_CHECK(entry.Find(separator) == wxNOT_FOUND);
        FUZZ_CHECK(kBlanks.Find(entry[0]) == wxNOT_FOUND);
        FUZZ_CHECK(kBlanks.Find(entry.Last()) == wxNOT_FOUND);
    }
}

void CheckEntryMatches(const wxString& entry)
{
    if (entry.Find('/') != wxNOT_FOUND)
        return;
    wxArrayString single;
    single.Add(entry);
    FUZZ_CHECK(SiteFilter::CheckSiteFilter(&single, "http://" + entry + "/x.jpg"));
    FUZZ_CHECK(SiteFilter::CheckSiteFilter(&single, "https://sub." + entry));
    FUZZ_CHECK(!SiteFilter::CheckSiteFilter(&single, "http://x" + entry + "/"));
}

bool SiteRule(const wxString& url, const wxString& topPage, const wxString& list, bool permit,
              bool prohibit)
{
    downloadThreadParam job;
    job.topPageURL = topPage;
    job.sitePermit = permit;
    job.sitePermitList = list;
    job.siteProhibit = prohibit;
    job.siteProhibitList = list;
    return SiteFilter(job).CheckPermitSite(url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> parts = SplitParts(BytesOf(data, size), 3);
    const wxString url = TextOf(parts[0]);
    const wxString topPage = TextOf(parts[1]);
    const wxString listText = TextOf(parts[2]);

    wxArrayString sites;
    SiteFilter::LoadSiteString(&sites, listText);
    CheckEntries(sites, '\n');
    for (std::size_t i = 0; i < sites.size() && i < kEntriesChecked; ++i)
        CheckEntryMatches(sites[i]);
    downloadThreadParam extJob;
    extJob.ext = listText;
    SiteFilter extFilter(extJob);
    CheckEntries(*extFilter.ExtList(), ',');

    const bool sameSite = SiteFilter::SameSiteURL(topPage, url);
    FUZZ_CHECK(SiteFilter::SameSiteURL(url, topPage) == sameSite);
    FUZZ_CHECK(SiteFilter::SameSiteURL(url, url));
    const bool listed = SiteFilter::CheckSiteFilter(&sites, url);
    FUZZ_CHECK(SiteFilter::CheckSiteFilter(&sites, url) == listed);
    FUZZ_CHECK(SiteRule(url, topPage, listText, false, false) == sameSite);
    FUZZ_CHECK(SiteRule(url, topPage, listText, true, false) == (listed || sameSite));
    FUZZ_CHECK(SiteRule(url, topPage, listText, false, true) == (!listed && sameSite));
    FUZZ_CHECK(SiteRule(url, topPage, listText, true, true) == (listed || sameSite));
    return 0;
}
