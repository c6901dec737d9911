#include "downloader/util/pathutil.h"

#include <string>
#include <string_view>

namespace {

// Characters a file name cannot hold (NUL would end it where the file system reads it, maybe
// right after a ".."), or that would be ambiguous in one, written as "%XX". "/" is escaped only
// beyond the hierarchical number, so it is handled apart.
bool NeedsEscape(wchar_t c)
{
    static const std::wstring escaped = L" !\"#$%&'()*+,:;<=>?@[\\]^`{|}";
    return c == L'\0' || (c < 0x80 && escaped.find(c) != std::wstring::npos);
}

void AppendEscape(std::wstring& out, wchar_t c)
{
    static const wchar_t hex[] = L"0123456789ABCDEF";
    out += L'%';
    out += hex[(c >> 4) & 0xF];
    out += hex[c & 0xF];
}

// The URL after "http://" or "https://"; false for any other scheme.
bool StripScheme(const wxString& url, std::wstring* rest)
{
    for (const wxString scheme : {"http://", "https://"}) {
        if (url.Left(scheme.length()).Lower() == scheme) {
            *rest = url.Mid(scheme.length()).ToStdWstring();
            return true;
        }
    }
    return false;
}

// Drops every "." and ".." component with one of its separators, so that the path never leaves
// the save directory. Empty components (from "//") stay.
std::wstring DropDotComponents(const std::wstring& path)
{
    std::wstring result;
    result.reserve(path.size());
    bool any = false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find(L'/', start);
        const size_t end = slash == std::wstring::npos ? path.size() : slash;
        const std::wstring_view component(path.data() + start, end - start);
        if (component != L"." && component != L"..") {
            if (any)
                result += L'/';
            result += component;
            any = true;
        }
        if (slash == std::wstring::npos)
            return result;
        start = slash + 1;
    }
}

} // namespace

wxString PathUtil::URL2Path(const wxString& url, int hierarchicalNum)
{
    std::wstring rest;
    if (!StripScheme(url, &rest))
        return wxString();

    std::wstring path;
    path.reserve(rest.size() + rest.size() / 2);
    int levels = hierarchicalNum; // negative: no limit
    for (const wchar_t c : rest) {
        if (c == L'/') {
            if (levels == 0) {
                path += L"%2F";
                continue;
            }
            path += L'/';
            if (levels > 0)
                --levels;
        } else if (NeedsEscape(c)) {
            AppendEscape(path, c);
        } else {
            path += c;
        }
    }
    return wxString(DropDotComponents(path));
}
