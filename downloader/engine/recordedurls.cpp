#include "downloader/engine/recordedurls.h"

#include <functional>

namespace {

// FNV-1a: independent of the standard library's hash, which gives the other half.
std::uint64_t Fnv1a(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

RecordedUrls::Digest RecordedUrls::DigestOf(std::string_view url)
{
    return {std::hash<std::string_view>{}(url), Fnv1a(url)};
}

bool RecordedUrls::Contains(std::string_view url) const
{
    return m_digests.count(DigestOf(url)) > 0;
}

void RecordedUrls::Add(std::string_view url)
{
    if (m_digests.size() < kCapacity)
        m_digests.insert(DigestOf(url));
}
