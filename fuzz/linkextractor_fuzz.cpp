// Link extraction from a page's bytes (LinkExtractor::GetContentURLsFromSrcBytes). Input: the
// page. Promises: the list begins with what the frame, link and image patterns find in the
// whole page converted with room enough (its text up to the first NUL), unless a <base> may
// move the links; without images it begins with the same frames and links; every entry is ""
// or an http or https URL, in valid text; the count returned is the list's size; the same
// page, the same list. The kinds read after those three (iframes, embedded contents) are held
// to the last two promises only.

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

// The page as the extractor reads it (its bytes converted whole), as text up to the first NUL.
wxString WholeText(const std::string& page)
{
    const std::size_t room = 4 * page.size() + 16;
    const std::unique_ptr<char[]> out(new char[room]);
    unsigned long written = 0;
    SetNkfOption("-w");
    FUZZ_CHECK(NkfConvertSafe(out.get(), room, &written, page.data(), page.size()));
    return wxString::FromUTF8(out.get(), strnlen(out.get(), written));
}

bool BeginsWith(const wxArrayString& list, const wxArrayString& head, std::size_t count)
{
    if (count > head.size() || count > list.size())
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (list[i] != head[i])
            return false;
    }
    return true;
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

    const wxString text = WholeText(page);
    wxArrayString prescribed;
    LinkExtractor::GetFrameSrcArray(kPageUrl, text, &prescribed);
    LinkExtractor::GetAHrefArray(kPageUrl, text, &prescribed);
    const std::size_t framesAndLinks = prescribed.size();
    LinkExtractor::GetImageSrcArray(kPageUrl, text, &prescribed);
    const wxArrayString withoutImages = LinksOf(page, false);
    FUZZ_CHECK(BeginsWith(withoutImages, links, framesAndLinks));
    if (!text.Lower().Contains(wxS("<base"))) {
        FUZZ_CHECK(BeginsWith(links, prescribed, prescribed.size()));
    }
    return 0;
}
