#pragma once

#include "data/sql/TableSource.h"

#include <memory>
#include <sqlite3.h>
#include <vector>

// The tables a statement names, by number. A virtual table is created as
//   CREATE VIRTUAL TABLE name USING localsql_table(N)
// where N is an index into `sources`: no path or name from a statement's
// text ever reaches SQL that we build.
struct TableRegistry
{
    std::vector<std::shared_ptr<TableSource>> sources;
};

// Registers the module on `db`; `registry` must outlive the connection's
// virtual tables. Throws EDatabaseError.
//
// The module is read-only. It takes equality, range and IN constraints
// (IN lists all at once) and checks them itself; it satisfies ORDER BY on
// its own columns by sorting record numbers; small tables answer equality
// constraints through an index built on first use, large ones always report
// the cost of a full scan so that the planner keeps them as the outer loop.
// No C++ exception leaves a callback: errors become SQLite error codes with
// the message of the exception.
void registerTableModule(sqlite3* db, TableRegistry* registry);

extern const char* const kTableModuleName;
