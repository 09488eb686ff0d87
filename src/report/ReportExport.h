#pragma once

#include "report/ReportFormat.h"

#include <QString>

// The report's file outputs. Each writes the table's rows in its order and
// columns, with the columns' titles.
//
// Files are written beside the target and renamed over it in one step: a
// write that fails leaves the target as it was, never half written. A
// device or a named pipe is written to directly (OutputFile.h). A failure
// throws EDatabaseError with a Russian message naming the file.

// CSV as a Russian spreadsheet opens it directly: UTF-8 with a byte-order
// mark, ";" between cells, CR LF after each line, a title line first.
// Numbers keep their exact values (no digit groups, the regional decimal
// separator); cells holding ";", '"' or a line break are quoted. A text that
// a spreadsheet would run as a formula (it begins with "=", "+", "-", "@", a
// tab or a carriage return) is quoted with a leading apostrophe, so that the
// spreadsheet shows it as text.
QByteArray reportCsv(const ReportTable& table);
void writeReportCsv(const ReportTable& table, const QString& path);

// One self-contained XHTML page (it also reads as XML; characters that XML
// forbids are replaced by U+FFFD): title, period,
// thresholds and filter, the totals line, and the table with a totals row;
// a click on a column heading sorts the rows by it (numbers by their exact
// value, kept in each cell's data-value). Byte columns in `unit`.
QString reportHtml(const ReportTable& table, SizeUnit unit);
void writeReportHtml(const ReportTable& table, const QString& path, SizeUnit unit);

// The heading lines of a report: "Отчёт по трафику за 01.06.2024 - 30.06.2024"
// and "Пороги: ...", plus "Фильтр: ..." when a filter other than the
// thresholds' own is in force.
QStringList reportHeading(const ReportTable& table);

// Writes any bytes in the same way (a picture of a chart, say).
void writeReportFile(const QString& path, const QByteArray& bytes);
