// Start-URL pattern expansion. Promises: a pattern is malformed or stands for 1 to kGlobMaxUrls
// URLs, handed out exactly that many times; no URL is longer than its pattern; a pattern without
// sets or escapes whose ranges all have a fixed width (letters, or numbers padded at least to the
// width of their last value) gives URLs that are all different; the same pattern, the same URLs.

#include "downloader/engine/urlglob.h"
#include "fuzz/fuzzsupport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace {

// A larger expansion is checked on its first URLs only.
constexpr int kUrlsChecked = 2000;

struct Expansion
{
    int status = 0;
    int count = 0;
    std::vector<std::string> urls; // the first min(count, kUrlsChecked)
    bool operator==(const Expansion& other) const
    {
        return status == other.status && count == other.count && urls == other.urls;
    }
};

Expansion Expand(const char* pattern)
{
    Expansion result;
    GlobState* glob = nullptr;
    result.status = glob_url(&glob, pattern, &result.count);
    FUZZ_CHECK(result.status == 0 || result.status == 3 || result.status == 27);
    if (result.status != 0) {
        FUZZ_CHECK(glob == nullptr);
        return result;
    }
    FUZZ_CHECK(result.count >= 1 && result.count <= kGlobMaxUrls);
    const int wanted = std::min(result.count, kUrlsChecked);
    while (static_cast<int>(result.urls.size()) < wanted) {
        char* url = glob_next_url(glob);
        FUZZ_CHECK(url != nullptr);
        result.urls.emplace_back(url);
        std::free(url);
    }
    if (result.count <= kUrlsChecked)
        FUZZ_CHECK(glob_next_url(glob) == nullptr);
    glob_cleanup(glob);
    return result;
}

std::size_t DigitsAt(std::string_view text, std::size_t pos)
{
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end - pos;
}

// Whether the bracket at `pos` opens a range whose values are all written with one width: letters,
// or numbers whose first is zero-padded to at least the digits of the last.
bool IsFixedWidthRange(std::string_view pattern, std::size_t pos)
{
    const std::string_view range = pattern.substr(pos + 1);
    if (range.size() >= 3 && std::isalpha(static_cast<unsigned char>(range[0])) && range[1] == '-')
        return true;
    const std::size_t width = DigitsAt(range, 0);
    if (width == 0 || range[0] != '0' || width >= range.size() || range[width] != '-')
        return false;
    std::size_t last = width + 1;
    const std::size_t lastDigits = DigitsAt(range, last);
    if (lastDigits == 0)
        return false;
    std::size_t significant = lastDigits;
    for (; significant > 1 && range[last] == '0'; --significant)
        ++last;
    return significant <= width;
}

bool ExpandsToDistinctUrls(std::string_view pattern)
{
    if (pattern.find_first_of("{\\") != std::string_view::npos)
        return false;
    for (std::size_t pos = pattern.find('['); pos != std::string_view::npos;
         pos = pattern.find('[', pos + 1))
        if (!IsFixedWidthRange(pattern, pos))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The pattern in a block of its own exact size: a read past its end is a finding.
    const std::size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<char[]> pattern(new char[length + 1]);
    std::memcpy(pattern.get(), data, length);
    pattern[length] = '\0';

    const Expansion expansion = Expand(pattern.get());
    for (const std::string& url : expansion.urls)
        FUZZ_CHECK(url.size() <= length);
    if (ExpandsToDistinctUrls(std::string_view(pattern.get(), length))) {
        const std::set<std::string> distinct(expansion.urls.begin(), expansion.urls.end());
        FUZZ_CHECK(distinct.size() == expansion.urls.size());
    }
    FUZZ_CHECK(Expand(pattern.get()) == expansion);
    return 0;
}
