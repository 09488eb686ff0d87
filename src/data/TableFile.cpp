#include "data/TableFile.h"

#include "data/DatabaseError.h"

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

QString tableFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("файл не найден");
    if (!info.isFile())
        return QStringLiteral("это не обычный файл (а папка, канал или устройство)");
    return QString();
}
