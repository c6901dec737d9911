#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>

// The URLs a crawl has recorded outcomes for, known without asking the store: most links a
// page leaves out (fragments above all) are on many pages, and a look-up here costs a
// fraction of one in the store. Each URL is kept as its 128-bit XXH3 digest, a tenth of the
// string's memory; two URLs of one crawl sharing a digest is as likely as two random 128-bit
// numbers being equal. Holds at most kCapacity URLs: beyond that a URL is simply not known here. Not
// locked: its owner's lock guards it.
class RecordedUrls
{
public:
    static constexpr std::size_t kCapacity = 1 << 16;

    bool Contains(std::string_view url) const;
    void Add(std::string_view url);

private:
    struct Digest
    {
        std::uint64_t first;
        std::uint64_t second;
        bool operator==(const Digest& other) const
        {
            return first == other.first && second == other.second;
        }
    };
    struct DigestHash
    {
        std::size_t operator()(const Digest& digest) const { return digest.first; }
    };

    static Digest DigestOf(std::string_view url);

    std::unordered_set<Digest, DigestHash> m_digests;
};
