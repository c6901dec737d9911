#include "downloader/engine/linkextractor.h"

#include "downloader/engine/charrefs.h"
#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/linkbase.h"
#include "downloader/engine/linkscanner.h"
#include "downloader/engine/nkf.h"
#include "downloader/engine/onigregex.h"
#include "downloader/engine/stylesheet.h"
#include "downloader/engine/usernotifier.h"
#include "downloader/net/readwholefile.h"
#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"
#include "downloader/util/urlscheme.h"

#include <string>
#include <vector>
#include <wx/intl.h>

namespace {

bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A value as written without its quotes: a value in matching quotes is what lies between
// them, anything else loses the opening double and single quote it may start with.
std::string_view QuotesStripped(std::string_view value)
{
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    if (!value.empty() && value[0] == '"')
        value.remove_prefix(1);
    if (!value.empty() && value[0] == '\'')
        value.remove_prefix(1);
    return value;
}

// Each candidate of a srcset value, as HTML reads it: candidates are separated by commas, each
// a URL and then descriptors ("480w", "2x") up to the next comma outside brackets. Visits the
// URL and the text of its descriptors.
template <typename Visit> void ForEachSrcsetCandidate(std::string_view value, Visit visit)
{
    const std::size_t length = value.size();
    std::size_t i = 0;
    while (i < length) {
        while (i < length && (IsHtmlSpace(value[i]) || value[i] == ','))
            ++i;
        const std::size_t start = i;
        while (i < length && !IsHtmlSpace(value[i]))
            ++i;
        std::size_t end = i;
        const std::size_t descriptorsStart = i;
        if (end > start && value[end - 1] == ',') {
            while (end > start && value[end - 1] == ',')
                --end;
        } else {
            for (int depth = 0; i < length && (depth > 0 || value[i] != ','); ++i)
                depth += value[i] == '(' ? 1 : value[i] == ')' && depth > 0 ? -1 : 0;
        }
        if (end > start)
            visit(value.substr(start, end - start),
                  value.substr(descriptorsStart, i - descriptorsStart));
    }
}

// A non-negative number written with ASCII digits, and a fraction after "." when `fraction`;
// -1 for anything else. Not strtod: the window's locale may write its decimal point otherwise.
double DecimalNumber(std::string_view text, bool fraction)
{
    double number = 0;
    double scale = 0; // of the digit being read, once past the point
    bool digits = false;
    for (const char c : text) {
        if (c == '.' && fraction && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            if (scale == 0) {
                number = number * 10 + (c - '0');
            } else {
                scale /= 10;
                number += (c - '0') * scale;
            }
            digits = true;
        } else {
            return -1;
        }
    }
    return digits ? number : -1;
}

// What the descriptors of a srcset candidate say of its size.
struct CandidateSize
{
    bool understood = true; // every descriptor a width, a density or a height
    bool described = false; // it has descriptors
    double width = -1;      // "300w"; -1: none
    double density = -1;    // "1.5x"; -1: none

