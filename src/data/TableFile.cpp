#include "data/TableFile.h"

#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/ParadoxFile.h"

#include <QFileInfo>

int TableFile::fieldIndex(const QString& name) const
{
    const auto& defs = fields();
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool TableFile::holdsValue(int recNo, int field, const QVariant& value) const
{
    if (recNo < 0 || recNo >= recordCount())
        return false;
    const QVariant stored = this->value(recNo, field);
    if (!value.isValid() || !stored.isValid())
        return value.isValid() == stored.isValid();
    return value == stored;
}

bool TableFile::textStartsWith(int recNo, int field, const QString& prefix,
                               Qt::CaseSensitivity cs) const
{
    const QVariant v = value(recNo, field);
    return v.isValid() && v.toString().startsWith(prefix, cs);
}

namespace {
enum class Driver { DBase, Paradox, None };

Driver driverFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("dbf"))
        return Driver::DBase;
    if (ext == QLatin1String("db"))
        return Driver::Paradox;
    return Driver::None;
}

[[noreturn]] void unknownDriver(const QString& path)
{
    throw EDatabaseError(
        formatMessage("%s: неизвестный тип таблицы (ожидается .dbf или .db)", path));
}
} // namespace

std::unique_ptr<TableFile> openTableFile(const QString& path, bool readOnly)
{
    switch (driverFor(path)) {
    case Driver::DBase:
        return DbfFile::open(path, readOnly);
    case Driver::Paradox:
        return ParadoxFile::open(path, readOnly);
    case Driver::None:
        break;
    }
    unknownDriver(path);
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

QString tableFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("файл не найден");
    if (!info.isFile())
        return QStringLiteral("это не обычный файл (а папка, канал или устройство)");
    return QString();
}

std::unique_ptr<TableFile> createTableFile(const QString& path,
                                           const std::vector<TableFieldSpec>& fields)
{
    switch (driverFor(path)) {
    case Driver::DBase:
        return DbfFile::create(path, fields);
    case Driver::Paradox:
        return ParadoxFile::create(path, fields);
    case Driver::None:
        break;
    }
    unknownDriver(path);
}
