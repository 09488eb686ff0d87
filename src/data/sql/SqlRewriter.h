#pragma once

#include "data/TableFile.h"
#include "data/sql/SqlStatement.h"
#include "data/sql/TableSource.h"

#include <QString>
#include <vector>

// A table reference of a statement bound to its open file.
struct SqlTableBinding
{
    QString sqlName; // the virtual table standing for the file ("lsq_0")
    QString alias;   // the name the statement knows it by: its alias, else the file's base name
    const TableSource* source = nullptr; // its columns
};

// Bindings for the table references of `st` (parallel to st.tables):
// virtual table names come from `sourceOf` (reference -> source number,
// `sources` the source of each reference) and
// unaliased references get the base name of their file as name, when that
// is free.
std::vector<SqlTableBinding> bindTables(const SqlStatement& st, const std::vector<int>& sourceOf,
                                        const std::vector<const TableSource*>& sources);

// The SQLite text of `st`: table references replaced by their virtual
// tables, string literals compared with date columns (=, <>, <, <=, >, >=,
// BETWEEN, IN) replaced by Julian day numbers, and, when `starReplacement`
// is not empty, the "*" of "select *" replaced by it and, with `fileOrder`,
// that record number added as the last ORDER BY term (file order, also
// among ties).
//
// Date literals are read in the regional short date format (FormatSettings);
// ISO dates (yyyy-MM-dd) are accepted too. Throws EDatabaseError for a
// literal that is no date.
QString rewriteSql(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings,
                   const QString& starReplacement, bool fileOrder = true);

// The field named by the column reference "[qualifier.]name" that starts at
// significant token `first` of `st`, or nullptr when the tokens there name
// no field of the bound tables. *last receives its last significant token;
// *binding, if given, the index of the table in `bindings` (the first one
// with such a field for an unqualified name), and *ambiguous whether an
// unqualified name is a field of more than one table.
const TableFieldDef* resolveColumnRef(const SqlStatement& st,
                                      const std::vector<SqlTableBinding>& bindings, int first,
                                      int* last, int* binding = nullptr, bool* ambiguous = nullptr);

// The Julian day number of a date literal (see rewriteSql). Throws EDatabaseError.
qint64 dateLiteralJulianDay(const QString& literal);
