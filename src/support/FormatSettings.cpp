#include "support/FormatSettings.h"

#include "support/Environment.h"

#include <QLocale>

namespace {

// The first character of a format that is not a format letter, or the fallback.
QChar firstSeparator(const QString& format, QChar fallback)
{
    for (QChar c : format) {
        if (!c.isLetter() && c != QLatin1Char('\''))
            return c;
    }
    return fallback;
}

} // namespace

QString FormatSettings::formatDate(const QDate& date) const
{
    if (!date.isValid())
        return QString();
    return QLocale::c().toString(date, shortDateFormat);
}

QString FormatSettings::formatTime(const QTime& time) const
{
    if (!time.isValid())
        return QString();
    // Formats of hours (24-hour), minutes and seconds between separators are
    // written here, as QLocale writes them: the post-processing pass formats
    // a time per record, and QLocale parses the format each time.
    QString out;
    out.reserve(longTimeFormat.size() + 2);
    for (qsizetype i = 0; i < longTimeFormat.size();) {
        const QChar c = longTimeFormat[i];
        qsizetype run = 1;
        while (i + run < longTimeFormat.size() && longTimeFormat[i + run] == c)
            ++run;
        if (c == QLatin1Char('H') || c == QLatin1Char('m') || c == QLatin1Char('s')) {
            if (run > 2)
                return QLocale::c().toString(time, longTimeFormat);
            const int v = c == QLatin1Char('H')   ? time.hour()
                          : c == QLatin1Char('m') ? time.minute()
                                                  : time.second();
            if (run == 2 || v >= 10)
                out += QLatin1Char(char('0' + v / 10));
            out += QLatin1Char(char('0' + v % 10));
        } else if (c.isLetter() || c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            return QLocale::c().toString(time, longTimeFormat);
        } else {
            out += QStringView(longTimeFormat).mid(i, run);
        }
        i += run;
    }
    return out;
}

QDate FormatSettings::parseDate(const QString& text) const
{
    // Dates are written with the C locale's digits and month names, so they
    // are read with them too, whatever the system's language.
    return QLocale::c().toDate(text.trimmed(), shortDateFormat);
}

const FormatSettings& formatSettings()
{
    return Environment::current().formatSettings();
}

FormatSettings russianFormatSettings()
{
    FormatSettings s;
    s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    s.longTimeFormat = QStringLiteral("H:mm:ss");
    s.dateSeparator = QLatin1Char('.');
    s.timeSeparator = QLatin1Char(':');
    s.decimalSeparator = QLatin1Char(',');
    s.longMonthNames = QStringList{
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    s.shortMonthNames = QStringList{
        QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"), QStringLiteral("апр"),
        QStringLiteral("май"), QStringLiteral("июн"), QStringLiteral("июл"), QStringLiteral("авг"),
        QStringLiteral("сен"), QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
    return s;
}

FormatSettings systemFormatSettings()
{
    return formatSettingsOf(QLocale::system());
}

FormatSettings formatSettingsOf(const QLocale& locale)
{
    FormatSettings s;
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    // Two-digit years read badly back; the short format shows four.
    if (!s.shortDateFormat.contains(QLatin1String("yyyy")))
        s.shortDateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    s.longTimeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long format of some locales ends with the time zone; we show local times only.
    s.longTimeFormat.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    s.longTimeFormat = s.longTimeFormat.trimmed();
    s.dateSeparator = firstSeparator(s.shortDateFormat, QLatin1Char('.'));
    s.timeSeparator = firstSeparator(s.longTimeFormat, QLatin1Char(':'));
    s.decimalSeparator =
        locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    for (int m = 1; m <= 12; ++m) {
        s.longMonthNames << locale.standaloneMonthName(m, QLocale::LongFormat);
        s.shortMonthNames << locale.standaloneMonthName(m, QLocale::ShortFormat);
    }
    return s;
}
