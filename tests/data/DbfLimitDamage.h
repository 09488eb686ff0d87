#pragma once

// Damage at the limits for the dBase mutation test: each header field and
// each field descriptor set to the values that break readers (zero, one,
// the largest the field holds, just short of or past the file), record
// counts above and below what the file holds, the field list's end moved,
// cuts at every header byte and at the field boundaries of the first
// record, fields of the first record holding what no writer writes, and
// the memo file's block size, block numbers and lengths at their limits.
// The variants are made one at a time (variant(i)), so that a table's
// thousands of cuts never sit in memory together.

#include "ByteDamage.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

class DbfLimitDamage
{
public:
    // The table is first cut to its header and its first records (the
    // header's count follows): the header is what the variants damage.
    static constexpr int kRecordsKept = 4;

    DbfLimitDamage(const QByteArray& table, const QByteArray& memo) : m_memo(memo)
    {
        m_table = table;
        readShape();
        if (m_count > kRecordsKept &&
            m_headerLength + qint64(kRecordsKept) * m_recordLength < m_table.size()) {
            m_table.truncate(m_headerLength + kRecordsKept * m_recordLength);
            m_table.append('\x1A');
            putLe(&m_table, 4, 4, kRecordsKept);
            m_count = kRecordsKept;
        }
        makeEdits();
    }

    int count() const { return int(m_edits.size()); }
    // What variant i changes.
    QString name(int i) const { return m_edits[size_t(i)].name; }
    // Variant i of the table and of its memo file.
    void variant(int i, QByteArray* table, QByteArray* memo) const
    {
        *table = m_table;
        *memo = m_memo;
        m_edits[size_t(i)].apply(table, memo);
    }

private:
    struct Edit
    {
        QString name;
        std::function<void(QByteArray* table, QByteArray* memo)> apply;
    };

    static void putLe(QByteArray* b, int at, int n, quint64 v)
    {
        for (int k = 0; k < n && at + k < b->size(); ++k)
            (*b)[at + k] = char((v >> (8 * k)) & 0xFF);
    }

    static void putBe(QByteArray* b, int at, int n, quint64 v)
    {
        for (int k = 0; k < n && at + k < b->size(); ++k)
            (*b)[at + k] = char((v >> (8 * (n - 1 - k))) & 0xFF);
    }

    static void fill(QByteArray* b, int at, int n, char c)
    {
        for (int k = 0; k < n && at + k < b->size(); ++k)
            (*b)[at + k] = c;
    }

    // Right-aligned text in a field, as dBase writes numbers.
    static void putText(QByteArray* b, int at, int width, const QByteArray& text)
    {
        fill(b, at, width, ' ');
        const QByteArray t = text.right(width);
        for (int k = 0; k < t.size(); ++k)
            (*b)[at + width - t.size() + k] = t[k];
    }

    void readShape()
    {
        const int version = byteAt(m_table, 0);
        m_visualFoxPro = version == 0x30 || version == 0x31 || version == 0x32;
        const bool other = m_visualFoxPro || version == 0xF5 || version == 0xFB || version == 0x05;
        m_dbase7 = !other && (version & 0x07) == 4;
        m_descriptorsStart = m_dbase7 ? 68 : 32;
        m_descriptorSize = m_dbase7 ? 48 : 32;
        m_count =
            m_table.size() >= 8 ? quint32(le16(m_table, 4)) | (quint32(le16(m_table, 6)) << 16) : 0;
        m_headerLength = le16(m_table, 8);
        m_recordLength = qMax(1, le16(m_table, 10));
        m_typeAt = m_dbase7 ? 32 : 11;
        m_widthAt = m_dbase7 ? 33 : 16;
        m_decimalsAt = m_dbase7 ? 34 : 17;
        int offset = 1;
        for (int pos = m_descriptorsStart;
             pos + m_descriptorSize <= qMin(m_headerLength, int(m_table.size())) &&
             byteAt(m_table, pos) != 0x0D;
             pos += m_descriptorSize) {
            const char type = char(byteAt(m_table, pos + m_typeAt));
            int width = byteAt(m_table, pos + m_widthAt);
            if (type == 'C' && !m_dbase7)
                width += 256 * byteAt(m_table, pos + m_decimalsAt);
            m_fields.push_back({pos, type, offset, width});
            offset += width;
        }
    }

