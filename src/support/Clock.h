#pragma once

#include <QDateTime>

// The local clock: the clock of the environment in force, so that tests fix
// "now" (the century window of two-digit years depends on the current year,
// a table's last-update date on today).
class Clock
{
public:
    static QDateTime now();
    // Seconds since 1970 (UTC) of now(), cheap on the system clock.
    static qint64 secondsSinceEpoch();
    static QDate today() { return now().date(); }
    static int currentYear() { return today().year(); }
};
