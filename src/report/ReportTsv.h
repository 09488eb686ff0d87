#pragma once

#include "report/ReportTable.h"

#include <QByteArray>
#include <QString>

// The report as tab-separated text for scripts: UTF-8 without a byte-order
// mark, LF line ends, a first line of the columns' field names (SITE, NAME,
// ...), then one line per row in the table's order. Numbers are exact, in
// C-locale form ("1234567", "0.5"), independent of the regional settings;
// a null value is empty. Tabs, line breaks and backslashes inside text are
// written as \t, \n, \r and \\, other control characters as \xHH, so every
// row is one line and no control byte reaches a terminal.
QByteArray reportTsv(const ReportTable& table);

// Writes reportTsv as writeReportFile writes: all or nothing for a file,
// directly to a device or a pipe; a failure throws EDatabaseError naming
// the file.
void writeReportTsv(const ReportTable& table, const QString& path);
