/*
 * Builds report periods from a month or one of its decades and prints them in the short date
 * format.
 */
#include "report/ReportPeriod.h"

#include "support/FormatSettings.h"

#include <algorithm>

ReportPeriod decadePeriod(int year, int month, int decade)
{
    decade = std::clamp(decade, 1, 3);
    const QDate first(year, month, 1);
    // Decade 2 starts on day 1 + 10 = 11 and ends on day 20. Decade 3 always ends on the month's
    // last day, so it holds 8 to 11 days.
    const QDate from = first.addDays((decade - 1) * 10);
    const QDate to = decade < 3 ? from.addDays(9) : QDate(year, month, first.daysInMonth());
    return {from, to};
}

ReportPeriod monthPeriod(int year, int month)
{
    const QDate first(year, month, 1);
    return {first, QDate(year, month, first.daysInMonth())};
}

QString periodText(const ReportPeriod& period)
{
    return formatSettings().formatDate(period.from) + QStringLiteral(" - ") +
           formatSettings().formatDate(period.to);
}
