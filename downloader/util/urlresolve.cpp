#include "downloader/util/pathutil.h"

#include "downloader/util/urlscheme.h"

// A small resolver of links as pages write them, not a full RFC 3986 one: absolute http and
// https links, links of another scheme (kept as written), scheme-relative "//host/x",
// fragment-only, root-relative, "./" and leading "../" chains; anything else is relative to the
// page's folder.

namespace {

// The page's folder, ending in "/". The query is dropped first; the last segment is dropped
// when the text before the last slash holds a full stop (so a bare host keeps its name).
wxString BaseFolder(const wxString& base)
{
    const wxString cut = base.BeforeFirst('?');
    const int lastSlash = cut.Find('/', true);
    const wxString before = lastSlash == wxNOT_FOUND ? wxString() : cut.Left(lastSlash);
    if (before.Find('.') == wxNOT_FOUND)
        return cut + wxS("/");
    return before + wxS("/");
}

// The folder up to, not including, its third slash: "http://site.test".
wxString SiteRoot(const wxString& folder)
{
    size_t slashes = 0;
    for (size_t i = 0; i < folder.length(); ++i) {
        if (folder[i] == '/' && ++slashes == 3)
            return folder.Left(i);
    }
    return folder.Left(folder.length() - 1);
}

// Leading "../" steps climb from the folder, never above the site root.
wxString ResolveParentSteps(const wxString& folder, wxString link)
{
    const wxString root = SiteRoot(folder);
    wxString current = folder.Left(folder.length() - 1);
    while (link.StartsWith(wxS("../"))) {
        link = link.AfterFirst('/');
        if (current.length() > root.length())
            current = current.BeforeLast('/');
    }
    return current + wxS("/") + link;
}

} // namespace

wxString PathUtil::GetAbsolutePath(const wxString& base, const wxString& link)
{
    if (link.empty() || !(base.StartsWith(wxS("http://")) || base.StartsWith(wxS("https://"))))
        return wxString();
    if (IsAbsoluteLink(link) || NamesOtherScheme(link))
        return link;
    if (link.StartsWith(wxS("//")) && link.length() > 2)
        return base.BeforeFirst(':') + wxS(':') + link;
    if (link.StartsWith(wxS("#")))
        return wxString();

    const wxString folder = BaseFolder(base);
    if (link.StartsWith(wxS("/")))
        return SiteRoot(folder) + link;
    if (!link.StartsWith(wxS(".")))
        return folder + link;
    if (link.StartsWith(wxS("./")))
        return folder + link.AfterFirst('/');
    return ResolveParentSteps(folder, link);
}

wxString PathUtil::PathCombine(const wxString& first, const wxString& second)
{
    if (first.EndsWith(wxS("/")))
        return first + second;
    return first + wxS("/") + second;
}
