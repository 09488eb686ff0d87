// Writing: in-place field writes, deletion marks, appends, new tables.
#include "data/DatabaseError.h"
#include "data/dbase/DbfFieldCodec.h"
#include "data/dbase/DbfFile.h"
#include "data/dbase/DbfHeader.h"
#include "data/dbase/DbfText.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QVarLengthArray>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#elif defined(Q_OS_WIN)
#define NOMINMAX
#include <windows.h>
#endif

namespace {

// Milliseconds of a monotonic clock, as cheaply as the system gives them.
qint64 coarseMilliseconds()
{
#if defined(CLOCK_MONOTONIC_COARSE)
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Records appended since the last mapping are kept in memory up to this
// size; beyond it the file is mapped again.
constexpr qsizetype kTailLimit = 8 * 1024 * 1024;

void putLe32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QString describe(const QVariant& value)
{
    QString s = value.toString();
    if (s.size() > 40)
        s = s.left(40) + QStringLiteral("…");
    return s;
}

// Where a field's next auto-increment value lives in its descriptor.
int counterOffset(const Dbf::Layout& layout)
{
    return layout.flavor == Dbf::Flavor::DBase7 ? 42 : 19;
}

} // namespace

std::unique_ptr<DbfFile> DbfFile::create(const QString& path,
                                         const std::vector<TableFieldSpec>& fields, int codePage)
{
    if (dbfCodePageFor(dbfLanguageDriverFor(codePage), QByteArray()) != codePage)
        throw EDatabaseError(formatMessage("%s: кодовая страница %s не поддерживается", path,
                                           QString::number(codePage)));
    const QByteArray header = Dbf::buildHeader(fields, codePage, path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDatabaseError(
            formatMessage("%s: не удалось создать файл: %s", path, file.errorString()));
    if (file.write(header) != header.size() || !file.flush())
        throw EDatabaseError(
            formatMessage("%s: не удалось записать файл: %s", path, file.errorString()));
    file.close();
    return open(path, false);
}

void DbfFile::checkWritable() const
{
    if (m_readOnly)
        fail(QStringLiteral("таблица открыта только для чтения, запись невозможна"));
    if (!m_map)
        fail(QStringLiteral("файл таблицы недоступен; откройте таблицу заново"));
}

char* DbfFile::writableRecord(int recNo)
{
    if (recNo >= m_mappedRecords) {
        // Appended since the last mapping: map the grown file.
        mapFile();
        m_mappedRecords = m_recordCount;
    }
    return reinterpret_cast<char*>(m_map) + m_headerLength + qint64(recNo) * m_recordLength;
}

void DbfFile::touchHeaderDate(bool force)
{
    // Asked on every write: the day is looked up only when it may have changed.
    const std::time_t seconds = std::time_t(Clock::secondsSinceEpoch());
    if (seconds < m_todayFrom || seconds >= m_todayUntil) {
        const QDate today = Clock::today();
        m_todayFrom = std::time_t(today.startOfDay().toSecsSinceEpoch());
        m_todayUntil = std::time_t(today.addDays(1).startOfDay().toSecsSinceEpoch());
        uchar header[4] = {};
        Dbf::putUpdateDate(header, today.year(), today.month(), today.day());
        std::memcpy(m_today, header + 1, 3);
    }
    if (force || std::memcmp(m_today, m_map + 1, 3) != 0)
        std::memcpy(m_map + 1, m_today, 3);
}

void DbfFile::encodeInto(const Dbf::FieldLayout& f, const QVariant& value, char* record) const
{
    switch (Dbf::encodeField(f, value, *m_layout, *m_text, record)) {
    case Dbf::EncodeResult::Ok:
        return;
    case Dbf::EncodeResult::WrongType:
        fail(QStringLiteral("значение «%1» не подходит для поля %2").arg(describe(value), f.name));
    case Dbf::EncodeResult::DoesNotFit:
        fail(QStringLiteral("значение «%1» не помещается в поле %2 (ширина %3)")
                 .arg(describe(value), f.name)
                 .arg(f.width));
    case Dbf::EncodeResult::OutOfRange:
        fail(QStringLiteral("значение «%1» вне допустимого диапазона поля %2")
                 .arg(describe(value), f.name));
    case Dbf::EncodeResult::Unsupported:
        fail(QStringLiteral("запись в поле %1 (тип %2) не поддерживается")
                 .arg(f.name, QString(QLatin1Char(f.type))));
    }
}

bool DbfFile::holdsValue(int recNo, int field, const QVariant& value) const
{
    if (recNo < 0 || recNo >= m_recordCount || field < 0 || field >= int(m_fields.size()))
        return false;
    const Dbf::FieldLayout& f = layoutOf(field);
    // Hidden null and length bits take part in the value: compare values.
    if (m_layout->nullFlagsOffset >= 0 || f.memo)
        return TableFile::holdsValue(recNo, field, value);
    QVarLengthArray<char, 1024> scratch(m_recordLength);
    if (Dbf::encodeField(f, value, *m_layout, *m_text, scratch.data()) != Dbf::EncodeResult::Ok)
        return false; // the write says why
    const bool same =
        std::memcmp(scratch.data() + f.offset, recordData(recNo) + f.offset, size_t(f.width)) == 0;
    // Bytes of a record another program cut away read as zeros: never the same.
    return same && !faulted();
}

void DbfFile::writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes)
{
    checkWritable();
    checkSizeBeforeWrite();
    checkRecord(recNo);
    for (const auto& change : changes)
        checkField(change.first);
    if (changes.empty())
        return;

    // Encode into a scratch record; the file sees nothing until every value
    // has been encoded. Of the stored record only _NullFlags is read: the
    // record's page is then written without being read first, which spares
    // a page fault per page of the log in the post-processing pass.
    const Dbf::Layout& layout = *m_layout;
    QVarLengthArray<char, 1024> scratch(m_recordLength);
    if (layout.nullFlagsOffset >= 0)
        std::memcpy(scratch.data() + layout.nullFlagsOffset,
                    recordData(recNo) + layout.nullFlagsOffset, size_t(layout.nullFlagsWidth));
    for (const auto& change : changes)
        encodeInto(layoutOf(change.first), change.second, scratch.data());

    char* dst = writableRecord(recNo);
    for (const auto& change : changes) {
        const Dbf::FieldLayout& f = layoutOf(change.first);
        std::memcpy(dst + f.offset, scratch.data() + f.offset, size_t(f.width));
    }
    if (layout.nullFlagsOffset >= 0)
        std::memcpy(dst + layout.nullFlagsOffset, scratch.data() + layout.nullFlagsOffset,
                    size_t(layout.nullFlagsWidth));
    // Shrunk while being written: the bytes went to the guard's zero pages.
    checkWritten(recNo);
    touchHeaderDate(false);
}

void DbfFile::checkSizeBeforeWrite()
{
    // Another process may have shrunk the file since the records were
    // counted. Asking the system for its size costs more than a write of the
    // pass, so it is asked at most every few milliseconds; in between, the
    // guard catches writes to pages past the end (checkWritten), and a
    // mapping never lengthens the file.
    const qint64 now = coarseMilliseconds();
    if (now - m_sizeCheckedAt < kSizeCheckInterval && now >= m_sizeCheckedAt)
        return;
    m_sizeCheckedAt = now;
    noticeShrink();
}

void DbfFile::checkWritten(int recNo)
{
    if (!faulted())
        return;
    noticeShrink();
    fail(QStringLiteral("запись %1 не сохранена: другая программа укоротила файл (записей "
                        "осталось: %2)")
             .arg(recNo)
             .arg(m_recordCount));
}

void DbfFile::deleteRecord(int recNo)
{
    checkWritable();
    checkSizeBeforeWrite();
    checkRecord(recNo);
    writableRecord(recNo)[0] = Dbf::kDeleted;
    checkWritten(recNo);
    touchHeaderDate(false);
}

int DbfFile::appendRecord(const std::vector<QVariant>& values)
{
    return appendRecords({values});
}

int DbfFile::appendRecords(const std::vector<std::vector<QVariant>>& rows)
{
    checkWritable();
    const int first = m_recordCount;
    if (rows.empty())
        return first;
    if (qint64(m_recordCount) + qint64(rows.size()) > INT_MAX)
        fail(QStringLiteral("слишком много записей"));
    const Dbf::Layout& layout = *m_layout;

    // Auto-increment counters as the descriptors hold them.
    struct Counter
    {
        int field; // fields() index
        qint64 next;
        int step;
    };
    std::vector<Counter> counters;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Dbf::FieldLayout& f = layoutOf(int(i));
        if (!f.autoIncrement)
            continue;
        const uchar* d = m_map + f.descriptorPos;
        const int step = layout.flavor == Dbf::Flavor::VisualFoxPro ? qMax(1, int(d[23])) : 1;
        counters.push_back({int(i), qint64(qint32(le32(d + counterOffset(layout)))), step});
    }