    // Greater widths are larger, and a candidate with a width is larger than one without;
    // else greater densities, no density counting as 1x.
    bool LargerThan(const CandidateSize& other) const
    {
        if ((width >= 0) != (other.width >= 0))
            return width >= 0;
        if (width >= 0)
            return width > other.width;
        return Density() > other.Density();
    }

private:
    double Density() const { return density >= 0 ? density : 1; }
};

CandidateSize SizeOf(std::string_view descriptors)
{
    CandidateSize size;
    for (std::size_t i = 0; i < descriptors.size();) {
        while (i < descriptors.size() && IsHtmlSpace(descriptors[i]))
            ++i;
        const std::size_t start = i;
        while (i < descriptors.size() && !IsHtmlSpace(descriptors[i]))
            ++i;
        if (i == start)
            break;
        size.described = true;
        const std::string_view number = descriptors.substr(start, i - start - 1);
        const char unit = descriptors[i - 1];
        const double value = DecimalNumber(number, unit == 'x');
        if (value >= 0 && unit == 'w')
            size.width = value;
        else if (value >= 0 && unit == 'x')
            size.density = value;
        else if (value < 0 || unit != 'h')
            size.understood = false;
    }
    return size;
}

// A data- value reads as a srcset when it holds several candidates, or one with descriptors,
// and every descriptor is understood.
bool ReadsAsSrcset(std::string_view value)
{
    int candidates = 0;
    bool described = false;
    bool understood = true;
    ForEachSrcsetCandidate(value, [&](std::string_view, std::string_view descriptors) {
        const CandidateSize size = SizeOf(descriptors);
        ++candidates;
        described = described || size.described;
        understood = understood && size.understood;
    });
    return understood && (candidates > 1 || described);
}

// The URL of the srcset's largest candidate (CandidateSize), the first of equals; empty when
// it has none.
std::string_view LargestCandidate(std::string_view value)
{
    std::string_view largest;
    CandidateSize largestSize;
    ForEachSrcsetCandidate(value, [&](std::string_view url, std::string_view descriptors) {
        const CandidateSize size = SizeOf(descriptors);
        if (largest.empty() || size.LargerThan(largestSize)) {
            largest = url;
            largestSize = size;
        }
    });
    return largest;
}

// The values of one pass over a page, by kind, kept until the page's base is known: a value
// is a view of the page's text.
class ValuesByKind : public LinkValueSink
{
public:
    struct Value
    {
        std::string_view written;
        ValueForm form;
    };

    ValuesByKind(std::string_view text, LinkKinds kinds) { ScanLinkValues(text, kinds, this); }

    bool OnValue(LinkKind kind, std::string_view written, ValueForm form) override
    {
        if (kind == LinkKind::Base) {
            m_base = written;
            m_hasBase = true;
            return false; // the first base counts
        }
        m_values[static_cast<int>(kind)].push_back({written, form});
        return true;
    }

    const std::vector<Value>& Of(LinkKind kind) const { return m_values[static_cast<int>(kind)]; }
    // The href of the page's first <base> that has one, as written.
    const std::string_view* Base() const { return m_hasBase ? &m_base : nullptr; }

private:
    std::vector<Value> m_values[static_cast<int>(LinkKind::Styles) + 1];
    std::string_view m_base;
    bool m_hasBase = false;
};

// A value as written, its quotes dropped and its character references decoded; *decoded holds
// the text when references had to be decoded.
std::string_view Unquoted(std::string_view written, std::string* decoded)
{
    const std::string_view value = QuotesStripped(written);
    if (value.find('&') == std::string_view::npos)
        return value;
    decoded->clear();
    AppendDecodedCharRefs(value, decoded);
    return *decoded;
}

// Turns values into resolved links, appended to one list.
class LinkResolver : private StyleLinkSink
{
public:
    LinkResolver(const wxString& baseURL, downloadThreadParam::Srcset srcset, PageLinks* links)
        : m_base(baseURL), m_srcset(srcset), m_links(links)
    {
    }

    // With `extensions`, only the URLs whose path ends in one of them.
    void AddAll(const std::vector<ValuesByKind::Value>& values,
                const wxArrayString* extensions = nullptr)
    {
        m_extensions = extensions;
        for (const ValuesByKind::Value& value : values)
            Add(value.written, value.form);
    }

    // The embedded contents and the values of the styles kind, merged in the page's order: a
    // sheet's <link> whatever its extension, the @imports of a <style> element's text, and
    // the pictures of CSS whose path ends in one of `pictureExtensions` (none without them).
    void AddEmbeddedAndStyles(const std::vector<ValuesByKind::Value>& embedded,
                              const std::vector<ValuesByKind::Value>& styles,
                              const wxArrayString* pictureExtensions)
    {
        m_extensions = nullptr;
        m_pictureExtensions = pictureExtensions;
        auto e = embedded.begin();
        auto s = styles.begin();
        while (e != embedded.end() || s != styles.end()) {
            const bool embeddedFirst =
                s == styles.end() || (e != embedded.end() && e->written.data() < s->written.data());
            if (embeddedFirst)
                Add(e->written, e->form);
            else
                AddStyles(*s);
            ++(embeddedFirst ? e : s);
        }
    }

private:
    void AddStyles(const ValuesByKind::Value& value)
    {
        m_readImports = value.form == ValueForm::StyleText;
        if (value.form == ValueForm::StyleText)
            ReadStyleSheet(value.written, m_base, this);
        else if (value.form == ValueForm::Style)
            ReadStyleSheet(Unquoted(value.written, &m_decoded), m_base, this);
        else
            Add(value.written, value.form);
    }

