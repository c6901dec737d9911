#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a sitemap (sitemaps.org 0.9, with Google's image extension) lists: the pages of a
// <urlset> and the pictures of their <image:image> entries, or the sitemaps of a
// <sitemapindex>. Pure: no I/O, no network; any thread may call it at any time.
struct Sitemap
{
    enum class Kind { UrlSet, Index, NotASitemap };

    Kind kind = Kind::NotASitemap;     // what the root element says
    std::vector<std::string> pages;    // <urlset><url><loc>
    std::vector<std::string> pictures; // <url><image:image><image:loc>
    std::vector<std::string> sitemaps; // <sitemapindex><sitemap><loc>
    bool cut = false;                  // a bound was reached; what came before is kept
    // Why reading stopped before the end, for the user; empty when it did not. With a root
    // that said UrlSet or Index the locations read before the fault are kept.
    std::string error;
};

// The protocol's bounds on one sitemap.
struct SitemapBounds
{
    std::size_t locations = 50000;   // pages, or sitemaps of an index; pictures are not counted
    std::size_t xmlBytes = 52428800; // of XML, after any inflating
};

// Reads the bytes of a sitemap as fetched. Bytes that start as gzip does (1f 8b), whatever
// their name or type said, are inflated first, as a stream: a gzip bomb never inflates past
// the bound. Elements are matched by namespace and local name; sitemap elements may also come
// without a namespace. Location text is trimmed, empty ones are left out. A document type
// declaration is read but no entity it declares is ever expanded and nothing is loaded.
// Reading what lies past a bound stops it: the locations before are kept and `cut` is set.
// libxml2 converts XML in another encoding than UTF-8 a piece (64 KiB) at a time, so a byte
// that such an encoding cannot convert ends reading at the start of its piece.
Sitemap ReadSitemap(std::string_view bytes, const SitemapBounds& bounds = SitemapBounds());
