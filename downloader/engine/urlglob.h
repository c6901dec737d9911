#pragma once

// Expansion of a start-URL pattern with sets "{a,b}" and ranges "[1-10]", "[01-10:2]", "[a-z]"
// into the URLs it stands for, rightmost set or range turning fastest. Narrow strings.
//
// Promises: a refused pattern says why and where; an accepted one yields exactly the count it
// reported (at most kGlobMaxUrls), each URL whole, and never reads past the pattern's end.

#include <cstddef>
#include <string>

struct GlobState;

// Most URLs one pattern may stand for; a larger pattern is malformed.
constexpr int kGlobMaxUrls = 1000000;

// Why glob_url refused a pattern: what is wrong ("unmatched brace"), and the 1-based column of
// the pattern's byte where it is.
struct GlobError
{
    std::string message;
    std::size_t column = 0;
};

// 0: read, *glob holds a new state, *count the number of URLs. 3: malformed or too large,
// *glob null, *count 1, and *error (when given) says why and where. 27: out of memory, *glob null.
int glob_url(GlobState** glob, const char* pattern, int* count, GlobError* error = nullptr);
// The next URL, malloc'd (the caller free()s it); null when all have been handed out.
char* glob_next_url(GlobState* glob);
void glob_cleanup(GlobState* glob);
