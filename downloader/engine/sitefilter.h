#pragma once

#include <optional>
#include <wx/arrstr.h>
#include <wx/string.h>

struct downloadThreadParam;

// What a crawl may follow (site rule) and what it keeps (extension and size rules). Built
// once per page worker from the job, whose values it copies; never changed afterwards, so any
// thread may read it.
class SiteFilter
{
public:
    // The extension list always; the permit and prohibit lists only when their flag is set.
    explicit SiteFilter(const downloadThreadParam& job);

    // Refills the extension list from comma-separated text: lower case, trimmed, no empties.
    void LoadExt(const wxString& text);
    // Refills *list with the lines of text: lower case, trimmed, no empties.
    static void LoadSiteString(wxArrayString* list, const wxString& text);

    // True when an entry is the URL's host part or a dot-separated ending of it
    // ("site.test" matches "a.b.site.test", not "mysite.test"). Exact and case-sensitive; the
    // host part keeps its port. It follows "http://" or "https://".
    static bool CheckSiteFilter(const wxArrayString* list, wxString url);
    // True when both URLs have the same host part.
    static bool SameSiteURL(const wxString& first, const wxString& second);

    // The site rule: permit list, then prohibit list, then the same-site rule.
    bool CheckPermitSite(wxString url) const;
    // The rule for a link or a redirect's target, which may still turn out to be a page: the
    // site rule, or another host's URL asked for its content (see MayAskOtherHost) whose path
    // ends in a listed extension.
    bool CheckPermitContent(const wxString& url) const;
    // Whether a URL that fails the site rule may yet be asked, for a content only: with the
    // job's anyHostContents, when the prohibit list does not name it.
    bool MayAskOtherHost(const wxString& url) const;
    // The size rule for a declared length (-1: none declared). A length equal to a bound
    // passes.
    bool CheckFileSize(double length) const;

    // For PathUtil::CheckExt.
    const wxArrayString* ExtList() const { return &m_extList; }

private:
    bool HasTopHost(const wxString& url) const;
    bool Prohibited(const wxString& url) const;

    wxArrayString m_extList;
    std::optional<wxArrayString> m_permitList;   // built only with sitePermit
    std::optional<wxArrayString> m_prohibitList; // built only with siteProhibit
    wxString m_topHost;                          // the top page's host part, for the same-site rule
    bool m_skipAnotherSite;
    bool m_anyHostContents;
    bool m_fileSizeLower;
    bool m_fileSizeUpper;
    int m_lowerSize;
    int m_upperSize;
};