    void add(const QString& name, std::function<void(QByteArray*, QByteArray*)> apply)
    {
        m_edits.push_back({name, std::move(apply)});
    }

    void setLe(const QString& what, int at, int n, const QList<qint64>& values)
    {
        for (qint64 v : values) {
            if (v < 0)
                continue;
            add(QStringLiteral("%1 = %2").arg(what).arg(v),
                [=](QByteArray* t, QByteArray*) { putLe(t, at, n, quint64(v)); });
        }
    }

    void makeEdits()
    {
        const int size = int(m_table.size());
        const int h = m_headerLength;
        const int r = m_recordLength;
        const qint64 held = h <= size ? (size - h) / r : 0;

        // The fixed header.
        for (int v : {0x00, 0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x32, 0x43, 0x7B, 0x83, 0x8B, 0x8C,
                      0xCB, 0xF5, 0xFB, 0xFF}) {
            if (v != byteAt(m_table, 0))
                setLe(QStringLiteral("version"), 0, 1, {v});
        }
        setLe(QStringLiteral("record count"), 4, 4,
              {0, 1, qint64(m_count) - 1, qint64(m_count) + 1, held + 1, 2 * held + 7, 0x7FFFFFFF,
               0x80000000LL, 0xFFFFFFFFLL});
        setLe(QStringLiteral("header length"), 8, 2,
              {0, 1, 31, 32, 33, m_descriptorsStart + m_descriptorSize - 1,
               m_descriptorsStart + m_descriptorSize, h - 1, h + 1, h + r, size - 1, size, size + 1,
               0x7FFF, 0x8000, 0xFFFF});
        setLe(QStringLiteral("record length"), 10, 2,
              {0, 1, 2, r - 1, r + 1, 2 * r, size, 0x7FFF, 0xFFFF});
        setLe(QStringLiteral("table flags"), 28, 1, {0x00, 0x07, 0xFF});
        setLe(QStringLiteral("language driver"), 29, 1, {0x00, 0x26, 0x65, 0xC9, 0xF0, 0xFF});
        if (m_dbase7)
            add(QStringLiteral("language driver name without its end"),
                [](QByteArray* t, QByteArray*) { fill(t, 32, 32, 'X'); });

        // Field descriptors: the first two, one in the middle, the last two.
        const int n = int(m_fields.size());
        QSet<int> picked;
        for (int i : {0, 1, n / 2, n - 2, n - 1}) {
            if (i >= 0 && i < n)
                picked.insert(i);
        }
        QList<int> indexes(picked.begin(), picked.end());
        std::sort(indexes.begin(), indexes.end());
        for (int i : indexes) {
            const int pos = m_fields[size_t(i)].descriptor;
            const QString field = QStringLiteral("field %1 ").arg(i);
            for (char type : QByteArray("CNFDLMBGPWIYT@+OVQ0") + QByteArray("\0 \xFF", 3))
                setLe(field + QStringLiteral("type"), pos + m_typeAt, 1, {uchar(type)});
            setLe(field + QStringLiteral("width"), pos + m_widthAt, 1,
                  {0, 1, 2, 4, 8, 10, 0x7F, 0xFF});
            setLe(field + QStringLiteral("decimals"), pos + m_decimalsAt, 1, {0x7F, 0xFF});
            if (m_visualFoxPro) {
                setLe(field + QStringLiteral("flags"), pos + 18, 1, {0x02, 0x04, 0x06, 0x0C, 0xFF});
                setLe(field + QStringLiteral("offset"), pos + 12, 4, {0, 0xFFFF, 0xFFFFFFFFLL});
            }
            const int nameLength = m_dbase7 ? 32 : 11;
            add(field + QStringLiteral("name without its end"),
                [=](QByteArray* t, QByteArray*) { fill(t, pos, nameLength, 'N'); });
            add(field + QStringLiteral("name empty"),
                [=](QByteArray* t, QByteArray*) { fill(t, pos, nameLength, '\0'); });
        }

        // The end of the field list.
        if (n > 0) {
            const int terminator = m_descriptorsStart + n * m_descriptorSize;
            add(QStringLiteral("no field list end"),
                [=](QByteArray* t, QByteArray*) { fill(t, terminator, 1, ' '); });
            add(QStringLiteral("no field list end, header to the file's end"),
                [=](QByteArray* t, QByteArray*) {
                    fill(t, terminator, 1, ' ');
                    putLe(t, 8, 2, quint64(qMin(int(t->size()), 0xFFFF)));
                });
            for (int at : {0, 1}) {
                add(QStringLiteral("field list ends before field %1").arg(at),
                    [=](QByteArray* t, QByteArray*) {
                        fill(t, m_descriptorsStart + at * m_descriptorSize, 1, '\x0D');
                    });
            }
        }

        // Cuts at every header byte and at the field boundaries of the first record.
        for (int cut = 0; cut <= qMin(h, size - 1); ++cut)
            add(QStringLiteral("cut to %1").arg(cut),
                [=](QByteArray* t, QByteArray*) { t->truncate(cut); });
        QSet<int> cuts;
        for (const Field& f : m_fields) {
            for (int d : {-1, 0, 1})
                cuts.insert(h + f.offset + d);
        }
        cuts.insert(h + r - 1);
        cuts.insert(h + r + 1);
        for (int cut : cuts) {
            if (cut > h && cut < size)
                add(QStringLiteral("cut to %1").arg(cut),
                    [=](QByteArray* t, QByteArray*) { t->truncate(cut); });
        }

        // Fields of the first record holding what no writer writes: one
        // field of each type and width.
        if (m_count > 0 && h + r <= size) {
            QSet<QPair<char, int>> seen;
            for (const Field& f : m_fields) {
                if (seen.contains({f.type, f.width}) || f.offset + f.width > r)
                    continue;
                seen.insert({f.type, f.width});
                const int at = h + f.offset;
                const int w = f.width;
                const QString field =
                    QStringLiteral("record 0 field %1%2 ").arg(QLatin1Char(f.type)).arg(w);
                for (const auto& [what, c] :
                     std::vector<std::pair<const char*, char>>{{"blanks", ' '},
                                                               {"NULs", '\0'},
                                                               {"0xFF", '\xFF'},
                                                               {"overflow", '*'},
                                                               {"points", '.'},
                                                               {"minus signs", '-'},
                                                               {"nines", '9'}})
                    add(field + QString::fromLatin1(what),
                        [=](QByteArray* t, QByteArray*) { fill(t, at, w, c); });
                for (const char* text : {"9e99", "-9e99", "1e10", "-1e308", "1e400", "2147483648",
                                         "-2147483649", "32768", "0x10", "1.5.5", "+-1"})
                    add(field + QString::fromLatin1(text),
                        [=](QByteArray* t, QByteArray*) { putText(t, at, w, text); });
                add(field + QStringLiteral("binary limits"), [=](QByteArray* t, QByteArray*) {
                    fill(t, at, w, '\0');
                    fill(t, at + w - 1, 1, '\x80');
                });
            }
            for (char flag : {'*', '\0', '\x1A'}) {
                add(QStringLiteral("record 0 flag 0x%1").arg(uchar(flag), 2, 16, QLatin1Char('0')),
                    [=](QByteArray* t, QByteArray*) { fill(t, h, 1, flag); });
            }
        }

        makeMemoEdits();
    }

