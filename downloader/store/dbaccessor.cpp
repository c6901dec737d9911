#include "downloader/store/dbaccessor.h"

#include "downloader/store/sqlitestatement.h"
#include "downloader/store/storelock.h"

#include <wx/filefn.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

// One connection is held for the store's life, with its statements prepared once; every
// operation is still one transaction, so the file holds the same rows after each call as if it
// had been opened and closed around it. The table is rebuilt by every crawl, so nothing is
// synced to disk and the journal stays in memory. Every value is bound as a parameter.

wxMutex DbAccessor::s_mutexDbAccessor;

namespace {

const char* const kDbName = "tarvine.tvn";
const char* const kLockName = "tarvine.tvn.lock";

const char* const kDropTable = "DROP TABLE urls;";
const char* const kCreateTable =
    "CREATE TABLE urls (current_url varchar(512) NOT NULL UNIQUE PRIMARY KEY,parent_url "
    "varchar(512),link_deeps integer NOT NULL,page_title varchar(256),text_flg "
    "boolean,content_type varchar(256),file_size integer);";
const char* const kCreateIndex = "CREATE INDEX idx_url ON urls(current_url);";

const char* const kInsert = "INSERT INTO urls (current_url, parent_url, link_deeps, page_title, "
                            "text_flg, content_type, file_size) VALUES (?, ?, ?, ?, ?, ?, ?);";
// rowid order is the order of insertion, which is the order a full scan returns anyway.
const char* const kSelect =
    "SELECT current_url, parent_url FROM urls WHERE link_deeps = ? ORDER BY rowid;";
const char* const kUpdate = "UPDATE urls SET current_url = ?, page_title = ?, text_flg = ?, "
                            "content_type = ?, file_size = ? WHERE current_url = ?;";

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

wxString FromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

struct DbAccessor::Impl
{
    ~Impl()
    {
        insert.reset();
        select.reset();
        update.reset();
        sqlite3_close(db);
    }

    // Opens the store and wipes the table; false (with the reason in error) when it cannot.
    bool Open()
    {
        const wxString where = wxGetCwd() + "/" + kDbName;
        lock = std::make_unique<StoreLock>(kLockName);
        if (lock->State() == StoreLock::Result::HeldElsewhere) {
            error = wxString::Format(_("Another crawl is using the URL store \"%s\"."), where);
            return false;
        }
        if (lock->State() != StoreLock::Result::Held) {
            error = wxString::Format(_("The URL store \"%s\" cannot be created: %s"), where,
                                     wxString(std::strerror(lock->Error())));
            return false;
        }
        if (!OpenDatabase()) {
            error = wxString::Format(
                _("The URL store \"%s\" cannot be created: %s"), where,
                wxString::FromUTF8(db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
            return false;
        }
        return true;
    }

    bool OpenDatabase()
    {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(kDbName, &db, flags, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, 2000);
        Exec(db, "PRAGMA synchronous = OFF;");
        Exec(db, "PRAGMA journal_mode = MEMORY;");
        Exec(db, kDropTable); // fails on a new file
        if (!Exec(db, kCreateTable) || !Exec(db, kCreateIndex))
            return false;
        insert = std::make_unique<SqliteStatement>(db, kInsert);
        select = std::make_unique<SqliteStatement>(db, kSelect);
        update = std::make_unique<SqliteStatement>(db, kUpdate);
        return insert->IsValid() && select->IsValid() && update->IsValid();
    }

    bool Ready() const { return error.empty(); }

    std::unique_ptr<StoreLock> lock;
    sqlite3* db = nullptr;
    std::unique_ptr<SqliteStatement> insert;
    std::unique_ptr<SqliteStatement> select;
    std::unique_ptr<SqliteStatement> update;
    std::unordered_set<std::string> readUrls; // UTF-8; the crawl's duplicate filter
    wxString error;
};

DbAccessor::DbAccessor() : m_impl(std::make_unique<Impl>())
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl->Open();
}

DbAccessor::~DbAccessor()
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl.reset();
}

bool DbAccessor::IsReady() const
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready();
}

wxString DbAccessor::ErrorText() const
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return wxString(m_impl->error.wc_str());
}

bool DbAccessor::insert_table_urls(wxString parent, int deeps, const wxArrayString* urls)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready())
        return false;
    Exec(m_impl->db, "BEGIN;");
    const std::string parentUtf8 = Utf8(parent);
    SqliteStatement& insert = *m_impl->insert;
    for (size_t i = 0; urls != nullptr && i < urls->GetCount(); ++i) {
        std::string url = Utf8((*urls)[i]);
        if (!m_impl->readUrls.insert(url).second)
            continue; // seen earlier in this crawl
        insert.BindText(1, url);
        insert.BindText(2, parentUtf8);
        insert.BindInt(3, deeps);
        insert.BindText(4, std::string());
        insert.BindInt(5, 0);
        insert.BindText(6, std::string());
        insert.BindDouble(7, -1.0);
        insert.Step(); // a failed insert (the URL is a row already) is skipped
        insert.Reset();
    }
    return Exec(m_impl->db, "COMMIT;");
}

int DbAccessor::select_table_from_urls(int deeps, wxArrayString* urls, wxArrayString* parents)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready())
        return 0;
    Exec(m_impl->db, "BEGIN;");
    SqliteStatement& select = *m_impl->select;
    select.BindInt(1, deeps);
    int step = SQLITE_DONE;
    while ((step = select.Step()) == SQLITE_ROW) {
        urls->Add(FromUtf8(select.ColumnText(0)));
        parents->Add(FromUtf8(select.ColumnText(1)));
    }
    select.Reset();
    if (step != SQLITE_DONE) {
        Exec(m_impl->db, "ROLLBACK;");
        return 0;
    }
    Exec(m_impl->db, "COMMIT;");
    return static_cast<int>(urls->GetCount());
}

bool DbAccessor::update_table_urls(const data_urls* data)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready())
        return false;
    Exec(m_impl->db, "BEGIN;");
    SqliteStatement& update = *m_impl->update;
    update.BindText(1, Utf8(data->new_current_url));
    update.BindText(2, Utf8(data->page_title));
    update.BindInt(3, data->text_flg ? 1 : 0);
    update.BindText(4, Utf8(data->content_type));
    update.BindDouble(5, data->file_size);
    update.BindText(6, Utf8(data->current_url));
    const bool updated = update.Step() == SQLITE_DONE;
    update.Reset();
    if (!updated) {
        Exec(m_impl->db, "ROLLBACK;");
        return false;
    }
    return Exec(m_impl->db, "COMMIT;");
}
