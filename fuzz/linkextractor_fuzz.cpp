// Link extraction from a page's bytes (LinkExtractor::GetContentURLsFromSrcBytes). Input: the
// page. Promises: the list begins with what the frame, link and image patterns find in the
// whole page converted with room enough (its text up to the first NUL), unless a <base> may
// move the links; without images it begins with the same frames and links; every entry is "",
// an http or https URL, or a link of another scheme as written, in valid text; the count
// returned is the list's size; the same page, the same list. The kinds read after those three
// (iframes, embedded contents, social and preload pictures) are held to the last three
// promises only. Read as a page worker reads it, with an extension list, the list holds the
// one above in its order, and each entry besides (a data- attribute's or a picture that CSS
// names) has a listed extension; and with only the largest of each srcset, every entry is one
// of the list with all of them.
#include "downloader/engine/linkextractor.h"
#include "downloader/engine/nkf.h"
#include "downloader/util/pathutil.h"
#include "downloader/util/textcase.h"
#include "downloader/util/urlscheme.h"
#include "fuzz/fuzzsupport.h"

#include <cstring>
#include <memory>

namespace {

const wxString kPageUrl = wxS("http://site.test/dir/page.html");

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

template <typename Reading> wxArrayString LinksOf(const std::string& page, const Reading& reading)
{
    wxArrayString links;
    const int count = LinkExtractor::GetContentURLsFromSrcBytes(kPageUrl, page, &links, reading);
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) == links.size());
    return links;
}

// A page worker's reading with the default extension list.
LinkReading WorkerReading(downloadThreadParam::Srcset srcset)
{
    static const wxArrayString extensions = wxSplit(wxS("jpg,mpg,wmv,flv,mp3,wma"), ',');
    LinkReading reading;
    reading.lazyExtensions = &extensions;
    reading.srcset = srcset;
    return reading;
}

// The promises of the worker's reading, against the list read without extensions. Matching
// the entries of that list as early as they come is enough: an entry matched in place of an
// equal one leaves the same text unmatched.
void CheckWorkerReading(const std::string& page, const wxArrayString& links)
{
    const LinkReading all = WorkerReading(downloadThreadParam::Srcset::All);
    const wxArrayString withData = LinksOf(page, all);
    std::size_t matched = 0;
    for (const wxString& link : withData) {
        if (matched < links.size() && link == links[matched])
            ++matched;
        else
            FUZZ_CHECK(PathUtil::CheckExt(link, all.lazyExtensions));
    }
    FUZZ_CHECK(matched == links.size());
    for (const wxString& link : LinksOf(page, WorkerReading(downloadThreadParam::Srcset::Largest)))
        FUZZ_CHECK(withData.Index(link) != wxNOT_FOUND);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string page(BytesOf(data, size));
    const wxArrayString links = LinksOf(page, true);
    for (const wxString& link : links) {
        FUZZ_CHECK(IsValidText(link));
        FUZZ_CHECK(link.empty() || StartsWithNoCase(link, "http://") ||
                   StartsWithNoCase(link, "https://") || NamesOtherScheme(link));
    }
    FUZZ_CHECK(LinksOf(page, true) == links);
    CheckWorkerReading(page, links);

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
