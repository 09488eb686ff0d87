#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <sqlite3.h>

struct SqliteCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// A private in-memory SQLite connection for one local SQL statement, tuned
// for scans of large virtual tables (2 sorter threads, 8 MB page cache) and
// unable to attach databases. Throws EDatabaseError.
SqliteHandle openSqlConnection();

// Runs SQL that we build ourselves. Throws EDatabaseError.
void execSql(sqlite3* db, const QByteArray& sql);

// The authoriser's state: whether statements we build ourselves are being
// run, and what it refused last (to name it in the error message).
struct SqlAccess
{
    bool ownStatement = false;
    QString refused;
};

// Restricts the connection to reading: from now on only SELECT, reading
// columns and calling functions (but load_extension) are authorised, but
// while access->ownStatement is set. `access` must outlive the connection.
void restrictToReading(sqlite3* db, SqlAccess* access);

// Prepares exactly one statement; text after it is refused. Throws
// EDatabaseError with SQLite's reason (and what was refused, if given).
SqliteStatement prepareSql(sqlite3* db, const QString& sql, const SqlAccess* access = nullptr);

// Throws EDatabaseError with the connection's current error message.
[[noreturn]] void throwSqlError(sqlite3* db);
