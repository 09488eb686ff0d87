#pragma once

#include "report/ReportTable.h"

#include <QString>

// The unit the byte columns of a report are shown in.
enum class SizeUnit {
    Bytes,  // "1 234 567"
    Kbytes, // the bytes / 1024, one decimal: "1 205,6"
    Mbytes, // the bytes / 1024², two decimals: "1,18"
};

// A number with its digits in groups of three separated by spaces and
// `decimals` digits after the regional decimal separator.
QString groupedNumber(double value, int decimals = 0);
// A byte count in a unit, grouped.
QString sizeText(double bytes, SizeUnit unit);
// The unit's name for headings: "байт", "Кбайт", "Мбайт".
QString sizeUnitName(SizeUnit unit);
// A value of a report column as shown: text as is, byte counts in the
// unit, seconds and counts grouped; a null value is empty.
QString reportCellText(const ReportColumn& column, const QVariant& value, SizeUnit unit);
// The unit's name after "в": "байтах", "Кбайтах", "Мбайтах".
QString sizeUnitPlural(SizeUnit unit);
// The totals in one line: "Итого (трафик в байтах): Входящий трафик 1 234;
// ...; Файлов 7" (the numeric columns of the table, in its order, by their
// titles).
QString totalsText(const ReportTable& table, SizeUnit unit);
// The same line from the columns and their totals (reportColumnTotals).
QString totalsText(const std::vector<ReportColumn>& columns, const std::vector<QVariant>& totals,
                   SizeUnit unit);
