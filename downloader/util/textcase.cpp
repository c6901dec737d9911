#include "downloader/util/textcase.h"

bool StartsWithNoCase(const wxString& text, const wchar_t* lowerPrefix)
{
    wxString::const_iterator it = text.begin();
    for (; *lowerPrefix != L'\0'; ++lowerPrefix, ++it) {
        if (it == text.end())
            return false;
        const wxUniChar::value_type c = (*it).GetValue();
        const auto lower = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        if (lower != static_cast<wxUniChar::value_type>(*lowerPrefix))
            return false;
    }
    return true;
}
