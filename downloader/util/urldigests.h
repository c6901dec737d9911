#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A set of URLs kept as their 128-bit XXH3 digests in one open-addressed table: about 32 bytes
// a URL whatever its length, and no allocation per URL. Two URLs of one crawl sharing a digest
// is as likely as two random 128-bit numbers being equal, so the set answers as one of the
// strings would. Not locked: its owner's lock guards it.
class UrlDigests
{
public:
    // True when the URL was not in the set (it is now).
    bool Insert(std::string_view url);

private:
    struct Digest
    {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        bool Empty() const { return low == 0 && high == 0; }
        bool operator==(const Digest& other) const
        {
            return low == other.low && high == other.high;
        }
    };

    static Digest DigestOf(std::string_view url);
    // The slot holding the digest, or the empty slot where it belongs.
    std::size_t SlotOf(const Digest& digest) const;
    void Grow();

    std::vector<Digest> m_slots; // a power of two long; an all-zero digest marks a free slot
    std::size_t m_size = 0;
};
