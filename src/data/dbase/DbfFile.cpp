#include "data/dbase/DbfFile.h"

#include "data/DatabaseError.h"
#include "data/FileAccess.h"
#include "data/dbase/DbfFieldCodec.h"
#include "data/dbase/DbfHeader.h"
#include "data/dbase/DbfMemoFile.h"
#include "data/dbase/DbfText.h"
#include "data/dbase/MapGuard.h"

#include <QFile>
#include <QFileInfo>
#include <climits>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

} // namespace

DbfFile::DbfFile() = default;

DbfFile::~DbfFile()
{
    unmapFile();
}

void DbfFile::fail(const QString& problem) const
{
    throw EDatabaseError(formatMessage("%s: %s", m_path, problem));
}

std::unique_ptr<DbfFile> DbfFile::open(const QString& path, bool readOnly)
{
    return openFile(path, readOnly, false);
}

std::unique_ptr<DbfFile> DbfFile::openInMemory(const QString& path)
{
    return openFile(path, true, true);
}

std::unique_ptr<DbfFile> DbfFile::openFile(const QString& path, bool readOnly, bool inMemory)
{
    std::unique_ptr<DbfFile> t(new DbfFile);
    t->m_path = path;
    t->m_readOnly = readOnly;
    t->m_inMemory = inMemory;
    const QString problem = tableFileProblem(path);
    if (!problem.isEmpty())
        t->fail(problem);
    t->m_file = std::make_unique<QFile>(path);
    const QIODevice::OpenMode mode =
        (readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    QString error;
    if (!openTableDevice(*t->m_file, mode, &error))
        t->fail(readOnly ? QStringLiteral("не удалось открыть файл: %1").arg(error)
                         : QStringLiteral("не удалось открыть файл для записи: %1").arg(error));
    t->mapFile();
    t->m_layout = std::make_unique<Dbf::Layout>(Dbf::parseHeader(t->m_map, t->m_mapSize, path));
    const Dbf::Layout& layout = *t->m_layout;
    t->m_text = std::make_unique<DbfText>(layout.codePage);
    t->m_headerLength = layout.headerLength;
    t->m_recordLength = layout.recordLength;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const Dbf::FieldLayout& f = layout.fields[i];
        if (f.hidden)
            continue;
        TableFieldDef def;
        def.name = f.name;
        def.type = f.fieldType;
        def.size = (f.type == 'C' || f.type == 'V' || f.type == 'Q') ? f.width : 0;
        def.decimals = f.type == 'C' ? 0 : f.decimals;
        def.nativeType = f.type;
        def.nativeWidth = f.width;
        t->m_fields.push_back(def);
        t->m_layoutIndex.push_back(int(i));
        t->m_offsets.push_back(f.offset);
        t->m_widths.push_back(f.width);
    }
    t->countRecords(layout.headerRecordCount);
    if (layout.hasMemoFields)
        t->openMemo();
    return t;
}

void DbfFile::unmapFile()
{
    m_guard.reset();
    m_seenFaults = 0;
    if (m_copy) {
        m_copy.reset();
    } else if (m_map) {
        m_file->unmap(m_map);
    }
    m_map = nullptr;
    m_mapSize = 0;
}

void DbfFile::mapFile()
{
    unmapFile();
    m_tail.clear();
    const qint64 size = m_file->size();
    if (size < Dbf::kBaseHeaderSize)
        fail(QStringLiteral("файл не является таблицей dBase: он короче заголовка"));
    if (!m_inMemory) {
        m_map = m_file->map(0, size);
        if (!m_map && !m_readOnly)
            fail(QStringLiteral("не удалось отобразить файл в память: %1")
                     .arg(m_file->errorString()));
        if (m_map) {
            m_guard = std::make_unique<MapGuard>(m_map, size);
            if (!m_guard->active()) {
                // An unwatched mapping could end the process: read a copy.
                m_guard.reset();
                m_file->unmap(m_map);
                m_map = nullptr;
                if (!m_readOnly)
                    fail(QStringLiteral("слишком много открытых таблиц"));
            }
        }
        m_inMemory = !m_map;
    }
    if (m_inMemory) {
        m_copy.reset(new uchar[size_t(size)]);
        if (!m_file->seek(0) || m_file->read(reinterpret_cast<char*>(m_copy.get()), size) != size) {
            m_copy.reset();
            fail(QStringLiteral("не удалось прочитать файл: %1").arg(m_file->errorString()));
        }
        m_map = m_copy.get();
    }
    m_mapSize = size;
}

