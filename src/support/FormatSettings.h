#pragma once

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

// The regional format settings of the process: how dates, times and numbers
// are shown and read as text. One object, filled from the system locale at
// start; tests replace it with explicit values (russianFormatSettings()).
// The settings belong to the environment (support/Environment.h).
//
// Formats use Qt's letters (dd.MM.yyyy, H:mm:ss), which are also the letters
// the date-text reader looks for (D, M, Y, E in either case).
struct FormatSettings
{
    QString shortDateFormat;     // "dd.MM.yyyy"
    QString longTimeFormat;      // "H:mm:ss"
    QChar dateSeparator;         // '.'
    QChar timeSeparator;         // ':'
    QChar decimalSeparator;      // ','
    QStringList longMonthNames;  // twelve names, January first
    QStringList shortMonthNames; // twelve names, January first

    // The date in the short date format (an invalid date gives "").
    QString formatDate(const QDate& date) const;
    // The time of day in the long time format (an invalid time gives "").
    QString formatTime(const QTime& time) const;
    // The date of a text that formatDate writes: the same format, the same
    // month names (in any letter case). An invalid date for any other text.
    QDate parseDate(const QString& text) const;
};

// The settings of the environment in force. Not thread-safe: the program
// has one UI thread.
const FormatSettings& formatSettings();

// The Russian forms: dd.MM.yyyy, H:mm:ss, '.', ':', ',', "Январь".."Декабрь".
FormatSettings russianFormatSettings();
// The forms of the system locale.
FormatSettings systemFormatSettings();
// The forms of a locale, as systemFormatSettings() takes them from the system's.
FormatSettings formatSettingsOf(const QLocale& locale);
