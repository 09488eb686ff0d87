#include "data/dbase/DbfMemoFile.h"

#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "data/dbase/MapGuard.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace {

constexpr int kDbtBlockSize = 512;
constexpr int kBlockHeaderSize = 8;

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint32 be32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

} // namespace

QString DbfMemoFile::locate(const QString& tablePath, Dbf::MemoKind kind)
{
    const QFileInfo info(tablePath);
    const QString wanted =
        info.completeBaseName() +
        (kind == Dbf::MemoKind::Fpt ? QLatin1String(".fpt") : QLatin1String(".dbt"));
    const QDir dir = info.absoluteDir();
    if (dir.exists(wanted))
        return dir.filePath(wanted);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return QString();
}

DbfMemoFile::DbfMemoFile(const QString& path, Dbf::MemoKind kind, quint8 tableVersion,
                         bool inMemory)
    : m_file(path), m_kind(kind), m_dbtHeaderBlockSize((tableVersion & 0x08) != 0),
      m_inMemory(inMemory)
{
    const QString problem = tableFileProblem(path);
    if (!problem.isEmpty())
        fail(problem);
    if (!m_file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("не удалось открыть файл примечаний: %1").arg(m_file.errorString()));
    map();
}

DbfMemoFile::~DbfMemoFile()
{
    unmap();
}

void DbfMemoFile::unmap()
{
    m_guard.reset();
    if (m_copy)
        m_copy.reset();
    else if (m_map)
        m_file.unmap(m_map);
    m_map = nullptr;
}

void DbfMemoFile::fail(const QString& problem) const
{
    throw EDatabaseError(formatMessage("%s: %s", m_file.fileName(), problem));
}

void DbfMemoFile::map()
{
    unmap();
    m_size = m_file.size();
    if (m_size <= 0)
        return;
    if (!m_inMemory) {
        m_map = m_file.map(0, m_size);
        if (m_map) {
            m_guard = std::make_unique<MapGuard>(m_map, m_size);
            if (!m_guard->active()) {
                m_guard.reset();
                m_file.unmap(m_map);
                m_map = nullptr;
            }
        }
        m_inMemory = !m_map;
    }
    if (m_inMemory) {
        m_copy.reset(new uchar[size_t(m_size)]);
        if (!m_file.seek(0) ||
            m_file.read(reinterpret_cast<char*>(m_copy.get()), m_size) != m_size) {
            m_copy.reset();
            m_size = 0;
            fail(QStringLiteral("не удалось прочитать файл примечаний: %1")
                     .arg(m_file.errorString()));
        }
        m_map = m_copy.get();
    }
}

void DbfMemoFile::refresh()
{
    if (m_file.size() != m_size || m_inMemory || (m_guard && m_guard->faults() != 0))
        map();
}

QByteArray DbfMemoFile::held(const uchar* p, qint64 length, quint32 block) const
{
    QByteArray bytes(reinterpret_cast<const char*>(p), qsizetype(length));
    if (m_guard && m_guard->faults() != 0)
        fail(QStringLiteral("примечание в блоке %1 не прочитано: другая программа укоротила файл")
                 .arg(block));
    return bytes;
}

QByteArray DbfMemoFile::read(quint32 block) const
{
    int blockSize = kDbtBlockSize;
    if (m_kind == Dbf::MemoKind::Fpt) {
        if (m_size < 8)
            fail(QStringLiteral("заголовок файла примечаний обрезан"));
        blockSize = (m_map[6] << 8) | m_map[7];
    } else if (m_dbtHeaderBlockSize && m_size >= 22) {
        const int stored = m_map[20] | (m_map[21] << 8);
        if (stored != 0)
            blockSize = stored;
    }
    if (blockSize <= 0)
        fail(QStringLiteral("недопустимый размер блока файла примечаний (%1)").arg(blockSize));

    const qint64 offset = qint64(block) * blockSize;
    if (block == 0 || offset >= m_size)
        fail(QStringLiteral("примечание в блоке %1 лежит за концом файла").arg(block));
    const uchar* p = m_map + offset;
    const qint64 available = m_size - offset;

    if (m_kind == Dbf::MemoKind::Fpt) {
        if (available < kBlockHeaderSize)
            fail(QStringLiteral("примечание в блоке %1 обрезано").arg(block));
        const quint32 length = be32(p + 4);
        if (length > available - kBlockHeaderSize)
            fail(QStringLiteral("примечание в блоке %1 длиной %2 байт выходит за конец файла")
                     .arg(block)
                     .arg(length));
        return held(p + kBlockHeaderSize, length, block);
    }
    if (available >= kBlockHeaderSize && p[0] == 0xFF && p[1] == 0xFF && p[2] == 0x08 &&
        p[3] == 0x00) {
        const quint32 length = le32(p + 4);
        if (length < quint32(kBlockHeaderSize) || length > available)
            fail(QStringLiteral("примечание в блоке %1 имеет недопустимую длину %2")
                     .arg(block)
                     .arg(length));
        return held(p + kBlockHeaderSize, length - kBlockHeaderSize, block);
    }
    // dBase III: the text runs to the end-of-file mark.
    const void* end = std::memchr(p, 0x1A, size_t(available));
    const qint64 length = end ? static_cast<const uchar*>(end) - p : available;
    return held(p, length, block);
}
