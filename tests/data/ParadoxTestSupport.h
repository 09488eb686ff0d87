#pragma once

// Helpers of the Paradox table tests: file bytes, little-endian numbers of
// headers, copies of corpus tables, the message of a refused call.
#include "data/DatabaseError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace ParadoxTestSupport {

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline int u16(const QByteArray& bytes, int at)
{
    return int(uchar(bytes.at(at))) | (int(uchar(bytes.at(at + 1))) << 8);
}

inline qint32 i32(const QByteArray& bytes, int at)
{
    return qint32(quint32(u16(bytes, at)) | (quint32(u16(bytes, at + 2)) << 16));
}

// n little-endian bytes of v.
inline QByteArray le(int n, quint32 v)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

inline QString corpusTable(const QString& relative)
{
    return QStringLiteral(TRAFFIC_CORPUS_DIR "/paradox/") + relative;
}

// A writable copy of a corpus table in dir.
inline QString copyOf(const QTemporaryDir& dir, const QString& relative)
{
    const QString path = dir.filePath(relative.section(QLatin1Char('/'), -1));
    QFile::remove(path);
    QFile::copy(corpusTable(relative), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The message of the EDatabaseError that fn throws; empty when it throws none.
inline QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return QString();
}

} // namespace ParadoxTestSupport
