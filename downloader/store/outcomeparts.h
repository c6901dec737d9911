#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

// An outcome row keeps only what its parent and its path do not share with its URL: a page and
// the links on it share the site and folders at the start, a saved file's path and its URL the
// folders and name at the end. The shares are counted in bytes, so that one may end inside a
// character; the table generates the whole parent and path again when they are read.

// How many bytes `text` starts with that `url` starts with too.
inline std::size_t SharedStart(std::string_view url, std::string_view text)
{
    const std::size_t most = std::min(url.size(), text.size());
    return static_cast<std::size_t>(
        std::mismatch(url.begin(), url.begin() + most, text.begin()).first - url.begin());
}

// How many bytes `text` ends with that `url` ends with too.
inline std::size_t SharedEnd(std::string_view url, std::string_view text)
{
    const std::size_t most = std::min(url.size(), text.size());
    return static_cast<std::size_t>(
        std::mismatch(url.rbegin(), url.rbegin() + most, text.rbegin()).first - url.rbegin());
}

// Makes SharedStart and SharedEnd callable in the connection's SQL as shared_start(url, text)
// and shared_end(url, text), NULL counting as empty: what splits rows spelt out in full. False
// when SQLite refuses.
bool AddSharedPartFunctions(sqlite3* db);
