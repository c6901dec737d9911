#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

// Replaces *out with a link as a page writes it, as browsers send it: white space at the ends
// dropped, tabs and line breaks inside dropped, other white space inside written %20.
void TrimLinkSpaces(std::string_view written, std::string* out);

// A page's base URL, taken apart once, that resolves the page's links in UTF-8 exactly as
// PathUtil::GetAbsolutePath resolves them against it. Any thread: each page its own.
class LinkBase
{
public:
    explicit LinkBase(const wxString& base);

    // Appends the link resolved to *out; nothing when it resolves to nothing.
    void Resolve(std::string_view link, std::string* out) const;

private:
    void ClimbParentSteps(std::string_view link, std::string* out) const;

    bool m_valid;
    std::string m_scheme;     // "http"
    std::string m_folder;     // "http://site.test/dir/"
    std::size_t m_rootLength; // of "http://site.test" in m_folder
};
