#pragma once

#include "data/sql/LocalSql.h"
#include "report/ReportTable.h"

#include <QStringList>
#include <vector>

// One bar of a "most traffic" chart: a staff member's or a server's
// incoming and outgoing bytes over the rows of a report.
struct TrafficBar
{
    QString label;
    double bytesIn = 0;
    double bytesOut = 0;
    double total() const { return bytesIn + bytesOut; }
};

// The `count` values of the text column `field` (NAME or SITE) with the most
// incoming plus outgoing bytes over the table's rows, largest first (equal
// totals by label). A null byte value counts as 0. Throws EDatabaseError
// when the table lacks the field or the byte columns.
std::vector<TrafficBar> topTraffic(const ReportTable& table, const QString& field, int count);

// Traffic per day over a period: the bytes in and out (summed as the
// report's BYTESALL is) of every day, in total and per staff member. Days
// without traffic hold 0.
struct DailyTraffic
{
    ReportPeriod period;
    std::vector<double> total;                  // one value per day of the period
    QStringList people;                         // the staff members with traffic, by name
    std::vector<std::vector<double>> perPerson; // in the order of `people`

    int days() const { return int(total.size()); }
    // The series of one staff member; the total for "" or a name not listed.
    const std::vector<double>& series(const QString& person) const;
};

// The SQL text of the traffic per staff member and day: the report's
// tables, joins and period (reportSource), grouped by name and date.
QString reportDailySql(const QString& logDirectory, const ReportPeriod& period,
                       StaffMatch match = StaffMatch::ByAddress);

// Runs reportDailySql in a query of its own over the staff tables of
// `workDirectory`, matching records to staff as those tables call for
// (staffMatchIn), its files opened through `opener` when given (the
// report's, to read the same snapshot). Throws EDatabaseError as the
// report does.
DailyTraffic runDailyTraffic(const QString& logDirectory, const QString& workDirectory,
                             const ReportPeriod& period, const TableOpener& opener = {});