void DbfFile::countRecords(quint32 headerCount)
{
    const qint64 whole = (m_mapSize - m_headerLength) / m_recordLength;
    const qint64 n = qMin<qint64>(qMin<qint64>(qint64(headerCount), whole), INT_MAX);
    m_recordCount = int(n);
    m_mappedRecords = m_recordCount;
}

void DbfFile::openMemo()
{
    m_memo.reset();
    m_memoError.clear();
    const QString memoPath = DbfMemoFile::locate(m_path, m_layout->memoKind);
    if (memoPath.isEmpty()) {
        const QFileInfo info(m_path);
        m_memoError =
            formatMessage("%s: файл примечаний %s не найден", m_path,
                          info.completeBaseName() + (m_layout->memoKind == Dbf::MemoKind::Fpt
                                                         ? QLatin1String(".fpt")
                                                         : QLatin1String(".dbt")));
        return;
    }
    try {
        m_memo = std::make_unique<DbfMemoFile>(memoPath, m_layout->memoKind, m_layout->version,
                                               m_inMemory);
    } catch (const EDatabaseError& e) {
        m_memoError = e.message();
    }
}

bool DbfFile::faulted() const
{
    return m_guard && m_guard->faults() != m_seenFaults;
}

qint64 DbfFile::currentSize() const
{
#if defined(Q_OS_UNIX)
    // One system call, without QFile's own bookkeeping around it.
    struct stat st;
    if (::fstat(m_file->handle(), &st) == 0)
        return qint64(st.st_size);
#endif
    return m_file->size();
}

bool DbfFile::noticeShrink() const
{
    if (!m_map || m_copy)
        return false; // a copy in memory cannot shrink
    qint64 limit = currentSize();
    if (m_guard) {
        // Records appended since the mapping lie past it; only zero pages limit.
        m_seenFaults = m_guard->faults();
        if (m_seenFaults != 0)
            limit = qMin(limit, m_guard->zeroFrom());
    }
    qint64 whole = limit < m_headerLength ? 0 : (limit - m_headerLength) / m_recordLength;
    // An older copy put over the file counts fewer records in its header.
    // (Read through the guard: a header gone with the file reads as zeros.)
    if (limit >= 8)
        whole = qMin<qint64>(whole, le32(m_map + 4));
    if (whole >= m_recordCount)
        return false;
    m_recordCount = int(whole);
    if (m_mappedRecords >= m_recordCount) {
        m_mappedRecords = m_recordCount;
        m_tail.clear();
    } else {
        m_tail.truncate(qsizetype(m_recordCount - m_mappedRecords) * m_recordLength);
    }
    ++m_shrinks;
    return true;
}

void DbfFile::checkSize()
{
    noticeShrink();
}

void DbfFile::checkReadHeld(int recNo) const
{
    // A file cut short reads as zeros past its end, in the page it now ends
    // in too (there without a fault). A record's flag byte is never zero,
    // and its last byte seldom is: either one sends us to the file's size.
    const char* p = recordData(recNo);
    if (!faulted() && p[0] != 0 && p[m_recordLength - 1] != 0)
        return;
    noticeShrink();
    if (recNo >= m_recordCount)
        fail(QStringLiteral("записи %1 больше нет: другая программа укоротила файл (записей "
                            "осталось: %2)")
                 .arg(recNo)
                 .arg(m_recordCount));
}

void DbfFile::refresh()
{
    const int before = m_recordCount;
    // No record is readable until the file has been checked again: a failed
    // refresh leaves an empty table rather than reads past a shrunk file.
    m_recordCount = 0;
    m_mappedRecords = 0;
    const qint64 size = currentSize();
    // Pages the guard replaced by zeros are the file's again only when mapped anew.
    if (size != m_mapSize || m_inMemory || (m_guard && m_guard->faults() != 0))
        mapFile();
    else
        m_tail.clear();
    if (size < m_headerLength)
        fail(QStringLiteral("файл стал короче своего заголовка"));
    // The proxy only appends; a header of another layout is another file.
    if (le16(m_map + 8) != m_headerLength || le16(m_map + 10) != m_recordLength)
        fail(QStringLiteral("структура таблицы изменилась; откройте таблицу заново"));
    countRecords(le32(m_map + 4));
    if (m_recordCount < before)
        ++m_shrinks;
    if (m_layout->hasMemoFields) {
        if (m_memo) {
            try {
                m_memo->refresh();
            } catch (const EDatabaseError& e) {
                m_memo.reset();
                m_memoError = e.message();
            }
        } else {
            openMemo();
        }
    }
}

QString DbfFile::fileName() const
{
    return m_path;
}

const std::vector<TableFieldDef>& DbfFile::fields() const
{
    return m_fields;
}

