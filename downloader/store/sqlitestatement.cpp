/*
 * Wraps one sqlite3_stmt: prepared by the constructor, finalized by the destructor, with thin
 * calls to bind, step, read columns and reset.
 */
#include "downloader/store/sqlitestatement.h"

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
{
    // On failure the handle is finalized and nulled, so IsValid() reports false.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

// Copying every text cost a crawl an allocation, a copy and a free per value of every row it
// writes; the caller's own string serves until the statement is reset.
void SqliteStatement::BindText(int index, const std::string& utf8)
{
    BindTextView(index, utf8);
}

void SqliteStatement::BindTextView(int index, std::string_view utf8)
{
    // SQLITE_STATIC: SQLite reads the caller's bytes in place until the binding is cleared or
    // replaced.
    sqlite3_bind_text(m_stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC);
}

void SqliteStatement::BindText(int index, std::string&& utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the temporary dies with the caller's
    // expression.
    sqlite3_bind_text(m_stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::BindInt(int index, int value)
{
    sqlite3_bind_int(m_stmt, index, value);
}

void SqliteStatement::BindInt64(int index, long long value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqliteStatement::BindDouble(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
}

int SqliteStatement::Step()
{
    return sqlite3_step(m_stmt);
}

std::string SqliteStatement::ColumnText(int column) const
{
    // The text is fetched before its byte count, so the count matches it and keeps any embedded
    // zero bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text == nullptr
               ? std::string()
               : std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

long long SqliteStatement::ColumnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

void SqliteStatement::Reset()
{
    sqlite3_reset(m_stmt);
    // Clearing the bindings means none still points at a string the caller may free.
    sqlite3_clear_bindings(m_stmt);
}
