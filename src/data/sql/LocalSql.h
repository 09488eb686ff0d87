#pragma once

#include "data/TableFile.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class WorkProgress;

// The result of one local SQL statement.
struct LocalSqlResult
{
    // The table whose records `rows` numbers: the base table of a
    // single-table "select *", or a MemoryTable holding the result rows.
    std::shared_ptr<TableFile> table;
    // Record numbers of `table`, in result order (deleted records never appear).
    std::vector<int> rows;
    // True when `table` is a table file named in the statement: rows are its
    // own records, read on demand. With live = true it is open for writing.
    bool baseRecords = false;
};

// Opens the table file at `path` (resolved, existing); `forWriting` asks
// for a writable table. Lets a caller share tables it already has open: a
// log opened anew is mapped anew, and on a large log its first reading
// costs more than the query (re-sorting reopens the query).
using TableOpener = std::function<std::shared_ptr<TableFile>(const QString& path, bool forWriting)>;

// Opens the file as the engine does without an opener of its own: read-only
// for reading, for update when the statement writes to it.
std::shared_ptr<TableFile> openTableDirectly(const QString& path, bool forWriting);

// How a statement's long work is shared out and followed.
struct LocalSqlWork
{
    // Counts the records of the statement's largest table as they are read
    // (its total set to their number) and, once asked to stop, stops the
    // statement with EAbort. May be null.
    WorkProgress* progress = nullptr;
    // Threads that may read parts of a large table at once: 0 for one per
    // core, 1 for the calling thread alone. The answer is the same.
    int threads = 0;
    // A table is shared among threads only from this many records on: for
    // fewer, starting the threads costs more than they save.
    int splitFrom = 200000;
};

// Runs one local SQL statement with `directory` as the database directory.
//
// The dialect is SQLite's SELECT, over table files:
// - Tables are named by file name (history.dbf, ip.db b) or by a quoted
//   path ("C:\LOG\HISTORY.DBF" a), absolute or relative to `directory`;
//   names and paths are matched without regard to letter case (see
//   PathResolver.h). Their columns are the files' fields, by name, without
//   regard to case (a name repeated in a file gets "_1", "_2", ...). Deleted
//   records are no rows.
// - A date column compared with a string literal (=, <>, <, <=, >, >=,
//   BETWEEN, IN) compares as a date: the literal is read in the regional
//   short date format ('29.06.1999'); one that is no date is an error.
//   Blank dates are NULL and match no comparison. Dates travel as Julian
//   day numbers inside SQLite and come back as QDate.
// - ASC and DESC are reserved: "ORDER BY DESC" is an error even where a
//   table has a DESC column (quote it: "DESC").
// - One SELECT statement only: several statements, ATTACH, PRAGMA, table
//   functions, "x IN table" and everything but SELECT are refused. Paths
//   and names from the text only ever open table files; the engine's own
//   tables (sqlite_master, ...) cannot be read.
// - Functions: the aggregates sum, count, min, max, avg and total, LIKE,
//   and abs, coalesce, ifnull, length, lower, round, substr (substring),
//   trim and upper; any other is refused, naming it. Values, the text and
//   expressions have caps far above a report's needs (see SqlConnection.h).
//
// A single-table "select * from T [where ...] [order by ...]" gives the
// records of T itself (baseRecords = true), in file order where the ORDER BY
// leaves ties (and without ORDER BY); with `live` the file is opened for
// writing so that edits reach it. Any other statement gives its rows copied
// into a MemoryTable (names and types: see ResultBuilder.h). A grouped join
// of one large table with small ones groups the large one first (see
// SqlGroupPushdown.h), on several threads when the table is a dBase file
// (each groups a range of its records, and the parts are joined in order);
// the answer is the same, to the last bit, as on one thread.
//
// Throws EDatabaseError (SQLite's reason for SQL errors; the missing path
// component for tables not found), and EAbort when `work.progress` asked
// to stop. The files are opened per call, through `opener` when given (on
// the calling thread). The call may run on any thread; the tables it is
// given must then not be used elsewhere until it returns.
LocalSqlResult runLocalSql(const QString& directory, const QString& sql, bool live,
                           const TableOpener& opener = TableOpener(),
                           const LocalSqlWork& work = LocalSqlWork());
