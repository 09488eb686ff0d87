#pragma once

#include "data/sql/SqlCell.h"
#include "data/sql/TableSource.h"

#include <vector>

// A condition on one column that the module checks itself instead of SQLite
// ("TYPE IN (4,5,14)", "DATE >= 2451359"). Semantics are SQLite's for a
// column of the source's class: NULL never matches, values compare as
// compareSqlCells orders them.
struct ColumnCondition
{
    enum Op { Eq, Ne, Lt, Le, Gt, Ge };

    ColumnCondition() = default;
    // Move-only: the prepared cells point into the values' storage, which a
    // move keeps in place.
    ColumnCondition(ColumnCondition&&) = default;
    ColumnCondition& operator=(ColumnCondition&&) = default;
    ColumnCondition(const ColumnCondition&) = delete;
    ColumnCondition& operator=(const ColumnCondition&) = delete;

    int column = 0;
    Op op = Eq;
    std::vector<SqlKey> values; // Eq: any of them (an IN list); other ops: one value

    // Call once the values are in place, before matches().
    void prepare();
    bool matches(const SqlCell& value) const;

private:
    std::vector<SqlCell> m_cells;   // the values, ready to compare
    std::vector<qint64> m_integers; // the values when all are integers
    bool m_allIntegers = false;
};

// One ORDER BY term the module satisfies; column -1 is the record number.
struct OrderTerm
{
    int column = -1;
    bool descending = false;
};

// True when record `recNo` is not deleted and meets every condition.
bool recordMatches(const TableSource& source, int recNo,
                   const std::vector<ColumnCondition>& conditions, QByteArray& scratch);

// Sorts record numbers by the terms, as SQLite's ORDER BY with BINARY
// collation would; ties keep record order.
void sortRecords(const TableSource& source, std::vector<int>& records,
                 const std::vector<OrderTerm>& order);
