#include "downloader/engine/linkextractor.h"

#include "downloader/engine/charrefs.h"
#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/linkbase.h"
#include "downloader/engine/linkscanner.h"
#include "downloader/engine/nkf.h"
#include "downloader/engine/onigregex.h"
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

// URL parsing drops tabs and line breaks anywhere in a link.
bool IsDroppedInURL(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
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

// Replaces *out with the value: white space at the ends dropped, tabs and line breaks inside
// dropped, other white space inside written %20, as browsers send it.
void WithoutSpaces(std::string_view value, std::string* out)
{
    while (!value.empty() && IsHtmlSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && IsHtmlSpace(value.back()))
        value.remove_suffix(1);
    out->clear();
    for (const char c : value) {
        if (IsDroppedInURL(c))
            continue;
        if (IsHtmlSpace(c))
            out->append("%20");
        else
            *out += c;
    }
}

// Each candidate URL of a srcset value, as HTML reads it: candidates are separated by commas,
// each a URL and then descriptors ("480w", "2x") up to the next comma outside brackets.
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
        if (end > start && value[end - 1] == ',') {
            while (end > start && value[end - 1] == ',')
                --end;
        } else {
            for (int depth = 0; i < length && (depth > 0 || value[i] != ','); ++i)
                depth += value[i] == '(' ? 1 : value[i] == ')' && depth > 0 ? -1 : 0;
        }
        if (end > start)
            visit(value.substr(start, end - start));
    }
}

// The values of one pass over a page, by kind, kept until the page's base is known: a value
// is a view of the page's text.
class ValuesByKind : public LinkValueSink
{
public:
    struct Value
    {
        std::string_view written;
        bool srcset;
    };

    ValuesByKind(std::string_view text, LinkKinds kinds) { ScanLinkValues(text, kinds, this); }

    bool OnValue(LinkKind kind, std::string_view written, bool srcset) override
    {
        if (kind == LinkKind::Base) {
            m_base = written;
            m_hasBase = true;
            return false; // the first base counts
        }
        m_values[static_cast<int>(kind)].push_back({written, srcset});
        return true;
    }

    const std::vector<Value>& Of(LinkKind kind) const { return m_values[static_cast<int>(kind)]; }
    // The href of the page's first <base> that has one, as written.
    const std::string_view* Base() const { return m_hasBase ? &m_base : nullptr; }

private:
    std::vector<Value> m_values[static_cast<int>(LinkKind::Iframes) + 1];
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
class LinkResolver
{
public:
    LinkResolver(const wxString& baseURL, PageLinks* links) : m_base(baseURL), m_links(links) {}

    void AddAll(const std::vector<ValuesByKind::Value>& values)
    {
        for (const ValuesByKind::Value& value : values)
            Add(value.written, value.srcset);
    }

private:
    void Add(std::string_view written, bool srcset)
    {
        const std::string_view value = Unquoted(written, &m_decoded);
        if (srcset) {
            ForEachSrcsetCandidate(value,
                                   [this](std::string_view url) { m_links->Add(m_base, url); });
        } else {
            WithoutSpaces(value, &m_link);
            m_links->Add(m_base, m_link);
        }
    }

    LinkBase m_base;
    PageLinks* m_links;
    std::string m_decoded;
    std::string m_link;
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
    LinkResolver(baseURL, &links).AddAll(values.Of(kind));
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
    WithoutSpaces(Unquoted(*values.Base(), &decoded), &link);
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

// Frame sources, link targets and, with downThumbImage, image sources of a UTF-8 text; then
// the iframe sources and, with downThumbImage, the embedded contents, in the page's order. The
// page is read once for all of them.
void ReadLinks(const wxString& pageURL, std::string_view text, bool downThumbImage,
               PageLinks* links)
{
    const LinkKind lastKind = downThumbImage ? LinkKind::Embedded : LinkKind::Iframes;
    LinkKinds kinds = LinkKindBit(LinkKind::Base) | LinkKindBit(LinkKind::Frame) |
                      LinkKindBit(LinkKind::Link) | LinkKindBit(lastKind);
    if (downThumbImage)
        kinds |= LinkKindBit(LinkKind::Image);
    const ValuesByKind values(text, kinds);
    LinkResolver resolver(BaseURLOf(pageURL, values), links);
    resolver.AddAll(values.Of(LinkKind::Frame));
    resolver.AddAll(values.Of(LinkKind::Link));
    resolver.AddAll(values.Of(LinkKind::Image));
    resolver.AddAll(values.Of(lastKind));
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

int LinkExtractor::GetContentURLsFromSrcBytes(const wxString& pageURL, const std::string& bytes,
                                              wxArrayString* list, bool downThumbImage)
{
    list->Empty();
    PageLinks links;
    ReadContentLinks(pageURL, bytes, downThumbImage, &links);
    return AppendLinks(links, list);
}

void LinkExtractor::ReadContentLinks(const wxString& pageURL, const std::string& bytes,
                                     bool downThumbImage, PageLinks* links)
{
    links->clear();
    std::string converted;
    ReadLinks(pageURL, PageText(bytes, &converted), downThumbImage, links);
}
