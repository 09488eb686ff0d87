#pragma once

#include "report/ReportPeriod.h"
#include "report/StaffMatch.h"

#include <QString>

class TQuery;

// The thresholds that hide small rows of the report. A threshold that is
// off is not part of the filter; both comparisons are strict.
struct ReportThresholds
{
    bool trafficOn = false;
    qint64 kilobytes = 1000; // rows with BytesAll not above this many Kbytes hide
    bool timeOn = false;
    qint64 seconds = 300; // rows with TimeAll not above this many seconds hide
};

// The report's SQL text: traffic per server and staff member over the log
// `logDirectory` + "history.dbf" (the directory as the window keeps it,
// with its trailing separator), the IP map ip.db and the staff list
// users.db of the query's directory, records whose DATE lies in the
// period. Dates are written in the short date format in force. The rows
// are ordered by `orderBy` (column names separated by ","; the window's
// "Сформировать" uses the default, the total time).
//
// With StaffMatch::ByAddress the text is the one the report has always
// had. With ByLoginFirst the log is joined with the login map login.db as
// well: the staff member of a record is that of its login's entry when the
// map has one, else that of its address (see StaffMatch.h). Both forms
// leave the log a plain table that the local SQL groups first.
QString reportSql(const QString& logDirectory, const ReportPeriod& period,
                  const QString& orderBy = QStringLiteral("TimeAll"),
                  StaffMatch match = StaffMatch::ByAddress);
// The report's FROM and WHERE clauses alone ("from ip.db b, ... <= '...'"),
// for other groupings of the same records. The log's alias is a, the staff
// list's c.
QString reportSource(const QString& logDirectory, const ReportPeriod& period,
                     StaffMatch match = StaffMatch::ByAddress);

// The dataset filter expression of the thresholds: "BytesAll>N" (N the
// Kbytes times 1024), "TimeAll>N", both joined by " and ", or empty.
QString thresholdFilter(const ReportThresholds& thresholds);

// The same thresholds in words for a report's heading ("трафик более 1000
// Кбайт, время более 300 сек."); "нет" when none is on.
QString thresholdText(const ReportThresholds& thresholds);

// Declares the report's fields on a closed query, in the report's order:
// SITE, NAME, BYTESIN, BYTESOUT, BYTESALL, TimeAll ("Время(сек.)"), Times.
// Filtering is switched on, so an empty filter shows every row.
void defineReportFields(TQuery& query);
