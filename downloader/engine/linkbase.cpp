#include "downloader/engine/linkbase.h"

#include "downloader/util/textcase.h"
#include "downloader/util/textconv.h"
#include "downloader/util/urlscheme.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// URL parsing drops tabs and line breaks anywhere in a link.
bool IsDroppedInURL(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

// The page's folder, ending in "/": the query dropped, then the last segment when the text
// before the last slash holds a full stop (so a bare host keeps its name).
std::string BaseFolder(std::string_view base)
{
    const std::string_view cut = base.substr(0, base.find('?'));
    const std::size_t lastSlash = cut.rfind('/');
    const std::string_view before =
        lastSlash == std::string_view::npos ? std::string_view() : cut.substr(0, lastSlash);
    std::string folder(before.find('.') == std::string_view::npos ? cut : before);
    folder += '/';
    return folder;
}

// The length of the folder up to, not including, its third slash: "http://site.test".
std::size_t SiteRootLength(std::string_view folder)
{
    std::size_t slashes = 0;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (folder[i] == '/' && ++slashes == 3)
            return i;
    }
    return folder.size() - 1;
}

} // namespace

void TrimLinkSpaces(std::string_view written, std::string* out)
{
    while (!written.empty() && IsHtmlSpace(written.front()))
        written.remove_prefix(1);
    while (!written.empty() && IsHtmlSpace(written.back()))
        written.remove_suffix(1);
    out->clear();
    for (const char c : written) {
        if (IsDroppedInURL(c))
            continue;
        if (IsHtmlSpace(c))
            out->append("%20");
        else
            *out += c;
    }
}

LinkBase::LinkBase(const wxString& base)
    : m_valid(base.length() > 6 && base.StartsWith(wxS("http")))
{
    if (!m_valid)
        return;
    const std::string utf8 = Utf8Of(base);
    m_scheme = utf8.substr(0, utf8.find(':'));
    m_folder = BaseFolder(utf8);
    m_rootLength = SiteRootLength(m_folder);
}

void LinkBase::Resolve(std::string_view link, std::string* out) const
{
    if (link.empty() || !m_valid)
        return;
    if (IsAbsoluteLink(link) || NamesOtherScheme(link)) {
        out->append(link);
    } else if (link.size() > 2 && StartsWith(link, "//")) {
        out->append(m_scheme).append(1, ':').append(link);
    } else if (StartsWith(link, "#")) {
        return;
    } else if (StartsWith(link, "/")) {
        out->append(m_folder, 0, m_rootLength).append(link);
    } else if (!StartsWith(link, ".")) {
        out->append(m_folder).append(link);
    } else if (StartsWith(link, "./")) {
        out->append(m_folder).append(link.substr(link.find('/') + 1));
    } else {
        ClimbParentSteps(link, out);
    }
}

// Leading "../" steps climb from the folder, never above the site root.
void LinkBase::ClimbParentSteps(std::string_view link, std::string* out) const
{
    std::size_t current = m_folder.size() - 1;
    while (StartsWith(link, "../")) {
        link.remove_prefix(3);
        if (current > m_rootLength) {
            const std::size_t slash = std::string_view(m_folder).substr(0, current).rfind('/');
            current = slash == std::string_view::npos ? 0 : slash;
        }
    }
    out->append(m_folder, 0, current).append(1, '/').append(link);
}
