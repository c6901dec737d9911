#pragma once

#include <ostream>
#include <string>
#include <vector>

// One row of the URL store's table, as SQLite returns it.
struct StoreRow
{
    std::string current_url;
    std::string parent_url;
    int link_deeps = 0;
    std::string page_title;
    int text_flg = 0;
    std::string content_type;
    double file_size = -1;

    bool operator==(const StoreRow& other) const;
};

std::ostream& operator<<(std::ostream& out, const StoreRow& row);

// The rows of "tarvine.tvn" in the working directory in insertion order, read on a connection
// of the test's own. A store that cannot be read adds a test failure and gives no rows.
std::vector<StoreRow> ReadStoreRows();

// The first line of PRAGMA integrity_check on "tarvine.tvn" in the working directory ("ok" for a
// sound store), through a connection of its own; SQLite's message when it cannot be run.
std::string StoreIntegrityCheck();

// The given columns ("url, outcome, reason", or "*") of every row of the outcome table of
// "tarvine.tvn" in the working directory, by URL, joined by "|" (NULL as "NULL"), read on a
// connection of the test's own.
std::vector<std::string> ReadOutcomeRows(const std::string& columns = "url, outcome, reason, "
                                                                      "level, bytes");
