#pragma once

// Damage at the limits for the Paradox mutation test: each field of the
// fixed header set to the values that break readers (zero, one, the
// largest the field holds, one short of or past the file), the field
// types and sizes, the field names without their ends, the data blocks'
// links and lengths, cuts at every header byte and at the first block's
// boundaries, and fields of the first record holding what no writer
// writes. The variants are made one at a time (variant(i)).

#include "ByteDamage.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

class ParadoxLimitDamage
{
public:
    explicit ParadoxLimitDamage(const QByteArray& table) : m_table(table)
    {
        readShape();
        makeEdits();
    }

    int count() const { return int(m_edits.size()); }
    QString name(int i) const { return m_edits[size_t(i)].name; }
    QByteArray variant(int i) const
    {
        QByteArray t = m_table;
        m_edits[size_t(i)].apply(&t);
        return t;
    }

private:
    struct Edit
    {
        QString name;
        std::function<void(QByteArray*)> apply;
    };

    struct Field
    {
        int type;
        int sizeByte;
        int offset; // in the record
        int width;
    };

    static void putLe(QByteArray* b, int at, int n, quint64 v)
    {
        for (int k = 0; k < n && at + k < b->size(); ++k)
            (*b)[at + k] = char((v >> (8 * k)) & 0xFF);
    }

    static void fill(QByteArray* b, int at, int n, char c)
    {
        for (int k = 0; k < n && at + k < b->size(); ++k)
            (*b)[at + k] = c;
    }

    void readShape()
    {
        m_recordSize = qMax(1, le16(m_table, 0));
        m_headerSize = le16(m_table, 2);
        m_blockSize = qMax(1, byteAt(m_table, 5)) * 1024;
        m_fileBlocks = le16(m_table, 0x0C);
        m_count = qint64(le16(m_table, 6)) | (qint64(le16(m_table, 8)) << 16);
        const int version = byteAt(m_table, 0x39);
        const int fieldCount = qBound(0, int(qint16(le16(m_table, 0x21))), 255);
        m_fieldInfoAt = version >= 5 ? 0x78 : 0x58;
        m_namesAt = m_fieldInfoAt + 6 * fieldCount + 4 + (version >= 12 ? 261 : 79);
        int offset = 0;
        for (int i = 0; i < fieldCount; ++i) {
            const int type = byteAt(m_table, m_fieldInfoAt + 2 * i);
            const int size = byteAt(m_table, m_fieldInfoAt + 2 * i + 1);
            const int width = type == 0x17 ? 17 : size; // BCD: 17 bytes whatever its decimals
            m_fields.push_back({type, size, offset, width});
            offset += width;
        }
    }

    void add(const QString& name, std::function<void(QByteArray*)> apply)
    {
        m_edits.push_back({name, std::move(apply)});
    }

    void setLe(const QString& what, int at, int n, const QList<qint64>& values)
    {
        for (qint64 v : values) {
            if (v >= 0)
                add(QStringLiteral("%1 = %2").arg(what).arg(v),
                    [=](QByteArray* t) { putLe(t, at, n, quint64(v)); });
        }
    }

