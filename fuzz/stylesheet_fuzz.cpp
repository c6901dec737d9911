// A sheet's decoding and reading (StyleSheetText, ReadStyleSheet). Input: the answer's charset
// on the first line, then the sheet's bytes. Promises: the text is valid UTF-8; every link read
// from it is an absolute http or https URL, never empty, in valid UTF-8; the bytes read as they
// came, even when not UTF-8, give only such URLs too (valid UTF-8 aside); the same input, the
// same text and links; no read past the text (AddressSanitizer: it is read from a buffer of
// its exact length).

#include "downloader/engine/stylesheet.h"
#include "downloader/util/urlscheme.h"
#include "fuzz/fuzzsupport.h"

#include <algorithm>
#include <memory>

namespace {

const LinkBase& SheetBase()
{
    static const LinkBase base(wxS("http://site.test/css/main.css"));
    return base;
}

// The links of the text, read from a copy that ends where the text does.
StyleSheetLinks LinksOf(std::string_view css)
{
    const std::unique_ptr<char[]> exact(new char[css.size()]);
    std::copy(css.begin(), css.end(), exact.get());
    StyleSheetLinks links;
    ReadStyleSheet(std::string_view(exact.get(), css.size()), SheetBase(), &links);
    return links;
}

bool IsHttpUrl(const std::string& url)
{
    return IsAbsoluteLink(std::string_view(url)) &&
           url.find_first_of(" \t\n\r\f") == std::string::npos;
}

void CheckLinks(const StyleSheetLinks& links, bool validText)
{
    for (const std::vector<std::string>* list : {&links.pictures, &links.imports}) {
        for (const std::string& url : *list) {
            FUZZ_CHECK(IsHttpUrl(url));
            FUZZ_CHECK(!validText || IsValidUtf8(url));
        }
    }
}

bool operator==(const StyleSheetLinks& a, const StyleSheetLinks& b)
{
    return a.pictures == b.pictures && a.imports == b.imports;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> parts = SplitParts(BytesOf(data, size), 2);
    const std::string_view charset = parts[0];
    const std::string_view bytes = parts[1];

    const std::string text = StyleSheetText(bytes, charset);
    FUZZ_CHECK(IsValidUtf8(text));
    FUZZ_CHECK(StyleSheetText(bytes, charset) == text);

    const StyleSheetLinks links = LinksOf(text);
    CheckLinks(links, true);
    FUZZ_CHECK(LinksOf(text) == links);

    CheckLinks(LinksOf(bytes), false);
    return 0;
}
