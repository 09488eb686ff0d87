// The table-file factory: the driver is chosen by the file's extension, or
// a folder or log file name for a Squid log. It sits above the formats,
// which know only the TableFile interface.
#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/ParadoxFile.h"
#include "data/squid/SquidLog.h"
#include "data/squid/SquidTotalsTable.h"

#include <QFileInfo>

namespace {
enum class Driver { DBase, Paradox, Squid, None };

Driver driverFor(const QString& path)
{
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (ext == QLatin1String("dbf"))
        return Driver::DBase;
    if (ext == QLatin1String("db"))
        return Driver::Paradox;
    if (info.isDir() || SquidLogTable::isLogFileName(info.fileName()) ||
        ext == QLatin1String("log") || ext == QLatin1String("gz"))
        return Driver::Squid;
    return Driver::None;
}

[[noreturn]] void unknownDriver(const QString& path)
{
    throw EDatabaseError(
        formatMessage("%s: неизвестный тип таблицы (ожидается .dbf, .db или журнал Squid)", path));
}
} // namespace

std::unique_ptr<TableFile> openTableFile(const QString& path, bool readOnly)
{
    switch (driverFor(path)) {
    case Driver::DBase:
        return DbfFile::open(path, readOnly);
    case Driver::Paradox:
        return ParadoxFile::open(path, readOnly);
    case Driver::Squid:
        if (!readOnly)
            throw EDatabaseError(formatMessage("%s: журнал Squid только читается", path));
        return SquidLogTable::open(path);
    case Driver::None:
        break;
    }
    unknownDriver(path);
}

std::unique_ptr<TableFile> openTableTotals(const QString& path, const DayRange& days)
{
    if (driverFor(path) == Driver::Squid)
        return SquidTotalsTable::open(path, SquidLogOptions::current(), days);
    return openTableFile(path, true);
}

std::unique_ptr<TableFile> openTableFileForUpdate(const QString& path)
{
    try {
        return openTableFile(path, false);
    } catch (const EDatabaseError&) {
        const std::exception_ptr writing = std::current_exception();
        try {
            return openTableFile(path, true);
        } catch (const EDatabaseError&) {
            std::rethrow_exception(writing);
        }
    }
}

std::unique_ptr<TableFile> createTableFile(const QString& path,
                                           const std::vector<TableFieldSpec>& fields)
{
    switch (driverFor(path)) {
    case Driver::DBase:
        return DbfFile::create(path, fields);
    case Driver::Paradox:
        return ParadoxFile::create(path, fields);
    case Driver::Squid:
    case Driver::None:
        break;
    }
    unknownDriver(path);
}
