#include "support/OutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool writeDirectly(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    // Unbuffered: a device that refuses the bytes (a full disk) says so at
    // the write, with the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            *error = file.errorString();
            return false;
        }
        done += n;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool replaceAtOnce(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool writeOutputFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // QFileInfo follows symbolic links: a link to a device is a device.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir())
        return writeDirectly(path, bytes, error);
    return replaceAtOnce(path, bytes, error);
}
