#pragma once

#include <sqlite3.h>

// The tables of the store as this version writes them, and the way to them from the layouts
// earlier versions wrote. The layout's number is the file's user_version; stores of every
// earlier version have 0. Not locked: the store calls these while it opens, under its lock.

// The store's layout now. Every operation of the store serves this one alone.
constexpr int kPresentLayout = 1;

// Drops every table of the store and makes them anew, empty, stamped with kPresentLayout.
// False (SQLite's reason in the connection) when a statement fails.
bool MakePresentLayout(sqlite3* db);

// The tables every layout that can be carried on has: a store without one of them is damaged.
bool HasEveryLayoutsTables(sqlite3* db, bool* hasThem);

enum class Migration {
    Done,          // the store is of the present layout now, its rows kept
    UnknownLayout, // not a layout of this version or an earlier one: left as it was
    Failed,        // SQLite's reason is in the connection
};

// Brings a store of an earlier layout to the present one: outcome rows spelt out in full are
// kept in parts, in their order, and the tables a layout lacked are made empty. A store of the
// present layout is left alone. Run inside the caller's transaction, which keeps a migration
// whole: a failed one is rolled back with it.
Migration MigrateToPresentLayout(sqlite3* db);