    const qint64 bytes = qint64(rows.size()) * m_recordLength;
    QByteArray buffer(qsizetype(bytes + 1), Qt::Uninitialized);
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<QVariant>& row = rows[r];
        if (row.size() > m_fields.size())
            fail(QStringLiteral("в записи %1 значений, а в таблице %2 полей")
                     .arg(row.size())
                     .arg(m_fields.size()));
        char* record = buffer.data() + qint64(r) * m_recordLength;
        std::memset(record, ' ', size_t(m_recordLength));
        for (const Dbf::FieldLayout& f : layout.fields)
            Dbf::blankField(f, record);
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const Dbf::FieldLayout& f = layoutOf(int(i));
            QVariant v = i < row.size() ? row[i] : QVariant();
            Counter* counter = nullptr;
            for (Counter& c : counters) {
                if (c.field == int(i))
                    counter = &c;
            }
            if (counter && (!v.isValid() || v.isNull()))
                v = int(counter->next);
            encodeInto(f, v, record);
            if (counter)
                counter->next = qMax(counter->next, qint64(v.toLongLong()) + counter->step);
        }
    }
    buffer[qsizetype(bytes)] = Dbf::kEndOfFile;

    // Records and the end-of-file byte first, then the header: a reader
    // never counts a record that is not all there.
    const qint64 pos = m_headerLength + qint64(m_recordCount) * m_recordLength;
    if (!m_file->seek(pos) || m_file->write(buffer) != buffer.size())
        fail(QStringLiteral("не удалось дописать записи: %1").arg(m_file->errorString()));
    m_recordCount += int(rows.size());
    putLe32(m_map + 4, quint32(m_recordCount));
    for (const Counter& c : counters) {
        const Dbf::FieldLayout& f = layoutOf(c.field);
        putLe32(m_map + f.descriptorPos + counterOffset(layout), quint32(c.next));
    }
    touchHeaderDate(true);

    if (m_tail.size() + bytes <= kTailLimit)
        m_tail.append(buffer.constData(), qsizetype(bytes));
    else
        mapFile();
    if (m_tail.isEmpty())
        m_mappedRecords = m_recordCount;
    return first;
}

void DbfFile::sync()
{
    if (!m_map)
        return;
#if defined(Q_OS_UNIX)
    if (msync(m_map, size_t(m_mapSize), MS_SYNC) != 0)
        fail(QStringLiteral("не удалось записать изменения на диск"));
#elif defined(Q_OS_WIN)
    if (!FlushViewOfFile(m_map, 0))
        fail(QStringLiteral("не удалось записать изменения на диск"));
#endif
    m_file->flush();
}
