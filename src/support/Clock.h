#pragma once

#include <QDateTime>
#include <functional>

// The local clock, replaceable so that tests can fix "now" (the century
// window of two-digit years depends on the current year).
class Clock
{
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static int currentYear() { return today().year(); }

    // Replaces the clock; an empty function restores the system clock.
    static void setSource(std::function<QDateTime()> source);
};
