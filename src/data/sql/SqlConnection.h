#pragma once

#include "data/sql/SqlAccess.h"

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
// for scans of large virtual tables (2 sorter threads, 8 MB page cache),
// unable to attach databases or load extensions, and with the sizes of
// values, texts and expressions capped (see SqlConnection.cpp). Throws
// EDatabaseError.
SqliteHandle openSqlConnection();

// Runs SQL that we build ourselves. Throws EDatabaseError.
void execSql(sqlite3* db, const QByteArray& sql);

// Prepares exactly one statement; text after it is refused. Throws
// EDatabaseError with SQLite's reason, or, when the authoriser of `access`
// refused something, with its message.
SqliteStatement prepareSql(sqlite3* db, const QString& sql, SqlAccess* access = nullptr);

// Throws EDatabaseError with the connection's current error message.
[[noreturn]] void throwSqlError(sqlite3* db);
