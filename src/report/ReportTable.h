#pragma once

#include "data/sql/LocalSql.h"
#include "report/ReportQuery.h"
#include "report/ReportRows.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TDataSet;

// What a report column holds, which decides how it is shown and summed.
enum class ReportColumnKind {
    Text,    // SITE, NAME
    Bytes,   // BYTESIN, BYTESOUT, BYTESALL: summed, shown in the size unit
    Seconds, // TimeAll: summed
    Count,   // Times: summed
};

struct ReportColumn
{
    QString field; // the report field's name (SITE, ..., Times)
    QString title; // the heading shown over it
    ReportColumnKind kind = ReportColumnKind::Text;
};

// The kind of a report field, by name in any letter case (Text for a name
// the report does not have).
ReportColumnKind reportColumnKind(const QString& field);
// The report's columns in their own order with the window's titles.
std::vector<ReportColumn> reportColumns();

// A report as it is shown: the period and thresholds it was made for, the
// columns in their shown order, the rows after the filter in their shown
// order. Values are the fields' values (numbers as doubles).
struct ReportTable
{
    ReportPeriod period;
    ReportThresholds thresholds;
    QString filter; // the filter expression in force over the rows
    std::vector<ReportColumn> columns;
    ReportRows rows;

    // The sum of a column over the rows; null for a text column.
    QVariant total(int column) const;
};

// The rows of an open dataset in its view order (after its filter), the
// given columns' fields; the cursor does not move. Throws EDatabaseError
// when a column names no field of the dataset; a closed dataset has no rows.
ReportRows readReportRows(const TDataSet& dataSet, const std::vector<ReportColumn>& columns);

// The sums of the given columns over an open dataset's view (after its
// filter), added in view order as ReportTable::total adds them; null for a
// text column. The rows are not kept: a large report's totals cost no copy.
std::vector<QVariant> reportColumnTotals(const TDataSet& dataSet,
                                         const std::vector<ReportColumn>& columns);

// What a report is made from, as a program without a window gives it.
struct ReportRequest
{
    QString logDirectory;  // folder of history.dbf ("" for the current folder)
    QString workDirectory; // folder of ip.db, login.db and users.db ("" for the current folder)
    ReportPeriod period;
    ReportThresholds thresholds;
    QString orderBy = QStringLiteral("TimeAll"); // report column names, separated by ","
    TableOpener opener; // how the tables are opened (empty: each file anew)
    // Told, on the calling thread, now and then while the log is read, how
    // many of its records are read of how many (the reading itself runs on
    // other threads meanwhile). May be empty.
    std::function<void(qint64 done, qint64 total)> progress;
};

// Runs the report in a query of its own: the same text, fields and filter
// the window's "Сформировать" uses (records matched to staff as the work
// folder's tables call for, staffMatchIn), read into a table with the
// report's own columns. Throws EDatabaseError (a missing table, an unreadable log,
// or a log that another program shrank or replaced while it was read: its
// totals would belong to neither file).
ReportTable runReport(const ReportRequest& request);
