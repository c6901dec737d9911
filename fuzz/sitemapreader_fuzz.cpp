// Sitemap reading (ReadSitemap). Input: the bytes of a sitemap as fetched, gzip or not.
// Promises: the same bytes, the same sitemap; never more locations than the bound, nor any
// read past the bytes bound (with small bounds too); the kind agrees with the entries and a
// sitemap that is none says why; every location is trimmed and not empty; a read bounded
// halfway keeps a beginning of the whole read's entries, or, when the whole read ended on a
// fault, entries that agree with it as far as both go (a byte that a declared encoding cannot
// convert ends reading at the start of the piece that holds it).

#include "downloader/engine/sitemapreader.h"
#include "fuzz/fuzzsupport.h"

#include <algorithm>

namespace {

bool SameSitemap(const Sitemap& a, const Sitemap& b)
{
    return a.kind == b.kind && a.pages == b.pages && a.pictures == b.pictures &&
           a.sitemaps == b.sitemaps && a.cut == b.cut && a.error == b.error;
}

bool IsTrimmedLocation(const std::string& location)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return !location.empty() && !blank(location.front()) && !blank(location.back());
}

bool AllTrimmed(const std::vector<std::string>& locations)
{
    return std::all_of(locations.begin(), locations.end(), IsTrimmedLocation);
}

bool BeginsWith(const std::vector<std::string>& whole, const std::vector<std::string>& part)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

bool Agree(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return BeginsWith(a, b) || BeginsWith(b, a);
}

// The bounded read's entries against the whole read's.
bool KeepsABeginning(const Sitemap& whole, const Sitemap& bounded)
{
    if (whole.error.empty())
        return BeginsWith(whole.pages, bounded.pages) &&
               BeginsWith(whole.pictures, bounded.pictures) &&
               BeginsWith(whole.sitemaps, bounded.sitemaps);
    return Agree(whole.pages, bounded.pages) && Agree(whole.pictures, bounded.pictures) &&
           Agree(whole.sitemaps, bounded.sitemaps);
}

void CheckAlone(const Sitemap& read, const SitemapBounds& bounds)
{
    FUZZ_CHECK(read.pages.size() <= bounds.locations);
    FUZZ_CHECK(read.sitemaps.size() <= bounds.locations);
    FUZZ_CHECK(AllTrimmed(read.pages) && AllTrimmed(read.pictures) && AllTrimmed(read.sitemaps));
    switch (read.kind) {
    case Sitemap::Kind::UrlSet:
        FUZZ_CHECK(read.sitemaps.empty());
        break;
    case Sitemap::Kind::Index:
        FUZZ_CHECK(read.pages.empty() && read.pictures.empty());
        break;
    case Sitemap::Kind::NotASitemap:
        FUZZ_CHECK(read.pages.empty() && read.pictures.empty() && read.sitemaps.empty());
        FUZZ_CHECK(!read.error.empty());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = BytesOf(data, size);
    const Sitemap whole = ReadSitemap(bytes);
    FUZZ_CHECK(SameSitemap(ReadSitemap(bytes), whole));
    CheckAlone(whole, SitemapBounds());

    const SitemapBounds small{3, size / 2};
    const Sitemap bounded = ReadSitemap(bytes, small);
    CheckAlone(bounded, small);
    FUZZ_CHECK(KeepsABeginning(whole, bounded));
    return 0;
}
