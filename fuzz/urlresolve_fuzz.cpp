// Link resolution (PathUtil::GetAbsolutePath). Input: the page's URL, a line break, the link.
// Promises: the result is empty or an absolute http or https URL, which resolves to itself
// against any page; a link that names no site stays on the page's site; valid text; the same
// input, the same result.

#include "downloader/util/pathutil.h"
#include "downloader/util/textcase.h"
#include "fuzz/fuzzsupport.h"

namespace {

bool IsHttpUrl(const wxString& url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// The page's site: its URL up to the third slash (before any query), or "" with fewer slashes.
wxString SiteOf(const wxString& base)
{
    const wxString cut = base.BeforeFirst('?');
    std::size_t slashes = 0;
    for (std::size_t i = 0; i < cut.length(); ++i)
        if (cut[i] == '/' && ++slashes == 3)
            return cut.Left(i);
    return wxString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> parts = SplitParts(BytesOf(data, size), 2);
    const wxString base = TextOf(parts[0]);
    const wxString link = TextOf(parts[1]);

    const wxString resolved = PathUtil::GetAbsolutePath(base, link);
    FUZZ_CHECK(PathUtil::GetAbsolutePath(base, link) == resolved);
    if (resolved.empty())
        return 0;
    FUZZ_CHECK(IsValidText(resolved));
    FUZZ_CHECK(IsHttpUrl(resolved));
    FUZZ_CHECK(PathUtil::GetAbsolutePath(base, resolved) == resolved);
    FUZZ_CHECK(PathUtil::GetAbsolutePath(wxS("http://other.test/x/y.html"), resolved) == resolved);

    const bool namesSite = IsHttpUrl(link) || link.StartsWith(wxS("//"));
    const wxString site = SiteOf(base);
    if (!namesSite && !site.empty())
        FUZZ_CHECK(resolved.StartsWith(site));
    return 0;
}
