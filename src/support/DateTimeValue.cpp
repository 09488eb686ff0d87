#include "support/DateTimeValue.h"

#include <cmath>

namespace DateTimeValue {

namespace {
constexpr qint64 kMsPerDay = 86400000;
}

double fromDate(const QDate& date)
{
    if (!date.isValid())
        return 0.0;
    return double(date.toJulianDay() - kEpochJulianDay);
}

double fromTime(const QTime& time)
{
    if (!time.isValid())
        return 0.0;
    return double(time.msecsSinceStartOfDay()) / double(kMsPerDay);
}

double fromDateTime(const QDateTime& dateTime)
{
    // Negative days keep a positive fraction for the time of day: the number
    // is day + fraction, not its signed sum, below zero as above it.
    const double day = fromDate(dateTime.date());
    const double frac = fromTime(dateTime.time());
    return day < 0 ? day - frac : day + frac;
}

namespace {
// Splits a value into whole days and milliseconds of the day.
void split(double value, qint64& day, qint64& ms)
{
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    ms = qint64(std::llround(frac * double(kMsPerDay)));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += value < 0 ? -1.0 : 1.0;
    }
    day = qint64(whole);
}
} // namespace

QDate toDate(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return QDate();
    qint64 day = 0, ms = 0;
    split(value, day, ms);
    return QDate::fromJulianDay(day + kEpochJulianDay);
}

QTime toTime(double value)
{
    if (!std::isfinite(value))
        return QTime();
    qint64 day = 0, ms = 0;
    split(value, day, ms);
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime toDateTime(double value)
{
    const QDate d = toDate(value);
    if (!d.isValid())
        return QDateTime();
    return QDateTime(d, toTime(value));
}

} // namespace DateTimeValue
