#include "downloader/engine/linkextractor.h"

#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/nkf.h"
#include "downloader/engine/onigregex.h"
#include "downloader/engine/usernotifier.h"
#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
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

int AppendValues(const TagPatterns& patterns, const wxString& pageURL, std::string_view text,
                 wxArrayString* list)
{
    wxArrayString values;
    const int appended =
        OnigRegGetNestedMatch_allUtf8(patterns.tag, 1, patterns.value, 1, text, &values);
    for (const wxString& value : values)
        list->Add(PathUtil::GetAbsolutePath(pageURL, value));
    return appended;
}

// The whole file, or false when it cannot be opened or read.
bool ReadFile(const wxString& path, std::string* bytes)
{
    std::FILE* file = std::fopen(NativePathOf(path).c_str(), "rb");
    if (file == nullptr)
        return false;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0)
        bytes->reserve(static_cast<size_t>(status.st_size));
    char chunk[64 * 1024];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

// The whole page as UTF-8 text, up to its first NUL: the converter writes valid UTF-8 only,
// so the text goes to the searches as it is. It reads the terminating zero too.
std::string ConvertPage(const std::string& bytes)
{
    if (bytes.empty())
        return std::string();
    std::string converted;
    {
        wxMutexLocker lock(DownContentThread::s_mutexNkf);
        SetNkfOption("-w");
        converted = NkfConvertToUtf8(bytes.c_str(), bytes.size() + 1);
    }
    converted.resize(strnlen(converted.data(), converted.size()));
    return converted;
}

// Frame sources, link targets and, with downThumbImage, image sources of a UTF-8 text.
int AppendContentURLs(const wxString& pageURL, std::string_view text, wxArrayString* list,
                      bool downThumbImage)
{
    int count = AppendValues(kFrame, pageURL, text, list);
    count += AppendValues(kLink, pageURL, text, list);
    if (downThumbImage)
        count += AppendValues(kImage, pageURL, text, list);
    return count;
}

// The file's bytes, or nothing after the user was told that it cannot be read.
bool ReadPageFile(const wxString& path, std::string* bytes)
{
    if (ReadFile(path, bytes))
        return true;
    bytes->clear();
    NotifyUserError(_("File Open Error!"), _("Error"));
    return false;
}

} // namespace

wxString LinkExtractor::GetTextFromFile(const wxString& path)
{
    std::string bytes;
    if (!ReadPageFile(path, &bytes))
        return wxString();
    const std::string text = ConvertPage(bytes);
    return FromUtf8(text.data(), text.size());
}

int LinkExtractor::GetFrameSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kFrame, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetAHrefArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kLink, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetImageSrcArray(wxString pageURL, wxString text, wxArrayString* list)
{
    return AppendValues(kImage, pageURL, OnigRegUtf8(text), list);
}

int LinkExtractor::GetContentURLsFromSrcFile(wxString pageURL, wxString file, wxArrayString* list,
                                             bool downThumbImage)
{
    std::string bytes;
    ReadPageFile(file, &bytes);
    return GetContentURLsFromSrcBytes(pageURL, bytes, list, downThumbImage);
}

int LinkExtractor::GetContentURLsFromSrcBytes(const wxString& pageURL, const std::string& bytes,
                                              wxArrayString* list, bool downThumbImage)
{
    list->Empty();
    return AppendContentURLs(pageURL, ConvertPage(bytes), list, downThumbImage);
}
