#pragma once

// jemalloc's settings for a crawling program; its main file includes this header once. One
// arena serves the crawl's threads, and freed pages wait 300 ms before they go back to the
// system: the next page's buffers take them again instead of faulting fresh zeroed pages in,
// and no madvise call flushes every core's TLB per page; keeping them longer raises the peak
// for little gain. The threads' own caches keep only blocks up to 1 KiB, which gives back
// most of what those kept pages add on sites of small pages (bench/site/RESULTS.md has the
// figures). Builds without jemalloc (the sanitizer ones) define nothing here.
#ifdef TARVINE_JEMALLOC
extern "C" {
const char* malloc_conf = "narenas:1,tcache_max:1024,dirty_decay_ms:300,muzzy_decay_ms:0";
}
#endif
