#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

// The values the program derives from a proxy log record: its local date and
// time of day, and the server address it went to.
namespace LogDerivation {

// Local time is UTC plus a fixed four hours; no daylight-saving rule applies.
constexpr qint64 kLocalOffsetSeconds = 14400;
// The width of the log's SITE field.
constexpr int kSiteWidth = 40;

struct LocalTime
{
    QDate date;
    QTime time;
};

// STARTTIME (seconds since 1 January 1970 UTC; null counts as 0), rounded
// half to even, as local date and time of day. Times before 1970 local time
// count whole days down (the time of day stays within the day).
LocalTime localTime(const QVariant& startTime);

// Word `n` (from 1) of a text whose words are separated by spaces only;
// empty when there are fewer words.
QString word(const QString& text, int n);

// The server address of a record by its TYPE: 4 "Map://" + word 4 of DESC;
// 5 DESC up to its third '/' (empty with fewer); 14 "Socks://" + word 3;
// anything else empty. Cut to the SITE field's width.
QString serverAddress(int type, const QString& desc);

} // namespace LogDerivation
