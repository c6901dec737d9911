#include "downloader/engine/linkextractor.h"

#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/nkf.h"
#include "downloader/engine/onigregex.h"
#include "downloader/engine/usernotifier.h"
#include "downloader/util/pathutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>
#include <wx/intl.h>

namespace {

// A tag pattern whose group 1 is the tag's attribute text, and a value pattern whose group 1
// is the wanted attribute's value.
struct TagPatterns
{
    const wchar_t* tag;
    const wchar_t* value;
};

// The frame value pattern allows no space around "="; the other two allow any.
const TagPatterns kFrame{LR"re((?i)<frame\s+([^>]*)>)re", LR"re((?i)src="?'?([^"\s]*)"?'?)re"};
const TagPatterns kLink{LR"re((?i)<\s*a\s+([^>]*)>)re", LR"re((?i)href\s*=\s*"?'?([^"\s]*)"?'?)re"};
const TagPatterns kImage{LR"re((?i)<img\s+([^>]*)>)re", LR"re((?i)src\s*=\s*"?'?([^"\s]*)"?'?)re"};

int AppendValues(const TagPatterns& patterns, const wxString& pageURL, const wxString& text,
                 wxArrayString* list)
{
    wxArrayString values;
    const int appended =
        OnigRegGetNestedMatch_all(patterns.tag, 1, patterns.value, 1, text, &values);
    for (const wxString& value : values)
        list->Add(PathUtil::GetAbsolutePath(pageURL, value));
    return appended;
}

// The whole file, or false when it cannot be opened or read.
bool ReadFile(const wxString& path, std::vector<char>* bytes)
{
    std::FILE* file = std::fopen(path.fn_str(), "rb");
    if (file == nullptr)
        return false;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0)
        bytes->reserve(static_cast<size_t>(status.st_size));
    char chunk[64 * 1024];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

// The page's bytes as UTF-8 text. The converter reads the terminating zero too, and gets
// twice the input as room.
wxString ConvertPage(std::vector<char>* bytes)
{
    const unsigned long length = bytes->size();
    bytes->push_back('\0');
    std::vector<char> converted(2 * length, '\0');
    unsigned long written = 0;
    {
        wxMutexLocker lock(DownContentThread::s_mutexNkf);
        SetNkfOption("-w");
        NkfConvertSafe(converted.data(), converted.size(), &written, bytes->data(), length + 1);
    }
    const char* text = converted.data();
    const size_t size = std::min<size_t>(written, converted.size());
    return wxString::FromUTF8(text, strnlen(text, size));
}

} // namespace

wxString LinkExtractor::GetTextFromFile(const wxString& path)
{
    std::vector<char> bytes;
    if (!ReadFile(path, &bytes)) {
        NotifyUserError(_("File Open Error!"), _("Error"));
        return wxString();
    }
    if (bytes.empty())
        return wxString();
    return ConvertPage(&bytes);
}

int LinkExtractor::GetFrameSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kFrame, pageURL, text, list);
}

int LinkExtractor::GetAHrefArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kLink, pageURL, text, list);
}

int LinkExtractor::GetImageSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kImage, pageURL, text, list);
}

int LinkExtractor::GetContentURLsFromSrcFile(wxString pageURL, wxString file, wxArrayString* list,
                                             bool downThumbImage)
{
    const wxString text = GetTextFromFile(file);
    list->Empty();
    int count = GetFrameSrcArray(pageURL, text, list);
    count += GetAHrefArray(pageURL, text, list);
    if (downThumbImage)
        count += GetImageSrcArray(pageURL, text, list);
    return count;
}
