#include "report/LogSource.h"

#include "data/PathResolver.h"
#include "data/sql/SqlTokenizer.h"
#include "data/squid/SquidLog.h"
#include "data/squid/SquidTotalsTable.h"

#include <QDir>
#include <QFileInfo>

namespace LogSource {

namespace {

bool namesFile(const QString& log)
{
    return !log.isEmpty() && !log.endsWith(QLatin1Char('/')) && !log.endsWith(QLatin1Char('\\')) &&
           QFileInfo(log).isFile();
}

QString folderOf(const QString& log)
{
    return log.isEmpty() ? QStringLiteral(".") : log;
}

} // namespace

Format& forcedFormat()
{
    static Format format = Format::Auto;
    return format;
}

Format formatFromText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("dbf") || t == QLatin1String("dbase"))
        return Format::DBase;
    if (t == QLatin1String("squid"))
        return Format::Squid;
    return Format::Auto;
}

Kind kindOf(const QString& log)
{
    if (namesFile(log))
        return log.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive) ? Kind::DBase : Kind::Squid;
    switch (forcedFormat()) {
    case Format::DBase:
        return Kind::DBase;
    case Format::Squid:
        return Kind::Squid;
    case Format::Auto:
        break;
    }
    if (!resolvePath(QString(), log + QStringLiteral("history.dbf")).isEmpty())
        return Kind::DBase;
    return SquidLogTable::folderHoldsLog(folderOf(log)) ? Kind::Squid : Kind::DBase;
}

QString tablePath(const QString& log)
{
    if (namesFile(log))
        return log;
    return kindOf(log) == Kind::Squid ? folderOf(log) : log + QStringLiteral("history.dbf");
}

QString tableNameInFolder(const QString& log)
{
    if (namesFile(log))
        return quoteSqlName(log);
    return kindOf(log) == Kind::Squid ? quoteSqlName(QStringLiteral("."))
                                      : QStringLiteral("history.dbf");
}

QString kindText(Kind kind)
{
    return kind == Kind::Squid ? QStringLiteral("Squid (access.log)")
                               : QStringLiteral("dBase (history.dbf)");
}

TableOpener reportOpener(const ReportPeriod& period)
{
    const DayRange days{period.from, period.to};
    return [days](const QString& path, bool forWriting) -> std::shared_ptr<TableFile> {
        if (forWriting)
            return openTableDirectly(path, true);
        return openTableTotals(path, days);
    };
}

QString totalsCacheFolder(const QString& workDirectory)
{
    return QDir(workDirectory.isEmpty() ? QDir::currentPath() : workDirectory)
        .absoluteFilePath(QStringLiteral("squid-cache"));
}

QString skippedLinesText(const TableFile* table)
{
    SquidLogTable::Skipped s;
    if (const auto* lines = dynamic_cast<const SquidLogTable*>(table))
        s = lines->skipped();
    else if (const auto* totals = dynamic_cast<const SquidTotalsTable*>(table))
        s = totals->skipped();
    if (s.count == 0)
        return QString();
    return QStringLiteral("Пропущено строк: %1 (первая: %2, строка %3)")
        .arg(s.count)
        .arg(s.firstFile)
        .arg(s.firstLine);
}

} // namespace LogSource