    void makeEdits()
    {
        const int size = int(m_table.size());
        const int hs = m_headerSize;
        const int rs = m_recordSize;
        const int fb = m_fileBlocks;
        const int n = int(m_fields.size());
        const qint64 perBlock = (m_blockSize - 6) / rs;

        // The fixed header.
        setLe(QStringLiteral("record size"), 0x00, 2,
              {0, 1, rs - 1, rs + 1, m_blockSize - 6, m_blockSize - 5, 0xFFFF});
        setLe(QStringLiteral("header size"), 0x02, 2,
              {0, 0x57, 0x58, m_namesAt, hs - 1, hs + 1, size, size + 1, 0xFFFF});
        setLe(QStringLiteral("file type"), 0x04, 1, {0, 1, 2, 3, 5, 8, 0xFF});
        setLe(QStringLiteral("block size"), 0x05, 1, {0, 1, 2, 4, 16, 32, 33, 0xFF});
        setLe(QStringLiteral("record count"), 0x06, 4,
              {0, 1, m_count - 1, m_count + 1, fb * perBlock, fb * perBlock + 1, 0x7FFFFFFF,
               0xFFFFFFFFLL});
        setLe(QStringLiteral("blocks in use"), 0x0A, 2, {0, 1, 0xFFFF});
        setLe(QStringLiteral("file blocks"), 0x0C, 2, {0, 1, fb - 1, fb + 1, 0xFFFF});
        setLe(QStringLiteral("first block"), 0x0E, 2, {0, 1, 2, fb, fb + 1, 0xFFFF});
        setLe(QStringLiteral("last block"), 0x10, 2, {0, 1, fb - 1, fb + 1, 0xFFFF});
        setLe(QStringLiteral("field count"), 0x21, 2,
              {0, 1, n - 1, n + 1, 255, 256, 0x7FFF, 0x8000, 0xFFFF});
        setLe(QStringLiteral("key fields"), 0x23, 2, {0, 1, n, n + 1, 0xFFFF});
        setLe(QStringLiteral("old encryption key"), 0x25, 4, {0, 1, 0xFF00FF00LL});
        setLe(QStringLiteral("write protection"), 0x38, 1, {0, 1});
        setLe(QStringLiteral("version"), 0x39, 1, {0, 2, 3, 4, 5, 9, 10, 11, 12, 13, 0xFF});
        setLe(QStringLiteral("auto-increment"), 0x49, 4, {0, 0x7FFFFFFF, 0xFFFFFFFFLL});
        setLe(QStringLiteral("first free block"), 0x4D, 2, {0, 1, 0xFFFF});
        if (m_fieldInfoAt == 0x78) {
            setLe(QStringLiteral("encryption key"), 0x5C, 4, {0, 1});
            setLe(QStringLiteral("code page"), 0x6A, 2, {0, 437, 866, 1251, 65001, 0xFFFF});
        }

        // Field types and sizes: the first two fields, one in the middle,
        // the last one.
        QSet<int> picked;
        for (int i : {0, 1, n / 2, n - 1}) {
            if (i >= 0 && i < n)
                picked.insert(i);
        }
        QList<int> fields(picked.begin(), picked.end());
        std::sort(fields.begin(), fields.end());
        for (int i : fields) {
            const int at = m_fieldInfoAt + 2 * i;
            setLe(QStringLiteral("field %1 type").arg(i), at, 1,
                  {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x0C, 0x0D,
                   0x0E, 0x0F, 0x10, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0xFF});
            setLe(QStringLiteral("field %1 size").arg(i), at + 1, 1,
                  {0, 1, 2, 4, 8, 9, 10, 11, 17, 32, 33, 0xFF});
        }
        // Field names.
        if (m_namesAt < hs) {
            add(QStringLiteral("names without their ends"), [=](QByteArray* t) {
                for (int k = m_namesAt; k < hs && k < t->size(); ++k) {
                    if ((*t)[k] == '\0')
                        (*t)[k] = 'x';
                }
            });
            add(QStringLiteral("first name empty"),
                [=](QByteArray* t) { fill(t, m_namesAt, 1, '\0'); });
        }

        // The data blocks' links and lengths: the first three blocks.
        for (int block = 1; block <= qMin(fb, 3); ++block) {
            const int at = hs + (block - 1) * m_blockSize;
            if (at + 6 > size)
                break;
            const QString what = QStringLiteral("block %1 ").arg(block);
            setLe(what + QStringLiteral("next"), at, 2, {0, block, fb, fb + 1, 0xFFFF});
            setLe(what + QStringLiteral("previous"), at + 2, 2, {0, 1, block, 0xFFFF});
            setLe(what + QStringLiteral("length"), at + 4, 2,
                  {0, 1, rs, 0x10000 - rs, 0x10000 - rs - 1, rs * (perBlock - 1), rs * perBlock,
                   0x7FFF, 0x8000, 0xFFFF});
        }

        // Cuts at every header byte and at the first block's boundaries.
        for (int cut = 0; cut <= qMin(hs, size - 1); ++cut)
            add(QStringLiteral("cut to %1").arg(cut), [=](QByteArray* t) { t->truncate(cut); });
        QSet<int> cuts;
        for (int d : {1, 5, 6, 7, 6 + rs - 1, 6 + rs, 6 + rs + 1, 6 + 2 * rs, m_blockSize - 1,
                      m_blockSize + 1, m_blockSize + 6})
            cuts.insert(hs + d);
        QList<int> sorted(cuts.begin(), cuts.end());
        std::sort(sorted.begin(), sorted.end());
        for (int cut : sorted) {
            if (cut > hs && cut < size)
                add(QStringLiteral("cut to %1").arg(cut), [=](QByteArray* t) { t->truncate(cut); });
        }

        // Fields of the first record: one field of each type and size.
        if (m_count > 0 && hs + 6 + rs <= size) {
            QSet<QPair<int, int>> seen;
            for (const Field& f : m_fields) {
                if (seen.contains({f.type, f.sizeByte}) || f.offset + f.width > rs)
                    continue;
                seen.insert({f.type, f.sizeByte});
                const int at = hs + 6 + f.offset;
                const int w = f.width;
                const QString what = QStringLiteral("record 0 field type 0x%1 size %2 ")
                                         .arg(f.type, 2, 16, QLatin1Char('0'))
                                         .arg(f.sizeByte);
                for (const auto& [name, first, rest] :
                     std::vector<std::tuple<const char*, char, char>>{{"zeros", '\0', '\0'},
                                                                      {"0xFF", '\xFF', '\xFF'},
                                                                      {"sign only", '\x80', '\0'},
                                                                      {"0x7F 0xFF", '\x7F', '\xFF'},
                                                                      {"nines", '9', '9'}})
                    add(what + QString::fromLatin1(name), [=](QByteArray* t) {
                        fill(t, at, w, rest);
                        fill(t, at, 1, first);
                    });
                if (w >= 10 && QList<int>{0x0C, 0x0D, 0x0E, 0x0F, 0x10}.contains(f.type)) {
                    // A blob's length, after the part kept in the record.
                    for (qint64 length :
                         {qint64(w - 10), qint64(w - 9), 0x7FFFFFFFLL, 0xFFFFFFFFLL})
                        setLe(what + QStringLiteral("blob length"), at + w - 6, 4, {length});
                }
            }
        }
    }

    QByteArray m_table;
    int m_recordSize = 1;
    int m_headerSize = 0;
    int m_blockSize = 1024;
    int m_fileBlocks = 0;
    qint64 m_count = 0;
    int m_fieldInfoAt = 0x58;
    int m_namesAt = 0;
    std::vector<Field> m_fields;
    std::vector<Edit> m_edits;
};