bool DbfFile::isReadOnly() const
{
    return m_readOnly;
}

int DbfFile::recordCount() const
{
    return m_recordCount;
}

quint8 DbfFile::version() const
{
    return m_layout->version;
}

int DbfFile::codePage() const
{
    return m_layout->codePage;
}

QDate DbfFile::lastUpdate() const
{
    return m_map ? QDate(1900 + m_map[1], m_map[2], m_map[3]) : QDate();
}

void DbfFile::checkRecord(int recNo) const
{
    if (faulted())
        noticeShrink();
    if (recNo < 0 || recNo >= m_recordCount)
        fail(QStringLiteral("нет записи с номером %1 (записей в таблице: %2)")
                 .arg(recNo)
                 .arg(m_recordCount));
}

void DbfFile::checkField(int field) const
{
    if (field < 0 || field >= int(m_fields.size()))
        fail(QStringLiteral("нет поля с номером %1 (полей в таблице: %2)")
                 .arg(field)
                 .arg(m_fields.size()));
}

const Dbf::FieldLayout& DbfFile::layoutOf(int field) const
{
    return m_layout->fields[size_t(m_layoutIndex[size_t(field)])];
}

bool DbfFile::isDeleted(int recNo) const
{
    checkRecord(recNo);
    const bool deleted = recordData(recNo)[0] == Dbf::kDeleted;
    checkReadHeld(recNo);
    return deleted;
}

QByteArray DbfFile::readMemo(int recNo, const Dbf::FieldLayout& f, bool* isNull) const
{
    const char* record = recordData(recNo);
    *isNull = true;
    if (Dbf::isNullByFlags(f, record, *m_layout))
        return QByteArray();
    quint32 block = 0;
    if (!Dbf::memoBlock(f, record, &block))
        fail(QStringLiteral("в записи %1 поле %2 не содержит номера блока примечания")
                 .arg(recNo)
                 .arg(f.name));
    if (block == 0)
        return QByteArray();
    checkReadHeld(recNo);
    if (!m_memo)
        throw EDatabaseError(m_memoError);
    *isNull = false;
    return m_memo->read(block);
}

QVariant DbfFile::value(int recNo, int field) const
{
    checkRecord(recNo);
    checkField(field);
    const Dbf::FieldLayout& f = layoutOf(field);
    if (f.memo) {
        bool isNull = true;
        const QByteArray bytes = readMemo(recNo, f, &isNull);
        if (isNull)
            return QVariant();
        if (f.fieldType == ftMemo) {
            // Text without its trailing blanks; a NUL inside the stored
            // length is part of the memo.
            qsizetype n = bytes.size();
            while (n > 0 && bytes[n - 1] == ' ')
                --n;
            return m_text->decode(bytes.constData(), n);
        }
        return bytes;
    }
    QVariant v;
    const bool decoded = Dbf::decodeField(f, recordData(recNo), *m_layout, *m_text, &v);
    checkReadHeld(recNo);
    if (!decoded)
        fail(QStringLiteral("в записи %1 повреждено поле %2").arg(recNo).arg(f.name));
    return v;
}

QByteArray DbfFile::memoBytes(int recNo, int field) const
{
    checkRecord(recNo);
    checkField(field);
    const Dbf::FieldLayout& f = layoutOf(field);
    if (!f.memo)
        fail(QStringLiteral("поле %1 не является полем примечаний").arg(f.name));
    bool isNull = true;
    return readMemo(recNo, f, &isNull);
}

QString DbfFile::text(const char* p, int width) const
{
    return m_text->decode(p, Dbf::textLength(p, width));
}

int DbfFile::decodeText(const char* p, int width, char16_t* dst) const
{
    const int n = Dbf::textLength(p, width);
    m_text->decode(p, n, dst);
    return n;
}

bool DbfFile::textStartsWith(int recNo, int field, const QString& prefix,
                             Qt::CaseSensitivity cs) const
{
    checkRecord(recNo);
    checkField(field);
    const Dbf::FieldLayout& f = layoutOf(field);
    // Plain C fields with a prefix that ends in no blank: the first
    // characters decide. Everything else asks the whole value.
    const int n = int(prefix.size());
    if (f.type != 'C' || f.nullBit >= 0 || n == 0 || n > 256 || n > f.width ||
        prefix.back().unicode() <= 32)
        return TableFile::textStartsWith(recNo, field, prefix, cs);
    char16_t buffer[256];
    const int decoded = decodeText(recordData(recNo) + f.offset, n, buffer);
    checkReadHeld(recNo);
    if (decoded != n)
        return false;
    return QStringView(buffer, n).compare(prefix, cs) == 0;
}
