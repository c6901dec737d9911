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

// Turns the values the scanner finds into resolved links, kept one after the other in one
// buffer until they are appended to a list at once: a page's links cost no allocation each
// before their strings are made, and the list grows once.
class LinkCollector : public LinkValueSink
{
public:
    explicit LinkCollector(const wxString& baseURL) : m_base(baseURL) {}

    void Collect(std::string_view text, LinkKind kind) { ScanLinkValues(text, kind, this); }

    bool OnValue(std::string_view written, bool srcset) override
    {
        std::string_view value = QuotesStripped(written);
        if (value.find('&') != std::string_view::npos) {
            m_decoded.clear();
            AppendDecodedCharRefs(value, &m_decoded);
            value = m_decoded;
        }
        if (srcset) {
            ForEachSrcsetCandidate(value, [this](std::string_view url) { Add(url); });
        } else {
            WithoutSpaces(value, &m_link);
            Add(m_link);
        }
        return true;
    }

    // Appends the links collected to *list and returns how many.
    int AppendTo(wxArrayString* list) const
    {
        list->Alloc(list->size() + m_ends.size());
        std::size_t begin = 0;
        for (const std::size_t end : m_ends) {
            list->Add(FromUtf8(m_links.data() + begin, end - begin));
            begin = end;
        }
        return static_cast<int>(m_ends.size());
    }

private:
    void Add(std::string_view link)
    {
        m_base.Resolve(link, &m_links);
        m_ends.push_back(m_links.size());
    }

    LinkBase m_base;
    std::string m_decoded;
    std::string m_link;
    std::string m_links;
    std::vector<std::size_t> m_ends;
};

int AppendValues(LinkKind kind, const wxString& baseURL, std::string_view text, wxArrayString* list)
{
    LinkCollector collector(baseURL);
    collector.Collect(text, kind);
    return collector.AppendTo(list);
}

// The link of the page's first <base> that has an href, as written.
class FirstBase : public LinkValueSink
{
public:
    bool OnValue(std::string_view written, bool) override
    {
        std::string decoded;
        AppendDecodedCharRefs(QuotesStripped(written), &decoded);
        WithoutSpaces(decoded, &link);
        found = true;
        return false;
    }

    bool found = false;
    std::string link;
};

// What the page's links are resolved against: the href of its first <base> that has one,
// resolved against the page's URL, else the page's URL.
wxString BaseURLOf(const wxString& pageURL, std::string_view text)
{
    FirstBase first;
    ScanLinkValues(text, LinkKind::Base, &first);
    if (!first.found)
        return pageURL;
    const wxString base =
        PathUtil::GetAbsolutePath(pageURL, FromUtf8(first.link.data(), first.link.size()));
    return base.empty() ? pageURL : base;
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
// the iframe sources and, with downThumbImage, the embedded contents, in the page's order.
int AppendContentURLs(const wxString& pageURL, std::string_view text, wxArrayString* list,
                      bool downThumbImage)
{
    LinkCollector collector(BaseURLOf(pageURL, text));
    collector.Collect(text, LinkKind::Frame);
    collector.Collect(text, LinkKind::Link);
    if (downThumbImage)
        collector.Collect(text, LinkKind::Image);
    collector.Collect(text, downThumbImage ? LinkKind::Embedded : LinkKind::Iframes);
    return collector.AppendTo(list);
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
    std::string converted;
    return AppendContentURLs(pageURL, PageText(bytes, &converted), list, downThumbImage);
}
