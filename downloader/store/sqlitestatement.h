#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

// A prepared statement kept for reuse: Bind* the parameters (1-based), Step, then Reset before
// the next use. Finalized with the object, which must die before its connection is closed.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }

    // A named string is bound where it is, not copied: it must stay as it is until Reset. A
    // temporary one is copied.
    void BindText(int index, const std::string& utf8);
    void BindText(int index, std::string&& utf8);
    // Bound where it is, like a named string.
    void BindTextView(int index, std::string_view utf8);
    void BindInt(int index, int value);
    void BindInt64(int index, long long value);
    void BindDouble(int index, double value);

    int Step();                               // SQLITE_ROW, SQLITE_DONE or an error code
    std::string ColumnText(int column) const; // UTF-8; "" for NULL
    long long ColumnInt64(int column) const;  // 0 for NULL
    void Reset();                             // also clears the bindings

private:
    sqlite3_stmt* m_stmt = nullptr;
};
