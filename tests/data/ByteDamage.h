#pragma once

// Damaging table files for the mutation tests: whole-file reads and writes,
// a seed per table, little-endian reads that stay inside the bytes, and a
// random source that cuts and changes bytes. The same seed gives the same
// damage.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <random>

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A new file each time: ext4 flushes a file that is cut to nothing and
// written again to the disk at once, which thousands of variants wait for.
inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && f.write(bytes) == bytes.size();
}

// FNV-1a: a seed per table that does not depend on the order of the tables.
inline quint32 hashOf(const QString& text)
{
    quint32 h = 2166136261u;
    for (const char c : text.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

inline int byteAt(const QByteArray& b, int at)
{
    return b.size() > at ? uchar(b[at]) : 0;
}

inline int le16(const QByteArray& b, int at)
{
    return b.size() > at + 1 ? (uchar(b[at]) | (uchar(b[at + 1]) << 8)) : 0;
}

class ByteDamage
{
protected:
    explicit ByteDamage(quint32 seed) : m_random(seed) {}

    // A number in [low, high]; low when the range is empty.
    int pick(int low, int high)
    {
        if (high <= low)
            return low;
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // True once in `in` times.
    bool one(int in) { return pick(1, in) == 1; }

    // Sets count bytes of [from, to) to random values or flips one of their bits.
    void change(QByteArray* bytes, int from, int to, int count)
    {
        to = qMin(to, int(bytes->size()));
        if (from >= to)
            return;
        for (int k = 0; k < count; ++k) {
            const int at = pick(from, to - 1);
            if (one(2))
                (*bytes)[at] = char(pick(0, 255));
            else
                (*bytes)[at] = char(uchar((*bytes)[at]) ^ uchar(1u << pick(0, 7)));
        }
    }

private:
    std::mt19937 m_random;
};
