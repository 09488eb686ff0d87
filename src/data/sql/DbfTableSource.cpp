#include "data/sql/DbfTableSource.h"

#include "data/dbase/DbfFile.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

DbfTableSource::DbfTableSource(std::shared_ptr<TableFile> table, const DbfFile& file)
    : TableSource(std::move(table)), m_file(file)
{
    const auto& fields = m_file.fields();
    // Hidden bytes in the record (Visual FoxPro's _NullFlags) may mark values
    // null or shorten text; only value() applies them.
    int width = 1;
    for (size_t i = 0; i < fields.size(); ++i)
        width += m_file.fieldWidth(int(i));
    const bool plain = width == m_file.recordLength();

    m_access.resize(columns().size());
    for (size_t c = 0; c < columns().size(); ++c) {
        const int field = columns()[c].field;
        const TableFieldDef& def = fields[size_t(field)];
        FieldAccess& a = m_access[c];
        a.offset = m_file.fieldOffset(field);
        a.width = m_file.fieldWidth(field);
        if (!plain)
            continue;
        switch (def.nativeType) {
        case 'C':
            a.decoder = Decoder::Text;
            break;
        case 'N':
        case 'F':
            a.decoder = def.type == ftSmallint || def.type == ftInteger ? Decoder::Integer
                                                                        : Decoder::Number;
            a.limit = def.type == ftSmallint ? 32767.0 : 2147483647.0;
            break;
        case 'D':
            a.decoder = a.width == 8 ? Decoder::Date : Decoder::Generic;
            break;
        case 'B':
            a.decoder = a.width == 8 ? Decoder::Double : Decoder::Generic;
            break;
        case 'L':
            a.decoder = Decoder::Logical;
            break;
        default:
            break;
        }
    }

    // The code page's characters as UTF-8, from the file's own decoder.
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        char16_t ch = char16_t(b);
        if (b >= 0x80)
            m_file.decodeText(&byte, 1, &ch);
        Utf8Char& u = m_utf8[size_t(b)];
        if (ch < 0x80) {
            u.size = 1;
            u.bytes[0] = char(ch);
        } else if (ch < 0x800) {
            u.size = 2;
            u.bytes[0] = char(0xC0 | (ch >> 6));
            u.bytes[1] = char(0x80 | (ch & 0x3F));
        } else {
            u.size = 3;
            u.bytes[0] = char(0xE0 | (ch >> 12));
            u.bytes[1] = char(0x80 | ((ch >> 6) & 0x3F));
            u.bytes[2] = char(0x80 | (ch & 0x3F));
        }
    }
}

bool DbfTableSource::concurrentReads() const
{
    return std::none_of(m_access.begin(), m_access.end(),
                        [](const FieldAccess& a) { return a.decoder == Decoder::Generic; });
}

bool DbfTableSource::isDeleted(int recNo) const
{
    return m_file.recordData(recNo)[0] == '*';
}

void DbfTableSource::prefetch(int recNo) const
{
#if defined(__GNUC__) || defined(__clang__)
    const char* p = m_file.recordData(recNo);
    for (int at = 0; at < m_file.recordLength(); at += 64)
        __builtin_prefetch(p + at);
#else
    Q_UNUSED(recNo);
#endif
}

SqlCell DbfTableSource::cell(int recNo, int col, QByteArray& buffer) const
{
    const FieldAccess& a = m_access[size_t(col)];
    const char* p = m_file.recordData(recNo) + a.offset;
    switch (a.decoder) {
    case Decoder::Generic:
        return readCell(recNo, col, buffer);
    case Decoder::Text: {
        const int n = DbfFile::textLength(p, a.width);
        bool ascii = true;
        for (int i = 0; i < n && ascii; ++i)
            ascii = static_cast<unsigned char>(p[i]) < 0x80;
        if (ascii) {
            SqlCell c = SqlCell::text(p, n);
            c.stable = true;
            return c;
        }
        buffer.resize(n * 3);
        char* out = buffer.data();
        for (int i = 0; i < n; ++i) {
            const Utf8Char& u = m_utf8[static_cast<unsigned char>(p[i])];
            for (int k = 0; k < u.size; ++k)
                *out++ = u.bytes[k];
        }
        return SqlCell::text(buffer.constData(), int(out - buffer.constData()));
    }
    case Decoder::Integer: {
        double d = 0;
        if (!DbfFile::parseNumber(p, a.width, &d))
            return SqlCell();
        // As value(): a number the type cannot hold (an exponent, "9e99")
        // is null.
        const double rounded = std::round(d);
        if (rounded < -a.limit - 1 || rounded > a.limit)
            return SqlCell();
        return SqlCell::integer(qint64(rounded));
    }
    case Decoder::Number: {
        double d = 0;
        if (!DbfFile::parseNumber(p, a.width, &d))
            return SqlCell();
        return SqlCell::real(d);
    }
    case Decoder::Date: {
        const qint64 jd = DbfFile::julianDay(p);
        return jd ? SqlCell::integer(jd) : SqlCell();
    }
    case Decoder::Double: {
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return std::isnan(d) ? SqlCell() : SqlCell::real(d);
    }
    case Decoder::Logical:
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return SqlCell::integer(1);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return SqlCell::integer(0);
        default:
            return SqlCell();
        }
    }
    return SqlCell();
}
