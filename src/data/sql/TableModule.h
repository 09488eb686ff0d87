#pragma once

#include "data/sql/TableSource.h"

#include <atomic>
#include <climits>
#include <memory>
#include <sqlite3.h>
#include <vector>

class WorkProgress;

// The tables a statement names, by number. A virtual table is created as
//   CREATE VIRTUAL TABLE name USING localsql_table(N)
// where N is an index into `sources`: no path or name from a statement's
// text ever reaches SQL that we build.
struct TableRegistry
{
    std::vector<std::shared_ptr<TableSource>> sources;

    // A statement may read only part of one table: the records [scanFrom,
    // scanTo) of source `scanSource` (several threads each group a part of
    // a large table). -1: every table whole.
    int scanSource = -1;
    int scanFrom = 0;
    int scanTo = INT_MAX;

    // The table whose records count as the statement's progress (-1: none):
    // cursors over it add the records they look at to `progress`, and every
    // cursor stops the statement with an error once `progress` asks to stop
    // or `abandon` is set (another thread of the same work failed).
    int progressSource = -1;
    WorkProgress* progress = nullptr;
    const std::atomic<bool>* abandon = nullptr;

    bool stopRequested() const;
    // The number of `source` among `sources`, or -1.
    int indexOf(const TableSource* source) const;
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