    void makeMemoEdits()
    {
        if (m_memo.isEmpty())
            return;
        const bool fpt = m_visualFoxPro || byteAt(m_table, 0) == 0xF5 || byteAt(m_table, 0) == 0xFB;
        add(QStringLiteral("memo file empty"), [](QByteArray*, QByteArray* m) { m->clear(); });
        for (int cut : {1, 7, 8, 511, 512, 519}) {
            if (cut < m_memo.size())
                add(QStringLiteral("memo file cut to %1").arg(cut),
                    [=](QByteArray*, QByteArray* m) { m->truncate(cut); });
        }
        setMemo(QStringLiteral("memo next free block"), 0, 4, {0, 1, 0xFFFFFFFFLL}, fpt);
        if (fpt)
            setMemo(QStringLiteral("memo block size"), 6, 2, {0, 1, 0xFFFF}, true);
        else
            setMemo(QStringLiteral("memo block size"), 20, 2, {0, 1, 0xFFFF}, false);

        // The block numbers of the first record's memo fields, and the
        // length at the start of the block each names.
        const int h = m_headerLength;
        if (m_count == 0 || h + m_recordLength > m_table.size())
            return;
        int blockSize = 512;
        if (fpt && m_memo.size() >= 8)
            blockSize = (byteAt(m_memo, 6) << 8) | byteAt(m_memo, 7);
        else if (!fpt && m_memo.size() >= 22 && (byteAt(m_table, 0) & 0x08) && le16(m_memo, 20))
            blockSize = le16(m_memo, 20);
        for (const Field& f : m_fields) {
            const bool memoType =
                QByteArray("MGPW").contains(f.type) || (f.type == 'B' && f.width == 10);
            if (!memoType || f.offset + f.width > m_recordLength)
                continue;
            const int at = h + f.offset;
            const QString field =
                QStringLiteral("record 0 memo field %1 ").arg(QLatin1Char(f.type));
            if (f.width == 4) {
                setLe(field + QStringLiteral("block"), at, 4, {1, 0x7FFFFFFF, 0xFFFFFFFFLL});
            } else {
                for (const char* text : {"1", "-1", "4294967295", "4294967296", "9999999999"})
                    add(field + QStringLiteral("block ") + QString::fromLatin1(text),
                        [=](QByteArray* t, QByteArray*) { putText(t, at, f.width, text); });
            }
            qint64 block = 0;
            if (f.width == 4)
                block = quint32(le16(m_table, at)) | (quint32(le16(m_table, at + 2)) << 16);
            else
                block = m_table.mid(at, f.width).trimmed().toLongLong();
            const qint64 start = block * blockSize;
            if (block <= 0 || blockSize <= 0 || start + 8 > m_memo.size())
                continue;
            for (qint64 length : {0LL, 7LL, 0x7FFFFFFFLL, 0xFFFFFFFFLL}) {
                add(field + QStringLiteral("memo length %1").arg(length),
                    [=](QByteArray*, QByteArray* m) {
                        if (fpt)
                            putBe(m, int(start) + 4, 4, quint64(length));
                        else
                            putLe(m, int(start) + 4, 4, quint64(length));
                    });
            }
            add(field + QStringLiteral("memo without its end mark"),
                [=](QByteArray*, QByteArray* m) { m->replace(char(0x1A), 'x'); });
        }
    }

    void setMemo(const QString& what, int at, int n, const QList<qint64>& values, bool bigEndian)
    {
        for (qint64 v : values) {
            add(QStringLiteral("%1 = %2").arg(what).arg(v), [=](QByteArray*, QByteArray* m) {
                if (bigEndian)
                    putBe(m, at, n, quint64(v));
                else
                    putLe(m, at, n, quint64(v));
            });
        }
    }

    struct Field
    {
        int descriptor; // position of its descriptor in the file
        char type;
        int offset; // in the record
        int width;
    };

    QByteArray m_table;
    QByteArray m_memo;
    bool m_visualFoxPro = false;
    bool m_dbase7 = false;
    int m_descriptorsStart = 32;
    int m_descriptorSize = 32;
    int m_typeAt = 11;
    int m_widthAt = 16;
    int m_decimalsAt = 17;
    quint32 m_count = 0;
    int m_headerLength = 0;
    int m_recordLength = 1;
    std::vector<Field> m_fields;
    std::vector<Edit> m_edits;
};
