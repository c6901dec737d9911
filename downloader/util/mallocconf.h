#pragma once

// jemalloc's settings for a crawling program; its main file includes this header once. Two
// arenas serve the crawl's threads, and freed pages go back to the system at once: a crawl then
// peaks at about the memory it needs with the C library's allocator, while allocating faster.
// Builds without jemalloc (the sanitizer ones) define nothing here.
#ifdef TARVINE_JEMALLOC
extern "C" {
const char* malloc_conf = "narenas:2,dirty_decay_ms:0,muzzy_decay_ms:0";
}
#endif
