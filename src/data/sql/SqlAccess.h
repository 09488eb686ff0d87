#pragma once

#include <QString>
#include <sqlite3.h>

// The authoriser's state: whether statements we build ourselves are being
// run, and why it refused something since it was last cleared (a Russian
// message naming what it refused).
struct SqlAccess
{
    bool ownStatement = false;
    QString refusal;
};

// Restricts the connection to reading table files. From now on a statement
// may only SELECT, read columns of the virtual tables that our rewriting
// declares (lsq_N; never the engine's own tables such as sqlite_master,
// table-valued functions or common table expressions) and call the
// functions of the dialect's allow-list (see SqlAccess.cpp); the rest is
// refused when the statement is prepared. Nothing is checked while
// access->ownStatement is set. `access` must outlive the connection.
void restrictToReading(sqlite3* db, SqlAccess* access);