    // A style attribute holds declarations only: an @import in it is none.
    void OnStyleLink(StyleLink kind, std::string_view url) override
    {
        const bool wanted =
            kind == StyleLink::Import
                ? m_readImports
                : PathUtil::CheckExt(FromUtf8(url.data(), url.size()), m_pictureExtensions);
        if (wanted)
            m_links->AddResolved(url);
    }

    void Add(std::string_view written, ValueForm form)
    {
        const std::string_view value = Unquoted(written, &m_decoded);
        if (form == ValueForm::Srcset || (form == ValueForm::UrlOrSrcset && ReadsAsSrcset(value))) {
            AddSrcset(value);
        } else {
            TrimLinkSpaces(value, &m_link);
            AddLink(m_link);
        }
    }

    void AddSrcset(std::string_view value)
    {
        if (m_srcset == downloadThreadParam::Srcset::Largest) {
            const std::string_view largest = LargestCandidate(value);
            if (!largest.empty())
                AddLink(largest);
            return;
        }
        ForEachSrcsetCandidate(value,
                               [this](std::string_view url, std::string_view) { AddLink(url); });
    }

    void AddLink(std::string_view link)
    {
        if (m_extensions == nullptr) {
            m_links->Add(m_base, link);
            return;
        }
        m_resolved.clear();
        m_base.Resolve(link, &m_resolved);
        if (PathUtil::CheckExt(FromUtf8(m_resolved.data(), m_resolved.size()), m_extensions))
            m_links->AddResolved(m_resolved);
    }

