#pragma once

#include "data/TableFile.h"
#include "data/sql/SqlCell.h"
#include "data/sql/TableModule.h"
#include "data/sql/TableSource.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

// The rows that groupRows groups: for each row its key columns, then one
// argument per aggregate but count(*). Single-threaded.
class GroupInput
{
public:
    virtual ~GroupInput() = default;

    // Moves to the next row; false after the last. Throws EDatabaseError.
    virtual bool next() = 0;
    // Column `col` of the current row. Text stays valid until the next row.
    virtual SqlCell cell(int col) = 0;
    // Column `col` as sum() reads it: NULL, an integer or a real (text that
    // looks like a number is that number, other text is 0.0).
    virtual SqlCell number(int col) = 0;
    // The field column `col` is read from, when that is known.
    virtual std::optional<TableFieldDef> origin(int col) const = 0;
    // How many records the current row stands for (a table of totals).
    virtual qint64 weight() { return 1; }
};

// The rows of a prepared statement, stepped by next(). `db` reports its
// errors; `registry` names the fields its columns come from.
std::unique_ptr<GroupInput> statementRows(sqlite3* db, sqlite3_stmt* stmt,
                                          const TableRegistry& registry);

// The records of `source` whose numbers a prepared statement gives (its one
// column), read straight from the source: column k < keys.size() is the
// source's column keys[k]; column keys.size() + n is argument n, the sum of
// the source's columns sums[n] as SQLite's "+" adds them (NULL when one is,
// integers while they fit, else reals). The summed columns must be of a
// numeric class. Saves the statement evaluating and handing over every
// column of a million rows.
std::unique_ptr<GroupInput> recordRows(sqlite3* db, sqlite3_stmt* stmt, const TableSource& source,
                                       std::vector<int> keys, std::vector<std::vector<int>> sums);
// Every record of `source`, in order, read as recordRows reads them.
std::unique_ptr<GroupInput> allRecordRows(const TableSource& source, std::vector<int> keys,
                                          std::vector<std::vector<int>> sums);
