// URL to path mapping (PathUtil::URL2Path). Input: one byte for the levels that become folders
// (-1 to 6), then the URL. Promises: a path only for http and https URLs; no "." or ".."
// component reaches the file system (a name is read up to its first NUL); no more folders than
// the levels allow; valid text; the same input, the same path.

#include "downloader/util/pathutil.h"
#include "downloader/util/textcase.h"
#include "fuzz/fuzzsupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int levels = data[0] % 8 - 1;
    const wxString url = TextOf(BytesOf(data + 1, size - 1));

    const wxString path = PathUtil::URL2Path(url, levels);
    FUZZ_CHECK(PathUtil::URL2Path(url, levels) == path);
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        FUZZ_CHECK(path.empty());
    FUZZ_CHECK(IsValidText(path));

    const wxScopedCharBuffer utf8 = path.utf8_str();
    const std::string_view bytes(utf8.data(), utf8.length());
    for (const std::string& component : PathComponents(bytes))
        FUZZ_CHECK(component != "." && component != "..");
    if (levels >= 0)
        FUZZ_CHECK(std::count(bytes.begin(), bytes.end(), '/') <= levels);
    return 0;
}
