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

// False for "", "." and "..": on disk they name no folder of their own.
bool NamesSomething(const wxString& component)
{
    return !component.empty() && component != "." && component != "..";
}

} // namespace

wxString ConvertFolderPath(const wxString& root, int depth, const wxString& path)
{
    const wxString tail = path.Mid(root.length() + 1);
    std::vector<wxString> folders;
    wxString name;
    for (size_t pos = 0; pos < tail.length();) {
        const size_t mark = LevelMarkLength(tail, pos);
        if (mark == 0) {
            name += tail[pos];
            ++pos;
            continue;
        }
        if (depth < 0 || folders.size() < static_cast<size_t>(depth)) {
            if (NamesSomething(name))
                folders.push_back(name);
            name.clear();
        } else {
            name += "%5c";
        }
        pos += mark;
    }
    if (!NamesSomething(name))
        name.clear(); // the path then ends in a separator: it names no file

    wxString converted = root + '/';
    for (const wxString& folder : folders)
        converted += folder + '/';
    return converted + name;
}
