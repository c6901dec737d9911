#include "converter/fsname.h"

#include <wx/strconv.h>

namespace {

const wxMBConvUTF8& NameConv()
{
    static const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

} // namespace

std::string FsName(const wxString& path)
{
    const wxScopedCharBuffer bytes = path.mb_str(NameConv());
    return std::string(bytes.data(), bytes.length());
}

wxString FromFsName(const char* name)
{
    return wxString(name, NameConv());
}
