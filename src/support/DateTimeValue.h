#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// Date-time values as numbers: days since 30 December 1899, the fraction being
// the time of day. This is the form in which dates are stored as settings and
// in which Paradox/dBase timestamps are related to calendar dates.
namespace DateTimeValue {

constexpr qint64 kEpochJulianDay = 2415019; // Julian day of 30 December 1899

double fromDate(const QDate& date);
double fromTime(const QTime& time);
double fromDateTime(const QDateTime& dateTime);

// The date part (fraction dropped toward minus infinity, as the calendar goes).
QDate toDate(double value);
// The time of day of the fraction, rounded to the millisecond.
QTime toTime(double value);
QDateTime toDateTime(double value);

} // namespace DateTimeValue
