#include "downloader/util/urldigests.h"

#include <xxhash.h>

namespace {
constexpr std::size_t kFirstSlots = 1024;
} // namespace

UrlDigests::Digest UrlDigests::DigestOf(std::string_view url)
{
    const XXH128_hash_t hash = XXH3_128bits(url.data(), url.size());
    Digest digest{hash.low64, hash.high64};
    if (digest.Empty())
        digest.low = 1; // zero marks a free slot; one digest in 2^128 moves over
    return digest;
}

std::size_t UrlDigests::SlotOf(const Digest& digest) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = static_cast<std::size_t>(digest.low) & mask;
    while (!m_slots[slot].Empty() && !(m_slots[slot] == digest))
        slot = (slot + 1) & mask;
    return slot;
}

bool UrlDigests::Insert(std::string_view url)
{
    // At most three quarters full: probes stay within a cache line or two.
    if (4 * (m_size + 1) > 3 * m_slots.size())
        Grow();
    const Digest digest = DigestOf(url);
    Digest& slot = m_slots[SlotOf(digest)];
    if (!slot.Empty())
        return false;
    slot = digest;
    ++m_size;
    return true;
}

void UrlDigests::Grow()
{
    std::vector<Digest> old(m_slots.empty() ? kFirstSlots : 2 * m_slots.size());
    old.swap(m_slots);
    for (const Digest& digest : old) {
        if (!digest.Empty())
            m_slots[SlotOf(digest)] = digest;
    }
}
