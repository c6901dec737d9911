/*
 * Reads the crawler's SQLite store file in the working directory for test assertions, each
 * function on a connection it closes before returning. StoreRow compares and prints field by field
 * so gtest can show mismatched rows, and rows come back in rowid or url order so comparisons are
 * stable.
 */
#include "support/storerows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <tuple>

bool StoreRow::operator==(const StoreRow& other) const
{
    // std::tie builds tuples of references, so rows compare field by field in this order,
    // file_size as a double.
    const auto fields = [](const StoreRow& r) {
        return std::tie(r.current_url, r.parent_url, r.link_deeps, r.page_title, r.text_flg,
                        r.content_type, r.file_size);
    };
    return fields(*this) == fields(other);
}

std::ostream& operator<<(std::ostream& out, const StoreRow& row)
{
    return out << "{" << row.current_url << ", " << row.parent_url << ", " << row.link_deeps << ", "
               << row.page_title << ", " << row.text_flg << ", " << row.content_type << ", "
               << row.file_size << "}";
}

std::vector<StoreRow> ReadStoreRows()
{
    std::vector<StoreRow> rows;
    sqlite3* db = nullptr;
    // The handle is closed even on failure, since open can hand back one that must still be
    // released; closing null does nothing.
    if (sqlite3_open_v2("tarvine.tvn", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot read the store";
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT current_url, parent_url, link_deeps, page_title, text_flg, "
                       "content_type, file_size FROM urls ORDER BY rowid;",
                       -1, &stmt, nullptr);
    const auto text = [&](int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return std::string(value == nullptr ? "" : value);
    };
    // A failed prepare leaves stmt null, which ends the loop at once and yields no rows.
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
        rows.push_back({text(0), text(1), sqlite3_column_int(stmt, 2), text(3),
                        sqlite3_column_int(stmt, 4), text(5), sqlite3_column_double(stmt, 6)});
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::string StoreIntegrityCheck()
{
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2("tarvine.tvn", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        else
            answer = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return answer;
}

std::vector<std::string> ReadOutcomeRows(const std::string& columns)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2("tarvine.tvn", &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    // The column list is pasted into the SQL as given, so it may be any select list; rows are
    // ordered by url.
    const std::string sql = "SELECT " + columns + " FROM outcomes ORDER BY url;";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
    while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(select); ++i) {
            const unsigned char* text = sqlite3_column_text(select, i);
            // Columns are joined with '|' between them and SQL NULL shown as the text NULL, e.g.
            // 'a|ok|NULL'.
            row += i > 0 ? "|" : "";
            row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}
