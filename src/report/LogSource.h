#pragma once

#include "data/sql/LocalSql.h"
#include "report/ReportPeriod.h"

#include <QString>

class TableFile;

// Which log a log folder holds: the proxy's dBase table history.dbf, or
// Squid's access.log with its rotations. The log is named as the window
// keeps its folder ("" the current folder, else ending in a separator) or
// by one file (a history.dbf, or a Squid log file read alone).
namespace LogSource {

enum class Format { Auto, DBase, Squid };
enum class Kind { DBase, Squid };

// The format the settings force, Auto when they leave it to detection.
Format& forcedFormat();
// The setting's text ("auto", "dbf", "squid") as a format; Auto for others.
Format formatFromText(const QString& text);

// The log's kind: forced by the setting, else history.dbf where the folder
// has one, else Squid where it holds access.log or a rotation of it, else
// dBase (whose missing file the window then reports).
Kind kindOf(const QString& log);

// The path of the log's table for the local SQL: the folder's history.dbf,
// the folder itself for a Squid log (the engine reads its rotations as one
// table), or the file named.
QString tablePath(const QString& log);
// The same, as a table name in a statement whose database folder is the
// log folder: history.dbf, or "." for a Squid folder.
QString tableNameInFolder(const QString& log);

// "dBase (history.dbf)" or "Squid (access.log)", for the window's status line.
QString kindText(Kind kind);

// How the tables of a report over `period` are opened: a Squid log as its
// totals (SquidTotalsTable) for the period's days, which is all a report
// and the groupings of its records read (they select records by a DATE in
// the period), any other table as openTableDirectly does.
TableOpener reportOpener(const ReportPeriod& period);

// The folder in `workDirectory` ("" the current folder) where the totals
// of a Squid log's closed files are kept.
QString totalsCacheFolder(const QString& workDirectory);

// "Пропущено строк: N (первая: файл, строка K)" for the unreadable lines
// of a Squid log table; empty for any other table or when none was skipped.
QString skippedLinesText(const TableFile* table);

} // namespace LogSource
