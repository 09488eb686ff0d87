/*
 * Turns report values into the text shown in the window and on the exported page. groupedNumber
 * underlies every numeric display. sizeText scales bytes into a unit before grouping, and
 * reportCellText picks a format by column kind. The two totalsText forms join the totals of the
 * non-text columns into one line; the table form first gathers table.total for each column.
 */
#include "report/ReportFormat.h"

#include "support/FormatSettings.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

QString groupedNumber(double value, int decimals)
{
    const bool negative = value < 0;
    // The sign is set aside so that grouping sees digits only. The 'f' form rounds to `decimals`,
    // so 1234.56 with 1 decimal gives 1234.6.
    const QString digits = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? digits : digits.left(point);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A space goes before each digit whose count of remaining digits is a multiple of three,
        // so 1234567 becomes 1 234 567.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char(' ');
        grouped += whole.at(i);
    }
    // The fraction follows the regional separator. With 0 decimals there is no point and so no
    // fraction.
    if (point >= 0)
        grouped += formatSettings().decimalSeparator + digits.mid(point + 1);
    // A value that rounds to zero shows no sign.
    if (negative && grouped.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        grouped.prepend(QLatin1Char('-'));
    return grouped;
}

QString sizeText(double bytes, SizeUnit unit)
{
    switch (unit) {
    case SizeUnit::Kbytes:
        // 1234567 bytes / 1024 = 1205.63, shown as 1 205,6 with a comma separator.
        return groupedNumber(bytes / 1024, 1);
    case SizeUnit::Mbytes:
        return groupedNumber(bytes / (1024.0 * 1024.0), 2);
    case SizeUnit::Bytes:
        break;
    }
    // Bytes, and any value outside the listed units, show as a whole number.
    return groupedNumber(bytes);
}

QString sizeUnitName(SizeUnit unit)
{
    switch (unit) {
    case SizeUnit::Kbytes:
        return QStringLiteral("Кбайт");
    case SizeUnit::Mbytes:
        return QStringLiteral("Мбайт");
    case SizeUnit::Bytes:
        break;
    }
    return QStringLiteral("байт");
}

QString sizeUnitPlural(SizeUnit unit)
{
    switch (unit) {
    case SizeUnit::Kbytes:
        return QStringLiteral("Кбайтах");
    case SizeUnit::Mbytes:
        return QStringLiteral("Мбайтах");
    case SizeUnit::Bytes:
        break;
    }
    return QStringLiteral("байтах");
}

QString reportCellText(const ReportColumn& column, const QVariant& value, SizeUnit unit)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (column.kind) {
    case ReportColumnKind::Bytes:
        return sizeText(value.toDouble(), unit);
    case ReportColumnKind::Seconds:
    case ReportColumnKind::Count: {
        // Times are whole seconds in the log; a fraction is kept when there is one.
        const double v = value.toDouble();
        // Whole values show without a fraction; others keep one decimal, so 12.34 shows as 12,3.
        return groupedNumber(v, v == std::floor(v) ? 0 : 1);
    }
    case ReportColumnKind::Text:
        break;
    }
    return value.toString();
}

QString totalsText(const ReportTable& table, SizeUnit unit)
{
    std::vector<QVariant> totals;
    for (size_t c = 0; c < table.columns.size(); ++c)
        totals.push_back(table.total(int(c)));
    return totalsText(table.columns, totals, unit);
}

QString totalsText(const std::vector<ReportColumn>& columns, const std::vector<QVariant>& totals,
                   SizeUnit unit)
{
    QStringList parts;
    for (size_t c = 0; c < columns.size(); ++c) {
        const ReportColumn& column = columns[c];
        // Text columns have no total and are left out of the line.
        if (column.kind == ReportColumnKind::Text)
            continue;
        // totals is read by column position with at(), which throws std::out_of_range when it has
        // fewer entries than there are columns.
        parts << column.title + QLatin1Char(' ') + reportCellText(column, totals.at(c), unit);
    }
    return QStringLiteral("Итого (трафик в %1): ").arg(sizeUnitPlural(unit)) +
           parts.join(QStringLiteral("; "));
}
