// Link extraction from a page's bytes (LinkExtractor::GetContentURLsFromSrcBytes). Input: the
// page. Promises: the links found are those of the whole page converted with room enough (its
// text up to the first NUL, searched for frames, links, then images); without images the list
// is the same up to them; every entry is "" or an http or https URL, in valid text; the count
// returned is the list's size; the same page, the same list.

#include "downloader/engine/linkextractor.h"
#include "downloader/engine/nkf.h"
#include "downloader/util/textcase.h"
#include "fuzz/fuzzsupport.h"

#include <cstring>
#include <memory>

namespace {

const wxString kPageUrl = wxS("http://site.test/dir/page.html");

wxArrayString LinksOf(const std::string& page, bool images)
{
    wxArrayString links;
    const int count = LinkExtractor::GetContentURLsFromSrcBytes(kPageUrl, page, &links, images);
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) == links.size());
    return links;
}

// The page as the extractor reads it (its bytes and a terminating NUL, converted whole), as
// text up to the first NUL.
wxString WholeText(const std::string& page)
{
    const std::size_t room = 4 * (page.size() + 1) + 16;
    const std::unique_ptr<char[]> out(new char[room]);
    unsigned long written = 0;
    SetNkfOption("-w");
    FUZZ_CHECK(NkfConvertSafe(out.get(), room, &written, page.c_str(), page.size() + 1));
    return wxString::FromUTF8(out.get(), strnlen(out.get(), written));
}

wxArrayString LinksOfText(const wxString& text)
{
    wxArrayString links;
    LinkExtractor::GetFrameSrcArray(kPageUrl, text, &links);
    LinkExtractor::GetAHrefArray(kPageUrl, text, &links);
    LinkExtractor::GetImageSrcArray(kPageUrl, text, &links);
    return links;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string page(BytesOf(data, size));
    const wxArrayString links = LinksOf(page, true);
    for (const wxString& link : links) {
        FUZZ_CHECK(IsValidText(link));
        FUZZ_CHECK(link.empty() || StartsWithNoCase(link, L"http://") ||
                   StartsWithNoCase(link, L"https://"));
    }
    FUZZ_CHECK(LinksOf(page, true) == links);
    FUZZ_CHECK(LinksOfText(WholeText(page)) == links);

    const wxArrayString withoutImages = LinksOf(page, false);
    FUZZ_CHECK(withoutImages.size() <= links.size());
    for (std::size_t i = 0; i < withoutImages.size(); ++i)
        FUZZ_CHECK(withoutImages[i] == links[i]);
    return 0;
}
