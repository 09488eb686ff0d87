#pragma once

#include <QDate>

// The period a traffic report covers: both days included. A period whose
// end is before its start is empty.
struct ReportPeriod
{
    QDate from;
    QDate to;

    bool operator==(const ReportPeriod& other) const
    {
        return from == other.from && to == other.to;
    }
};

// Decade `decade` (1..3) of a month: days 1-10, 11-20, 21 to the month's end.
// A decade outside 1..3 is taken as the nearest one.
ReportPeriod decadePeriod(int year, int month, int decade);
// The whole month.
ReportPeriod monthPeriod(int year, int month);
// "01.06.1999 - 30.06.1999" in the short date format in force.
QString periodText(const ReportPeriod& period);
