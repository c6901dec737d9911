#include "converter/pathconversion.h"

#include <vector>

namespace {

// Length of the level mark at `pos` of `tail`: 1 for "/", 3 for "%2f" or "%5c" in any case,
// 0 for anything else.
size_t LevelMarkLength(const wxString& tail, size_t pos)
{
    if (tail[pos] == '/')
        return 1;
    if (pos + 3 > tail.length() || tail[pos] != '%')
        return 0;
    const wxUniChar digit = tail[pos + 1];
    const wxUniChar letter = tail[pos + 2];
    if (digit == '2' && (letter == 'f' || letter == 'F'))
        return 3;
    if (digit == '5' && (letter == 'c' || letter == 'C'))
        return 3;
    return 0;
}

bool IsDotComponent(const wxString& component)
{
    return component == "." || component == "..";
}

} // namespace

wxString ConvertFolderPath(const wxString& root, int depth, const wxString& path)
{
    const wxString tail = path.Mid(root.length() + 1);
    std::vector<wxString> components(1);
    int level = 0;
    for (size_t pos = 0; pos < tail.length();) {
        const size_t mark = LevelMarkLength(tail, pos);
        if (mark == 0) {
            components.back() += tail[pos];
            ++pos;
            continue;
        }
        if (depth < 0 || level < depth)
            components.emplace_back();
        else
            components.back() += "%5c";
        ++level;
        pos += mark;
    }

    wxString converted;
    bool first = true;
    for (const wxString& component : components) {
        if (IsDotComponent(component))
            continue;
        if (!first)
            converted += '/';
        converted += component;
        first = false;
    }
    return root + '/' + converted;
}
