// The link scanner against the regular expressions it stands for: on generated tag soup and on
// real documentation pages, every value, as written, must be the one the patterns find. What
// becomes of the values (quotes, spaces, references, srcset candidates) and the kinds read by
// attributes against tables of the forms pages write.
#include "downloader/engine/linkextractor.h"
#include "downloader/engine/linkscanner.h"
#include "downloader/engine/onigregex.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const wxString kPageURL = "http://site.test/dir/sub/p.html";

// The oracle: the tag and value patterns, and what is done with each value they find.
struct TagPatterns
{
    // Group 1 of this pattern is the tag's attribute text, everything up to its first ">".
    const wchar_t* tag;
    // Group 1 of this pattern is the value as written: a double-quoted or single-quoted run with
    // its quotes, or else an unquoted run up to a double quote or whitespace, which may start with
    // a quote left open.
    const wchar_t* value;
};

// Unlike the other value patterns, the frame's allows no spaces around "=", so "src = x" in a
// frame tag is not a value.
const TagPatterns kFrame{LR"re((?i)<frame\s+([^>]*)>)re",
                         LR"re((?i)src=("[^"]*"|'[^']*'|"?'?[^"\s]*))re"};
// Only the link pattern allows spaces between "<" and the name, so "< a href=x" is a link while "<
// img" is not an image.
const TagPatterns kLink{LR"re((?i)<\s*a\s+([^>]*)>)re",
                        LR"re((?i)href\s*=\s*("[^"]*"|'[^']*'|"?'?[^"\s]*))re"};
const TagPatterns kImage{LR"re((?i)<img\s+([^>]*)>)re",
                         LR"re((?i)src\s*=\s*("[^"]*"|'[^']*'|"?'?[^"\s]*))re"};
// A base tag's value is read with the link's href pattern.
const TagPatterns kBase{LR"re((?i)<base\s+([^>]*)>)re", kLink.value};

// The tags beyond those, with the attributes of each as alternatives.
struct EmbeddedTag
{
    // Matched without regard to case against the name the tag pattern found.
    const char* name;
    // A regex alternation placed as group 1 of the value pattern, so "src|srcset" reads either
    // attribute.
    const char* attributes;
};
// Order matters: without embedded contents, only the first entry (iframe) goes into the tag
// pattern.
const EmbeddedTag kEmbeddedTags[] = {
    {"iframe", "src"}, {"img", "srcset"}, {"source", "src|srcset"}, {"video", "src|poster"},
    {"audio", "src"},  {"embed", "src"},  {"track", "src"},         {"object", "data"},
};

// What the patterns find, as written, for each kind the scanner reads.
using ValuesByKind = std::map<LinkKind, std::vector<std::string>>;

// Each value the patterns find is appended as UTF-8 text, in the order the matcher returns them.
void AddPatternValues(const TagPatterns& patterns, std::string_view text,
                      std::vector<std::string>* values)
{
    wxArrayString found;
    OnigRegGetNestedMatch_allUtf8(patterns.tag, 1, patterns.value, 1, text, &found);
    for (const wxString& value : found)
        values->push_back(std::string(value.utf8_str()));
}

void AddEmbeddedPatternValues(const wxString& page, bool downThumbImage,
                              std::vector<std::string>* values)
{
    // Builds an alternation of tag names. With embedded contents all eight names are joined,
    // giving "iframe|img|source|…". Without them, the loop breaks on its second pass once "iframe"
    // is in, so only iframes are read.
    wxString names;
    for (const EmbeddedTag& tag : kEmbeddedTags) {
        if (!downThumbImage && !names.empty())
            break;
        names += (names.empty() ? "" : "|") + wxString(tag.name);
    }
    // Group 1 is the tag name and group 2 its attribute text.
    const wxString tagPattern = wxS("(?i)<(") + names + wxS(")\\s+([^>]*)>");
    wxArrayString tagNames, attributes;
    // Two passes of the same pattern over the same page, so tagNames[t] and attributes[t] belong
    // to the same tag.
    OnigRegGetMatch_all(tagPattern, page, 1, &tagNames);
    OnigRegGetMatch_all(tagPattern, page, 2, &attributes);
    for (std::size_t t = 0; t < tagNames.size(); ++t) {
        // Maps the matched name, in whatever case it was written, back to its entry for that tag's
        // attribute list.
        const auto* tag =
            std::find_if(std::begin(kEmbeddedTags), std::end(kEmbeddedTags),
                         [&](const EmbeddedTag& e) { return tagNames[t].IsSameAs(e.name, false); });
        // For "source" this gives "(?i)(src|srcset)\s*=\s*(…)". The pattern is unanchored, so an
        // attribute such as "data-src=" also yields its "src=" value.
        const wxString valuePattern = wxString(wxS("(?i)(")) + tag->attributes +
                                      wxS(")\\s*=\\s*(\"[^\"]*\"|'[^']*'|\"?'?[^\"\\s]*)");
        wxArrayString found;
        OnigRegGetMatch_all(valuePattern, attributes[t], 2, &found);
        for (const wxString& value : found)
            values->push_back(std::string(value.utf8_str()));
    }
}

// Keys Base, Frame and Link are always made, and Image only with embedded contents. operator[]
// makes each key even when no value is found, so empty kinds still take part in the comparison.
ValuesByKind PatternValues(const std::string& text, bool downThumbImage)
{
    ValuesByKind values;
    AddPatternValues(kBase, text, &values[LinkKind::Base]);
    AddPatternValues(kFrame, text, &values[LinkKind::Frame]);
    AddPatternValues(kLink, text, &values[LinkKind::Link]);
    if (downThumbImage)
        AddPatternValues(kImage, text, &values[LinkKind::Image]);
    // With embedded contents the extra tags' values go under Embedded, otherwise the iframe values
    // go under Iframes. This matches the kind ScannedValuesByKind asks the scanner for.
    AddEmbeddedPatternValues(wxString::FromUTF8(text.c_str()), downThumbImage,
                             &values[downThumbImage ? LinkKind::Embedded : LinkKind::Iframes]);
    return values;
}

// The scanner's values, as written, by kind.
class ValueCollector : public LinkValueSink
{
public:
    // Only the written text is kept, since the patterns know nothing of forms. It answers true for
    // every value.
    bool OnValue(LinkKind kind, std::string_view written, ValueForm) override
    {
        values[kind].emplace_back(written);
        return true;
    }

    ValuesByKind values;
};

ValuesByKind ScannedValuesByKind(const std::string& text, bool downThumbImage)
{
    // The same choice of kind as PatternValues makes for the extra tags.
    const LinkKind last = downThumbImage ? LinkKind::Embedded : LinkKind::Iframes;
    LinkKinds kinds = LinkKindBit(LinkKind::Base) | LinkKindBit(LinkKind::Frame) |
                      LinkKindBit(LinkKind::Link) | LinkKindBit(last);
    if (downThumbImage)
        kinds |= LinkKindBit(LinkKind::Image);
    ValueCollector collector;
    ScanLinkValues(text, kinds, &collector);
    // Copied out so the missing kinds can be added below without touching the collector.
    ValuesByKind values = collector.values;
    for (const LinkKind kind : {LinkKind::Base, LinkKind::Frame, LinkKind::Link, last})
        values[kind]; // a kind without values is listed empty, as the patterns list it
    if (downThumbImage)
        values[LinkKind::Image];
    return values;
}

// A page made of pieces of the forms the patterns accept, and of their broken halves.
std::string TagSoup(std::mt19937* random)
{
    // Alongside the real names in mixed case are names that only begin like one ("abbr",
    // "frameset", "imgs") and one that is none ("p"), to check where a name has to end.
    static const char* const kNames[] = {"a",      "A",     "frame",    "FRAME",  "img",
                                         "Img",    "base",  "iframe",   "IFRAME", "source",
                                         "video",  "Video", "audio",    "embed",  "track",
                                         "object", "abbr",  "frameset", "imgs",   "p"};
    // Besides the real attributes, there are names that contain one ("datasrc", "data-src") and
    // cut-off ones ("hre", "srcse").
    static const char* const kAttributes[] = {"href",   "HREF",   "src",  "Src",     "srcset",
                                              "SRCSET", "poster", "data", "datasrc", "data-src",
                                              "title",  "alt",    "hre",  "srcse"};
    // The three empty entries make "no space" the likeliest pick, 3 in 16.
    static const char* const kSpaces[] = {"",
                                          "",
                                          "",
                                          " ",
                                          "  ",
                                          "\t",
                                          "\n",
                                          "\r\n",
                                          "\f",
                                          "\v",
                                          "\xE3\x80\x80",
                                          "\xC2\xA0",
                                          "\xE2\x80\xA8",
                                          "\xC2\x85",
                                          "\xE2\x80\x89",
                                          "\xE1\x9A\x80"};
    // The values cover relative and absolute forms, character references, srcset lists, an empty
    // value, and values holding a quote, a ">", or a whole tag.
    static const char* const kValues[] = {"x.html",
                                          "../up.html",
                                          "../../../top.html",
                                          "./here.jpg",
                                          "/root.jpg",
                                          "//cdn.test/c.jpg",
                                          "#frag",
                                          "http://o.test/z.jpg",
                                          "HTTPS://o.test/",
                                          "http://",
                                          "q.html?a=1&amp;b=2",
                                          "a&#38;b&#x26;c",
                                          "&bogus;x",
                                          "caf&eacute;",
                                          "my file.jpg",
                                          " lead.jpg ",
                                          "a\tb\nc.jpg",
                                          "a.jpg 1x, b.jpg 2x",
                                          "c.jpg 480w,d.jpg 800w",
                                          "e.jpg (1, 2) 2x ,, f.jpg,",
                                          "",
                                          "日本語.html",
                                          ".hidden",
                                          "..x",
                                          "?q",
                                          "é",
                                          "=",
                                          "x\"y",
                                          "x'y",
                                          ">",
                                          "<a href=in.html>"};
    // Two of the five entries are empty, so 2 in 5 values are unquoted. The last entry opens with
    // both quotes, the form the patterns' "?'? alternative reads.
    static const char* const kQuotes[] = {"\"", "'", "", "", "\"'"};
    static const char* const kText[] = {"text ", "\n",  "<",     ">",     "\"",
                                        "'",     "=",   "&amp;", "<!-- ", " -->",
                                        "</a>",  "< a", "<a",    "<img",  "日本"};
    // items binds to the whole array, so the sizeof quotient is its element count. The draw is
    // taken modulo that count.
    auto pick = [random](const auto& items) {
        return items[(*random)() % (sizeof items / sizeof items[0])];
    };
    std::string page;
    // Between 4 and 27 pieces per page.
    const int pieces = 4 + static_cast<int>((*random)() % 24);
    for (int i = 0; i < pieces; ++i) {
        // One piece in three is loose text or a stray tag fragment.
        if ((*random)() % 3 == 0) {
            page += pick(kText);
            continue;
        }
        page += "<";
        page += pick(kSpaces);
        page += pick(kNames);
        // One tag in eight runs its name straight into its first attribute.
        page += (*random)() % 8 == 0 ? "" : " ";
        // a starts at 0, 1 or 2 and counts down to 0, so each tag gets 1 to 3 attributes.
        for (int a = static_cast<int>((*random)() % 3); a >= 0; --a) {
            page += pick(kAttributes);
            page += pick(kSpaces);
            // One attribute in ten has no "=".
            page += (*random)() % 10 == 0 ? "" : "=";
            page += pick(kSpaces);
            const std::string quote = pick(kQuotes);
            page += quote + pick(kValues);
            // One value in six leaves its quote open, which the patterns read differently from a
            // closed one.
            if ((*random)() % 6 != 0)
                page += quote;
            page += pick(kSpaces);
        }
        // One tag in eight is left unclosed and runs into the next piece.
        if ((*random)() % 8 != 0)
            page += ">";
    }
    return page;
}

class LinkScannerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the string's own writable buffer is passed in.
        std::string pattern = (fs::temp_directory_path() / "linkscanner-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    // Removes the folder along with every page written into it.
    void TearDown() override { fs::remove_all(m_folder); }

    // The scanner's values for the page in a file, against the patterns' values for the text
    // the extractor reads from it, with and without embedded contents.
    void ExpectSameLinks(const wxString& file)
    {
        // Both sides work from the same text the extractor reads, so how the file is decoded
        // cannot make them differ.
        const std::string text(LinkExtractor::GetTextFromFile(file).utf8_str());
        for (const bool downThumbImage : {true, false}) {
            // A failed ASSERT only returns from this helper, which is why its callers check
            // HasFatalFailure.
            ASSERT_EQ(PatternValues(text, downThumbImage),
                      ScannedValuesByKind(text, downThumbImage))
                << "embedded contents " << downThumbImage;
        }
    }

    fs::path m_folder;
};

TEST_F(LinkScannerTest, FindsWhatThePatternsFindInTagSoup)
{
    // A fixed seed gives the same 1500 pages on every run. SCOPED_TRACE prints the page that
    // failed.
    std::mt19937 random(20261216);
    const fs::path path = m_folder / "soup.html";
    for (int round = 0; round < 1500; ++round) {
        const std::string page = TagSoup(&random);
        SCOPED_TRACE(page);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read. trunc drops the previous round's longer page.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
        ExpectSameLinks(wxString::FromUTF8(path.string()));
        // Stops at the first mismatch rather than reporting up to 1500.
        if (HasFatalFailure())
            return;
    }
}

// Where the scanner parts from the patterns on purpose: HTML names ignore ASCII case only,
// while "(?i)" also lets a long s, a Kelvin sign or an "st" ligature stand for letters.
TEST_F(LinkScannerTest, NamesIgnoreOnlyTheAsciiCase)
{
    // Each of the first three tags differs from a real name only by a non-ASCII letter that "(?i)"
    // would fold. Only the plain upper-case IMG tag yields a link.
    const fs::path path = m_folder / "folds.html";
    std::ofstream(path, std::ios::binary)
        << "<img \xC5\xBFrc=\"s.jpg\"><trac\xE2\x84\xAA src=\"t.vtt\"><video po\xEF\xAC\x86"
           "er=\"p.jpg\"><IMG SRC=\"i.jpg\">";
    wxArrayString links;
    LinkExtractor::GetContentURLsFromSrcFile(kPageURL, wxString::FromUTF8(path.string()), &links,
                                             true);
    wxArrayString expected;
    expected.Add("http://site.test/dir/sub/i.jpg");
    EXPECT_EQ(expected, links);
}

// What becomes of a value as written: its quotes, spaces, character references and srcset
// candidates, each page's links resolved against kPageURL's folder.
TEST(LinkScannerValues, BecomeTheLinksTheyWrite)
{
    // Each case's expected links are listed in page order, relative to kPageURL's folder.
    struct Case
    {
        const char* name;
        const char* page;
        std::vector<const char*> links; // after http://site.test/dir/sub/
    } cases[] = {
        {"either quote, or none",
         "<a href=\"d.html\"><a href='s.html'><a href=n.html>",
         {"d.html", "s.html", "n.html"}},
        {"a quote left open loses it",
         "<a href=\"open.html><a href='half.html>",
         {"open.html", "half.html"}},
        {"inner spaces escaped, outer ones trimmed, line breaks and tabs dropped",
         "<a href=\" \ttwo words.html\n \"><a href=\"t\tab\nbed.html\">",
         {"two%20words.html", "tabbed.html"}},
        {"character references",
         "<a href=\"q.html?a=1&amp;b=2\"><a href=\"caf&eacute;.html\">",
         {"q.html?a=1&b=2", "caf\xC3\xA9.html"}},
        {"srcset candidates with their descriptors",
         "<img srcset=\"a.jpg 1x, b.jpg 2x\">",
         {"a.jpg", "b.jpg"}},
        {"srcset without spaces after commas",
         "<img srcset='c.jpg 480w,d.jpg 800w'>",
         {"c.jpg", "d.jpg"}},
        {"a comma inside brackets, empty candidates, trailing commas",
         "<img srcset=\"e.jpg (1, 2) 2x ,, f.jpg,\">",
         {"e.jpg", "f.jpg"}},
        {"a comma inside a URL", "<img srcset=\"g.jpg,h.jpg\">", {"g.jpg,h.jpg"}},
        {"references in a srcset", "<source srcset=\"i.jpg?w=1&amp;h=2 2x\">", {"i.jpg?w=1&h=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxArrayString links;
        // Reads the page from bytes rather than a file. The result is compared in order with the
        // expected links.
        LinkExtractor::GetContentURLsFromSrcBytes(kPageURL, c.page, &links, true);
        wxArrayString expected;
        for (const char* link : c.links)
            expected.Add(wxString::FromUTF8(std::string("http://site.test/dir/sub/") + link));
        EXPECT_EQ(expected, links);
    }
}

// Real pages: the HTML documentation that Debian packages install, else generated ones.
TEST_F(LinkScannerTest, FindsWhatThePatternsFindInRealPages)
{
    std::vector<fs::path> pages;
    std::error_code error;
    // The error_code overloads end the walk on a missing or unreadable folder instead of throwing.
    // The loop stops at the first error.
    for (fs::recursive_directory_iterator it("/usr/share/doc", error), end; it != end && !error;
         it.increment(error)) {
        // The size limit bounds the time spent on any one page.
        if (it->path().extension() == ".html" && it->is_regular_file(error) &&
            it->file_size(error) < 512 * 1024)
            pages.push_back(it->path());
    }
    // Sorting makes the sample below the same on every run, since directory order is unspecified.
    std::sort(pages.begin(), pages.end());
    // Without installed pages, 20 pages of 50 soups each are generated from a fixed seed.
    if (pages.empty()) {
        std::mt19937 random(7);
        for (int i = 0; i < 20; ++i) {
            std::string page;
            for (int k = 0; k < 50; ++k)
                page += TagSoup(&random);
            pages.push_back(m_folder / ("generated" + std::to_string(i) + ".html"));
            std::ofstream(pages.back(), std::ios::binary) << page;
        }
    }
    // Samples about 40 pages. With 1000 pages the step is 25, giving 40 pages. With fewer than 80
    // the quotient is 0 or 1, so the max makes the step 1 and every page is read.
    const std::size_t step = std::max<std::size_t>(1, pages.size() / 40);
    for (std::size_t i = 0; i < pages.size(); i += step) {
        SCOPED_TRACE(pages[i].string());
        ExpectSameLinks(wxString::FromUTF8(pages[i].string()));
        if (HasFatalFailure())
            return;
    }
}

// Every value the scanner hands out, as "kind form written".
class RecordingSink : public LinkValueSink
{
public:
    bool OnValue(LinkKind kind, std::string_view written, ValueForm form) override
    {
        // Indexed by the enum's value, so this depends on LinkKind running from 0 in exactly this
        // order. The same holds for ValueForm and forms.
        static const char* const kinds[] = {"frame",   "link", "image",  "base",   "embedded",
                                            "iframes", "lazy", "social", "script", "styles"};
        static const char* const forms[] = {"url",  "srcset", "url-or-srcset",
                                            "none", "style",  "style-text"};
        // written is kept exactly, quotes included. An empty value leaves a trailing space, as in
        // "script none ".
        values.push_back(std::string(kinds[static_cast<int>(kind)]) + " " +
                         forms[static_cast<int>(form)] + " " + std::string(written));
        return true;
    }

    std::vector<std::string> values;
};

// Values come back in the order the scanner handed them out.
std::vector<std::string> ScannedValues(std::string_view page, LinkKinds kinds)
{
    RecordingSink sink;
    ScanLinkValues(page, kinds, &sink);
    return sink.values;
}

TEST(LinkScannerAttributes, DataAttributesOfAnyElement)
{
    // The cases show that an unquoted value runs to a space or the tag's end, keeping a trailing
    // "/", as in "b.jpg/". A quoted value is cut at the first ">", leaving "\"x".
    struct Case
    {
        const char* name;
        const char* page;
        std::vector<std::string> expected;
    } cases[] = {
        {"a lazy picture beside its placeholder",
         "<img src=\"spacer.gif\" data-src=\"photo.jpg\" alt=\"p\">",
         {"lazy url-or-srcset \"photo.jpg\""}},
        {"any element, any case, every quoting, in the order written",
         "<DIV DATA-BG=bg.jpg class=x data-Srcset='a.jpg 1x, b.jpg 2x'><p>text</p>"
         "<section\n\tdata-original = \"o.jpg\">",
         {"lazy url-or-srcset bg.jpg", "lazy url-or-srcset 'a.jpg 1x, b.jpg 2x'",
          "lazy url-or-srcset \"o.jpg\""}},
        {"attributes between slashes",
         "<img/data-src=\"a.jpg\"/><br/data-x=b.jpg/>",
         {"lazy url-or-srcset \"a.jpg\"", "lazy url-or-srcset b.jpg/"}},
        {"names that only look like data-, and data- without a value",
         "<img datasrc=a.jpg x-data-src=b.jpg data-=c.jpg data-lazy title=\"data-src=d.jpg\">",
         {}},
        {"a tag reads to its first >, even inside quotes",
         "<p data-a=\"x>y.jpg\" data-b=\"z.jpg\"><p data-c=c.jpg>",
         {"lazy url-or-srcset \"x", "lazy url-or-srcset c.jpg"}},
        {"no name right after <, closing tags and comments",
         "< div data-a=a.jpg></div data-b=b.jpg><!-- x --><!data-c=c.jpg>",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only Lazy is asked for, so the img tag's own src is not reported.
        EXPECT_EQ(ScannedValues(c.page, LinkKindBit(LinkKind::Lazy)), c.expected);
    }
}

TEST(LinkScannerAttributes, SocialAndPreloadPictures)
{
    // The picture's URL comes from the first content attribute, and rel must hold "image_src" or
    // "preload" as a whole keyword.
    struct Case
    {
        const char* name;
        const char* page;
        std::vector<std::string> expected;
    } cases[] = {
        {"Open Graph and Twitter pictures, whichever attribute comes first",
         "<meta property=\"og:image\" content=\"a.jpg\"><meta content='b.jpg' "
         "name=\"twitter:image\"><META PROPERTY=og:image:secure_url CONTENT=c.jpg>"
         "<meta property=\"og:image:url\" content=\"d.jpg\"><meta name=twitter:image:src "
         "content=e.jpg>",
         {"social url \"a.jpg\"", "social url 'b.jpg'", "social url c.jpg", "social url \"d.jpg\"",
          "social url e.jpg"}},
        {"other properties, and a picture without content",
         "<meta property=\"og:title\" content=\"t.jpg\"><meta property=\"og:image\">"
         "<meta name=\"og:image:width\" content=\"800\">",
         {}},
        {"the first content of a tag counts",
         "<meta content=\"first.jpg\" property=og:image content=\"second.jpg\">",
         {"social url \"first.jpg\""}},
        {"a link's picture, and a preloaded one with its srcset",
         "<link rel=\"image_src\" href=\"s.jpg\"><link rel=\"Preload\" as=\"IMAGE\" "
         "imagesrcset=\"p1.jpg 1x, p2.jpg 2x\" href=\"p.jpg\"><link rel=\"icon image_src\" "
         "href=i.jpg><link rel=preload as=image imagesrcset=\"only.jpg 2x\">",
         {"social url \"s.jpg\"", "social url \"p.jpg\"", "social srcset \"p1.jpg 1x, p2.jpg 2x\"",
          "social url i.jpg", "social srcset \"only.jpg 2x\""}},
        {"links that name no picture",
         "<link rel=\"preload\" as=\"font\" href=\"f.woff\"><link rel=\"stylesheet\" "
         "href=\"s.css\"><link rel=\"image_srcs\" href=\"x.jpg\"><link href=\"y.jpg\">",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only Social is asked for, so link and meta tags give no other kinds here.
        EXPECT_EQ(ScannedValues(c.page, LinkKindBit(LinkKind::Social)), c.expected);
    }
}

TEST(LinkScannerAttributes, ScriptsAndPicturesInsideNoscript)
{
    // Four tags are script starts: plain, upper case, self-closed, and with a line break before an
    // attribute. "<scripts>" and "< script>" are not. Each start is reported with an empty value
    // and form none.
    EXPECT_EQ(
        ScannedValues("<script>a()</script><SCRIPT src=b.js></SCRIPT><script/><scripts>"
                      "< script></script><script\ntype=module>",
                      LinkKindBit(LinkKind::Script)),
        (std::vector<std::string>{"script none ", "script none ", "script none ", "script none "}));
    // Tags inside noscript are still read. "l.jpg" comes out twice: as an image, because the image
    // pattern's unanchored "src=" also matches inside "data-src=", and as a lazy value.
    EXPECT_EQ(ScannedValues("<noscript><img src=\"n.jpg\" data-src=\"l.jpg\"></noscript>"
                            "<noscript><meta property=og:image content=o.jpg></noscript>",
                            LinkKindBit(LinkKind::Image) | LinkKindBit(LinkKind::Lazy) |
                                LinkKindBit(LinkKind::Social)),
              (std::vector<std::string>{"image url \"n.jpg\"", "image url \"l.jpg\"",
                                        "lazy url-or-srcset \"l.jpg\"", "social url o.jpg"}));
}

TEST(LinkScannerAttributes, StyleAttributesStyleTextsAndSheetLinks)
{
    // A style attribute counts only if it holds a function such as url(…). A style element's text
    // runs to "</style" in any case, or to the page's end if none follows.
    struct Case
    {
        const char* name;
        const char* page;
        std::vector<std::string> expected;
    } cases[] = {
        {"the first style attribute of any element, when it holds a function",
         "<div STYLE=\"background:url(a.jpg)\" style='x:url(b.jpg)'><p style=color:red>"
         "<span\nstyle = 'b:url(c.jpg)'>",
         {"styles style \"background:url(a.jpg)\"", "styles style 'b:url(c.jpg)'"}},
        {"a style element's text, up to its end tag in any case",
         "<style media=screen>a > b{c:url(d.jpg)}</styles></STYLE >",
         {"styles style-text a > b{c:url(d.jpg)}</styles>"}},
        {"a style element without an end runs to the end of the page",
         "<style>a{}<div style=\"b:url(e.jpg)\">",
         {"styles style-text a{}<div style=\"b:url(e.jpg)\">"}},
        {"sheets' links, whatever their rel's case and other keywords",
         "<link rel=\"Alternate StyleSheet\" href=\"alt.css\"><link href=m.css rel=stylesheet>"
         "<link rel=stylesheets href=no.css><link rel=preload as=style href=p.css>"
         "<link rel=icon href=i.png style=\"b:url(f.jpg)\">",
         {"styles url \"alt.css\"", "styles url m.css"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only Styles is asked for, so every link without a stylesheet rel gives nothing.
        EXPECT_EQ(ScannedValues(c.page, LinkKindBit(LinkKind::Styles)), c.expected);
    }
}

// A style element's text is CSS: no kind reads tags in it. A "<style" inside a comment or a
// script opens no such text.
TEST(LinkScannerAttributes, NoKindReadsTagsInAStyleText)
{
    // Link, Image and Lazy are asked for along with Styles, so any tag read from a style text
    // would show up.
    const LinkKinds kinds = LinkKindBit(LinkKind::Link) | LinkKindBit(LinkKind::Image) |
                            LinkKindBit(LinkKind::Lazy) | LinkKindBit(LinkKind::Styles);
    // The img inside the CSS string is not reported. The style text ends at "</style>", and the
    // link after it is read.
    EXPECT_EQ(
        ScannedValues("<style>b{content:\"<img src=in.jpg>\"}</style><a href=out.html>", kinds),
        (std::vector<std::string>{"styles style-text b{content:\"<img src=in.jpg>\"}",
                                  "link url out.html"}));
    // The first comment hides its "<style>". "<!-->" ends a comment at once, so the "<style>"
    // after it opens a text that swallows b.html. A "<style>" inside a script opens nothing, and
    // "</script >" with a space still ends the script.
    EXPECT_EQ(ScannedValues("<!-- <style> --><a href=a.html><!--><style><a href=b.html></style>"
                            "<script>$('<style>')</script><img src=c.jpg>"
                            "<SCRIPT type=x>s = '<style>';</script ><a href=d.html>",
                            kinds),
              (std::vector<std::string>{"link url a.html", "styles style-text <a href=b.html>",
                                        "image url c.jpg", "link url d.html"}));
    // Styles is not asked for, yet the unclosed style text still covers the rest of the page, so
    // the link inside it is not reported.
    EXPECT_EQ(ScannedValues("<style><a href=in.html>", LinkKindBit(LinkKind::Link)),
              std::vector<std::string>{});
}

} // namespace