    LinkBase m_base;
    downloadThreadParam::Srcset m_srcset;
    PageLinks* m_links;
    const wxArrayString* m_extensions = nullptr;
    const wxArrayString* m_pictureExtensions = nullptr; // of the pictures CSS names
    bool m_readImports = false;                         // of the CSS being read
    std::string m_decoded;
    std::string m_link;
    std::string m_resolved;
};

// Appends the links to *list and returns how many.
int AppendLinks(const PageLinks& links, wxArrayString* list)
{
    list->Alloc(list->size() + links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
        list->Add(FromUtf8(links[i].data(), links[i].size()));
    return static_cast<int>(links.size());
}

int AppendValues(LinkKind kind, const wxString& baseURL, std::string_view text, wxArrayString* list)
{
    const ValuesByKind values(text, LinkKindBit(kind));
    PageLinks links;
    LinkResolver(baseURL, downloadThreadParam::Srcset::All, &links).AddAll(values.Of(kind));
    return AppendLinks(links, list);
}

// What the page's links are resolved against: the href of its first <base> that has one,
// resolved against the page's URL, else (or when it names another scheme) the page's URL.
wxString BaseURLOf(const wxString& pageURL, const ValuesByKind& values)
{
    if (values.Base() == nullptr)
        return pageURL;
    std::string decoded;
    std::string link;
    TrimLinkSpaces(Unquoted(*values.Base(), &decoded), &link);
    const wxString base = PathUtil::GetAbsolutePath(pageURL, FromUtf8(link.data(), link.size()));
    return base.empty() || NamesOtherScheme(base) ? pageURL : base;
}

// The whole page as UTF-8 text, up to its first NUL. A page that is its own UTF-8 form is
// only checked; the others are converted, one at a time.
std::string_view PageText(const std::string& bytes, std::string* converted)
{
    std::string_view text;
    if (const auto asIs = NkfUtf8AsIs(bytes.data(), bytes.size())) {
        text = *asIs;
    } else {
        wxMutexLocker lock(DownContentThread::s_mutexNkf);
        SetNkfOption("-w");
        *converted = NkfConvertToUtf8(bytes.data(), bytes.size());
        text = *converted;
    }
    return text.substr(0, text.find('\0'));
}

// Frame sources, link targets and, with embedded contents, image sources of a UTF-8 text;
// then the iframe sources and, with embedded contents, the embedded contents and what its CSS
// names, the social and preload pictures and the data- attributes' URLs, in the page's order.
// The page is read once for all of them. Returns how many <script> start tags it holds.
int ReadLinks(const wxString& pageURL, std::string_view text, const LinkReading& reading,
              PageLinks* links)
{
    const LinkKind lastKind = reading.embedded ? LinkKind::Embedded : LinkKind::Iframes;
    LinkKinds kinds = LinkKindBit(LinkKind::Base) | LinkKindBit(LinkKind::Frame) |
                      LinkKindBit(LinkKind::Link) | LinkKindBit(lastKind) |
                      LinkKindBit(LinkKind::Script);
    if (reading.embedded)
        kinds |= LinkKindBit(LinkKind::Image) | LinkKindBit(LinkKind::Social) |
                 LinkKindBit(LinkKind::Styles);
    if (reading.embedded && reading.lazyExtensions != nullptr)
        kinds |= LinkKindBit(LinkKind::Lazy);
    const ValuesByKind values(text, kinds);
    LinkResolver resolver(BaseURLOf(pageURL, values), reading.srcset, links);
    resolver.AddAll(values.Of(LinkKind::Frame));
    resolver.AddAll(values.Of(LinkKind::Link));
    resolver.AddAll(values.Of(LinkKind::Image));
    resolver.AddEmbeddedAndStyles(values.Of(lastKind), values.Of(LinkKind::Styles),
                                  reading.lazyExtensions);
    resolver.AddAll(values.Of(LinkKind::Social));
    resolver.AddAll(values.Of(LinkKind::Lazy), reading.lazyExtensions);
    return static_cast<int>(values.Of(LinkKind::Script).size());
}

// The file's bytes, or nothing after the user was told that it cannot be read.
bool ReadPageFile(const wxString& path, std::string* bytes)
{
    std::string ignored; // the user is told in the toolkit's words
    if (ReadWholeFile(NativePathOf(path), bytes, &ignored))
        return true;
    bytes->clear();
    NotifyUserError(_("File Open Error!"), _("Error"));
    return false;
}

} // namespace

wxString LinkExtractor::GetTextFromFile(const wxString& path)
{
    std::string bytes;
    if (!ReadPageFile(path, &bytes))
        return wxString();
    std::string converted;
    const std::string_view text = PageText(bytes, &converted);
    return FromUtf8(text.data(), text.size());
}

int LinkExtractor::GetFrameSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(LinkKind::Frame, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetAHrefArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(LinkKind::Link, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetImageSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(LinkKind::Image, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetContentURLsFromSrcFile(wxString pageURL, wxString file, wxArrayString* list,
                                             bool downThumbImage)
{
    std::string bytes;
    ReadPageFile(file, &bytes);
    return GetContentURLsFromSrcBytes(pageURL, bytes, list, downThumbImage);
}

int LinkExtractor::GetContentURLsFromSrcFile(const wxString& pageURL, const wxString& file,
                                             wxArrayString* list, const LinkReading& reading)
{
    std::string bytes;
    ReadPageFile(file, &bytes);
    return GetContentURLsFromSrcBytes(pageURL, bytes, list, reading);
}

int LinkExtractor::GetContentURLsFromSrcBytes(const wxString& pageURL, const std::string& bytes,
                                              wxArrayString* list, bool downThumbImage)
{
    LinkReading reading;
    reading.embedded = downThumbImage;
    return GetContentURLsFromSrcBytes(pageURL, bytes, list, reading);
}

int LinkExtractor::GetContentURLsFromSrcBytes(const wxString& pageURL, const std::string& bytes,
                                              wxArrayString* list, const LinkReading& reading)
{
    list->Empty();
    PageLinks links;
    ReadContentLinks(pageURL, bytes, reading, &links);
    return AppendLinks(links, list);
}

int LinkExtractor::ReadContentLinks(const wxString& pageURL, const std::string& bytes,
                                    const LinkReading& reading, PageLinks* links)
{
    links->clear();
    std::string converted;
    return ReadLinks(pageURL, PageText(bytes, &converted), reading, links);
}
