#pragma once

#include "data/MemoryTable.h"
#include "data/sql/SqlCell.h"
#include "data/sql/SqlRewriter.h"
#include "data/sql/SqlStatement.h"
#include "data/sql/TableModule.h"

#include <QVariant>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

// Reads every row of a prepared statement into a MemoryTable.
//
// Field names are SQLite's result column names (the alias as written, or
// for a plain column its name in the table), made unique by a "_N" suffix. Field types: a column
// taken straight from a table keeps its field's type and size; count() is ftInteger; sum(), total()
// and avg() are ftFloat; min() and max() of a column keep that column's type; anything else gets
// the type of its values (whole numbers ftInteger or ftLargeint, other numbers ftFloat, text
// ftString sized to its longest value). Dates come back from Julian day
// numbers as QDate. Throws EDatabaseError with SQLite's reason.
std::shared_ptr<MemoryTable> buildResultTable(sqlite3* db, sqlite3_stmt* stmt,
                                              const SqlStatement& st,
                                              const std::vector<SqlTableBinding>& bindings,
                                              const TableRegistry& registry);

// Pieces of the above, shared with the grouping of partial results:

// A result column's value as SQLite gives it: qint64, double, QString,
// QByteArray, or an invalid QVariant for NULL.
QVariant sqlResultValue(sqlite3_stmt* stmt, int col);
// The same as a cell, its text or blob valid until the next step.
SqlCell resultCell(sqlite3_stmt* stmt, int col);
// The field a result column is read from, when SQLite knows it.
std::optional<TableFieldDef> resultOriginField(sqlite3_stmt* stmt, int col,
                                               const TableRegistry& registry);
// The type of a column of such values (see above).
TableFieldDef inferResultField(const std::vector<std::vector<QVariant>>& rows, size_t col);
// Such a value in the form of a field type (FieldType.h); dates from Julian day numbers.
QVariant valueForField(const QVariant& raw, TFieldType type);
// A cell as such a value (qint64, double, QString, QByteArray or NULL).
QVariant sqlCellValue(const SqlCell& cell);
// Appends a cell to the row being appended to `table` (MemoryTable::endRow)
// in the form of a field type: what appendValue(valueForField(sqlCellValue(
// cell), type)) keeps, without a QVariant for texts and numbers.
void appendResultValue(MemoryTable& table, const SqlCell& cell, TFieldType type);
