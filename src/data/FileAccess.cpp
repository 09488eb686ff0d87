#include "data/FileAccess.h"

#include "support/Environment.h"

#include <QFile>

bool openTableDevice(QFile& file, QIODevice::OpenMode mode, QString* error)
{
    const QString reason =
        Environment::current().part<FileOpening>().refusal(file.fileName(), mode);
    if (!reason.isEmpty()) {
        *error = reason;
        return false;
    }
    if (file.open(mode))
        return true;
    *error = file.errorString();
    return false;
}

FileOpening::~FileOpening() = default;

QString FileOpening::refusal(const QString&, QIODevice::OpenMode) const
{
    return QString();
}

FileOpening& FileOpening::standard()
{
    static FileOpening opening;
    return opening;
}
