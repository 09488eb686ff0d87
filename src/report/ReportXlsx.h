#pragma once

#include "report/ReportTable.h"

#include <QByteArray>
#include <QString>

// The report as an Excel workbook (XLSX, written by libxlsxwriter), one
// sheet "Трафик":
// - the heading lines (reportHeading: period, thresholds, a filter), then an
//   empty row;
// - the columns' titles, bold, with an auto-filter over them and the rows,
//   and the sheet frozen below them, so that the titles stay in view;
// - the rows in the table's order: texts as texts, numbers as numbers with
//   their exact values (traffic in bytes), shown with digit groups;
// - a totals row, "Итого" in the first text column.
// A text that a spreadsheet would run as a formula gets a leading
// apostrophe (OutputText::spreadsheetText), as in CSV; characters XML
// forbids are replaced; a text longer than a cell holds (32767 characters)
// is cut.
//
// The bytes of the workbook. Throws EDatabaseError when the workbook cannot
// be made (its temporary file cannot be written).
QByteArray reportXlsx(const ReportTable& table);
// Writes the workbook as the other outputs are written (writeReportFile:
// all or nothing under the name; a device or a pipe is written to).
// Throws EDatabaseError naming the file.
void writeReportXlsx(const ReportTable& table, const QString& path);
