#include "downloader/engine/linkextractor.h"

#include "downloader/engine/charrefs.h"
#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/nkf.h"
#include "downloader/engine/onigregex.h"
#include "downloader/engine/usernotifier.h"
#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <wx/intl.h>

namespace {

// A tag pattern whose group 1 is the tag's attribute text, and a value pattern whose group 1
// is the wanted attribute's value as written: in its quotes when it has both, else from an
// optional double then single quote up to a double quote or white space.
struct TagPatterns
{
    const wchar_t* tag;
    const wchar_t* value;
};

// The frame value pattern allows no space around "="; the others allow any.
const TagPatterns kFrame{LR"re((?i)<frame\s+([^>]*)>)re",
                         LR"re((?i)src=("[^"]*"|'[^']*'|"?'?[^"\s]*))re"};
const TagPatterns kLink{LR"re((?i)<\s*a\s+([^>]*)>)re",
                        LR"re((?i)href\s*=\s*("[^"]*"|'[^']*'|"?'?[^"\s]*))re"};
const TagPatterns kImage{LR"re((?i)<img\s+([^>]*)>)re",
                         LR"re((?i)src\s*=\s*("[^"]*"|'[^']*'|"?'?[^"\s]*))re"};
const TagPatterns kBase{LR"re((?i)<base\s+([^>]*)>)re", kLink.value};

// Tags beyond frames, links and images, with the attributes that hold their links (as
// alternatives of a value pattern). An iframe is followed like a frame; the others are the
// page's embedded contents.
struct EmbeddedTag
{
    const char* name;
    const char* attributes;
    bool embedded;
};

const EmbeddedTag kEmbeddedTags[] = {
    {"iframe", "src", false},      {"img", "srcset", true},  {"source", "src|srcset", true},
    {"video", "src|poster", true}, {"audio", "src", true},   {"embed", "src", true},
    {"track", "src", true},        {"object", "data", true},
};

bool IsHtmlSpace(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// URL parsing drops tabs and line breaks anywhere in a link.
bool IsDroppedInURL(wxUniChar c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

// White space at the ends dropped, tabs and line breaks inside dropped, other white space
// inside written %20, as browsers send it.
wxString WithoutSpaces(const wxString& value)
{
    std::size_t first = 0;
    std::size_t end = value.length();
    while (first < end && IsHtmlSpace(value[first]))
        ++first;
    while (end > first && IsHtmlSpace(value[end - 1]))
        --end;
    wxString out;
    for (std::size_t i = first; i < end; ++i) {
        if (IsDroppedInURL(value[i]))
            continue;
        if (IsHtmlSpace(value[i]))
            out += wxS("%20");
        else
            out += value[i];
    }
    return out;
}

// A value pattern's group without its quotes: a value in matching quotes is what lies between
// them, anything else loses the opening double and single quote it may start with.
wxString QuotesStripped(const wxString& written)
{
    wxString value = written;
    const bool quoted =
        value.length() >= 2 && (value[0] == '"' || value[0] == '\'') && value.Last() == value[0];
    if (quoted)
        return value.Mid(1, value.length() - 2);
    if (value.StartsWith(wxS("\"")))
        value.erase(0, 1);
    if (value.StartsWith(wxS("'")))
        value.erase(0, 1);
    return value;
}

// The link a value pattern's group stands for: without its quotes, character references
// decoded and white space dropped or escaped.
wxString LinkOfValue(const wxString& written)
{
    return WithoutSpaces(DecodeCharRefs(QuotesStripped(written)));
}

// The links of one kind in the page, as written.
wxArrayString LinksOf(const TagPatterns& patterns, std::string_view text)
{
    wxArrayString values;
    OnigRegGetNestedMatch_allUtf8(patterns.tag, 1, patterns.value, 1, text, &values);
    for (wxString& value : values)
        value = LinkOfValue(value);
    return values;
}

int AppendValues(const TagPatterns& patterns, const wxString& baseURL, std::string_view text,
                 wxArrayString* list)
{
    const wxArrayString links = LinksOf(patterns, text);
    for (const wxString& link : links)
        list->Add(PathUtil::GetAbsolutePath(baseURL, link));
    return static_cast<int>(links.size());
}

bool ContainsBaseTag(std::string_view text)
{
    static const char kTag[] = "<base";
    const auto found =
        std::search(text.begin(), text.end(), kTag, kTag + sizeof kTag - 1, [](char c, char lower) {
            return std::tolower(static_cast<unsigned char>(c)) == lower;
        });
    return found != text.end();
}

// What the page's links are resolved against: the href of its first <base> that has one,
// resolved against the page's URL, else the page's URL.
wxString BaseURLOf(const wxString& pageURL, std::string_view text)
{
    if (!ContainsBaseTag(text)) // most pages have none: spare them a search of the patterns
        return pageURL;
    const wxArrayString bases = LinksOf(kBase, text);
    if (bases.empty())
        return pageURL;
    const wxString base = PathUtil::GetAbsolutePath(pageURL, bases[0]);
    return base.empty() ? pageURL : base;
}

// The whole file, or false when it cannot be opened or read.
bool ReadFile(const wxString& path, std::string* bytes)
{
    std::FILE* file = std::fopen(NativePathOf(path).c_str(), "rb");
    if (file == nullptr)
        return false;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0)
        bytes->reserve(static_cast<size_t>(status.st_size));
    char chunk[64 * 1024];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

// The whole page as UTF-8 text, up to its first NUL: the converter writes valid UTF-8 only,
// so the text goes to the searches as it is. It reads the terminating zero too.
std::string ConvertPage(const std::string& bytes)
{
    if (bytes.empty())
        return std::string();
    std::string converted;
    {
        wxMutexLocker lock(DownContentThread::s_mutexNkf);
        SetNkfOption("-w");
        converted = NkfConvertToUtf8(bytes.c_str(), bytes.size() + 1);
    }
    converted.resize(strnlen(converted.data(), converted.size()));
    return converted;
}

// The pattern of the embedded tags that are followed: group 1 is the tag's name, group 2 its
// attribute text.
wxString EmbeddedTagPattern(bool downThumbImage)
{
    wxString names;
    for (const EmbeddedTag& tag : kEmbeddedTags) {
        if (tag.embedded && !downThumbImage)
            continue;
        if (!names.empty())
            names += '|';
        names += tag.name;
    }
    return wxS("(?i)<(") + names + wxS(")\\s+([^>]*)>");
}

const EmbeddedTag& EmbeddedTagNamed(const wxString& name)
{
    for (const EmbeddedTag& tag : kEmbeddedTags) {
        if (name.IsSameAs(tag.name, false))
            return tag;
    }
    return kEmbeddedTags[0]; // the pattern names no other
}

// Each candidate URL of a srcset value, as HTML reads it: candidates are separated by commas,
// each a URL and then descriptors ("480w", "2x") up to the next comma outside brackets.
wxArrayString SrcsetCandidates(const wxString& value)
{
    wxArrayString urls;
    const std::size_t length = value.length();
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
            urls.Add(value.Mid(start, end - start));
    }
    return urls;
}

// The links of the embedded tags that are followed, in the order of the page: every matching
// attribute of a tag in the order written, each candidate of a srcset.
wxArrayString EmbeddedLinks(std::string_view text, bool downThumbImage)
{
    const wxString page = FromUtf8(text.data(), text.size());
    const wxString tagPattern = EmbeddedTagPattern(downThumbImage);
    wxArrayString names, attributes, links;
    OnigRegGetMatch_all(tagPattern, page, 1, &names);
    OnigRegGetMatch_all(tagPattern, page, 2, &attributes);
    for (std::size_t t = 0; t < names.size(); ++t) {
        const wxString valuePattern = wxString(wxS("(?i)(")) +
                                      EmbeddedTagNamed(names[t]).attributes +
                                      wxS(")\\s*=\\s*(\"[^\"]*\"|'[^']*'|\"?'?[^\"\\s]*)");
        wxArrayString attributeNames, values;
        OnigRegGetMatch_all(valuePattern, attributes[t], 1, &attributeNames);
        OnigRegGetMatch_all(valuePattern, attributes[t], 2, &values);
        for (std::size_t v = 0; v < values.size(); ++v) {
            if (!attributeNames[v].IsSameAs(wxS("srcset"), false)) {
                links.Add(LinkOfValue(values[v]));
                continue;
            }
            for (const wxString& url : SrcsetCandidates(DecodeCharRefs(QuotesStripped(values[v]))))
                links.Add(url);
        }
    }
    return links;
}

// Frame sources, link targets and, with downThumbImage, image sources of a UTF-8 text; then
// the links of the other tags that are followed.
int AppendContentURLs(const wxString& pageURL, std::string_view text, wxArrayString* list,
                      bool downThumbImage)
{
    const wxString baseURL = BaseURLOf(pageURL, text);
    int count = AppendValues(kFrame, baseURL, text, list);
    count += AppendValues(kLink, baseURL, text, list);
    if (downThumbImage)
        count += AppendValues(kImage, baseURL, text, list);
    const wxArrayString embedded = EmbeddedLinks(text, downThumbImage);
    for (const wxString& link : embedded)
        list->Add(PathUtil::GetAbsolutePath(baseURL, link));
    return count + static_cast<int>(embedded.size());
}

// The file's bytes, or nothing after the user was told that it cannot be read.
bool ReadPageFile(const wxString& path, std::string* bytes)
{
    if (ReadFile(path, bytes))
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
    const std::string text = ConvertPage(bytes);
    return FromUtf8(text.data(), text.size());
}

int LinkExtractor::GetFrameSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kFrame, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetAHrefArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kLink, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetImageSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kImage, pageURL, OnigRegUtf8(text), list);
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
    return AppendContentURLs(pageURL, ConvertPage(bytes), list, downThumbImage);
}
