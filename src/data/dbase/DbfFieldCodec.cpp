#include "data/dbase/DbfFieldCodec.h"

#include "data/dbase/DbfDecode.h"
#include "data/dbase/DbfText.h"

#include <QDate>
#include <QDateTime>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Dbf {

bool parseNumberSlow(const char* begin, const char* end, double* value) noexcept
{
    if (begin < end && *begin == '+')
        ++begin;
    double v = 0;
    const auto r = std::from_chars(begin, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

namespace {

constexpr qint64 kMsPerDay = 86400000;
// Julian day of 31 December of year 0, the day before the dBase 7 epoch day 1.
constexpr qint64 kDBase7EpochJulianDay = 1721425;
constexpr qint64 kMaxJulianDay = 5373484; // 31 December 9999

quint32 getLe32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint32 getBe32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 getLe64(const uchar* p)
{
    return quint64(getLe32(p)) | (quint64(getLe32(p + 4)) << 32);
}

quint64 getBe64(const uchar* p)
{
    return (quint64(getBe32(p)) << 32) | quint64(getBe32(p + 4));
}

void putLe32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
}

void putBe32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (24 - 8 * i));
}

void putLe64(uchar* p, quint64 v)
{
    putLe32(p, quint32(v));
    putLe32(p + 4, quint32(v >> 32));
}

void putBe64(uchar* p, quint64 v)
{
    putBe32(p, quint32(v >> 32));
    putBe32(p + 4, quint32(v));
}

double bitsToDouble(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

quint64 doubleToBits(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

bool allZero(const uchar* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

bool allBlank(const uchar* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] != ' ' && p[i] != 0)
            return false;
    }
    return true;
}

constexpr quint64 kSign64 = quint64(1) << 63;

// dBase 7 orders numbers bytewise: the sign bit is inverted for positive
// numbers and every bit for negative ones.
double fromOrderedDouble(quint64 bits)
{
    return bitsToDouble((bits & kSign64) ? (bits ^ kSign64) : ~bits);
}

quint64 toOrderedDouble(double d)
{
    const quint64 bits = doubleToBits(d);
    return (bits & kSign64) ? ~bits : (bits ^ kSign64);
}

bool bitSet(const char* record, const Layout& layout, int bit)
{
    const auto* flags = reinterpret_cast<const uchar*>(record + layout.nullFlagsOffset);
    return (flags[bit / 8] >> (bit % 8)) & 1;
}

void setBit(char* record, const Layout& layout, int bit, bool on)
{
    auto* flags = reinterpret_cast<uchar*>(record + layout.nullFlagsOffset);
    const uchar mask = uchar(1u << (bit % 8));
    if (on)
        flags[bit / 8] |= mask;
    else
        flags[bit / 8] &= uchar(~mask);
}

QDateTime dateTimeFrom(qint64 julianDay, qint64 msOfDay)
{
    if (julianDay < 1721426 || julianDay > kMaxJulianDay || msOfDay < 0 || msOfDay >= kMsPerDay)
        return QDateTime();
    return QDateTime(QDate::fromJulianDay(julianDay),
                     QTime::fromMSecsSinceStartOfDay(int(msOfDay)));
}

// The used length of a V or Q field.
bool variableLength(const FieldLayout& f, const char* record, const Layout& layout, int* length)
{
    if (f.lengthBit < 0 || !bitSet(record, layout, f.lengthBit)) {
        *length = f.width;
        return true;
    }
    const int n = static_cast<unsigned char>(record[f.offset + f.width - 1]);
    if (n > f.width - 1)
        return false;
    *length = n;
    return true;
}

bool isNumericType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool toDouble(const QVariant& v, double* out)
{
    const int id = v.metaType().id();
    if (isNumericType(id)) {
        *out = v.toDouble();
        return std::isfinite(*out);
    }
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        const QByteArray text = v.toString().trimmed().toLatin1();
        return !text.isEmpty() && parseNumber(text.constData(), int(text.size()), out);
    }
    return false;
}

bool toDate(const QVariant& v, QDate* out)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        *out = v.toDate();
        return out->isValid();
    case QMetaType::QDateTime:
        *out = v.toDateTime().date();
        return out->isValid();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        *out = QDate::fromString(s, Qt::ISODate);
        if (!out->isValid())
            *out = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
        return out->isValid();
    }
    default:
        return false;
    }
}

bool toDateTime(const QVariant& v, QDateTime* out)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        *out = v.toDateTime();
        return out->isValid();
    case QMetaType::QDate:
        *out = QDateTime(v.toDate(), QTime(0, 0));
        return out->isValid();
    case QMetaType::QString:
        *out = QDateTime::fromString(v.toString().trimmed(), Qt::ISODate);
        return out->isValid();
    default:
        return false;
    }
}

// Writes a number right-aligned with the field's decimals.
EncodeResult putNumber(const FieldLayout& f, double v, char* dst)
{
    char buf[400];
    if (f.decimals == 0)
        v = std::round(v); // halves away from zero, as dBase rounds
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, f.decimals);
    if (r.ec != std::errc())
        return EncodeResult::DoesNotFit;
    const char* begin = buf;
    int n = int(r.ptr - buf);
    // No "-0" or "-0.00": a negative number that rounds to zero is zero.
    if (begin[0] == '-') {
        bool zero = true;
        for (const char* s = begin + 1; s < r.ptr && zero; ++s)
            zero = *s == '0' || *s == '.';
        if (zero) {
            ++begin;
            --n;
        }
    }
    if (n > f.width)
        return EncodeResult::DoesNotFit;
    std::memset(dst, ' ', size_t(f.width - n));
    std::memcpy(dst + f.width - n, begin, size_t(n));
    return EncodeResult::Ok;
}

bool toInt32(const QVariant& v, qint32* out)
{
    double d = 0;
    if (!toDouble(v, &d))
        return false;
    d = std::round(d);
    if (d < -2147483648.0 || d > 2147483647.0)
        return false;
    *out = qint32(d);
    return true;
}

} // namespace

bool isNullByFlags(const FieldLayout& field, const char* record, const Layout& layout)
{
    return field.nullBit >= 0 && bitSet(record, layout, field.nullBit);
}

bool decodeField(const FieldLayout& f, const char* record, const Layout& layout,
                 const DbfText& text, QVariant* value)
{
    *value = QVariant();
    if (isNullByFlags(f, record, layout))
        return true;
    const char* p = record + f.offset;
    const auto* u = reinterpret_cast<const uchar*>(p);
    const bool dbase7 = layout.flavor == Flavor::DBase7;
    switch (f.type) {
    case 'C':
        *value = text.decode(p, textLength(p, f.width));
        return true;
    case 'V': {
        int n = 0;
        if (!variableLength(f, record, layout, &n))
            return false;
        if (n == f.width)
            n = textLength(p, n);
        *value = text.decode(p, n);
        return true;
    }
    case 'Q': {
        int n = 0;
        if (!variableLength(f, record, layout, &n))
            return false;
        *value = QByteArray(p, n);
        return true;
    }
    case 'N':
    case 'F': {
        double d = 0;
        if (!parseNumber(p, f.width, &d))
            return true;
        if (f.fieldType == ftSmallint || f.fieldType == ftInteger) {
            // Only an exponent ("9e99") takes a narrow field out of range.
            const double limit = f.fieldType == ftSmallint ? 32767.0 : 2147483647.0;
            const double rounded = std::round(d);
            if (rounded >= -limit - 1 && rounded <= limit)
                *value = int(rounded);
        } else {
            *value = d;
        }
        return true;
    }
    case 'D': {
        const qint64 jd = julianDay(p);
        if (jd != 0)
            *value = QDate::fromJulianDay(jd);
        return true;
    }
    case 'L':
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            *value = true;
            break;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            *value = false;
            break;
        default:
            break;
        }
        return true;
    case 'I':
        if (dbase7) {
            if (!allZero(u, 4))
                *value = int(qint32(getBe32(u) ^ 0x80000000u));
        } else {
            *value = int(qint32(getLe32(u)));
        }
        return true;
    case '+':
        if (!allZero(u, 4))
            *value = int(qint32(getBe32(u) ^ 0x80000000u));
        return true;
    case 'O':
        if (!allZero(u, 8)) {
            const double d = fromOrderedDouble(getBe64(u));
            if (!std::isnan(d))
                *value = d;
        }
        return true;
    case 'B': { // 8-byte double; the 10-byte form is a memo field
        const double d = bitsToDouble(getLe64(u));
        if (!std::isnan(d)) // no number: damage
            *value = d;
        return true;
    }
    case '@': {
        if (allZero(u, 8))
            return true;
        // Written plain by some programs and in the ordered form by others;
        // for every date of the years 1..9999 the top bit tells which.
        const quint64 bits = getBe64(u);
        const double ms = (bits & kSign64) ? bitsToDouble(bits ^ kSign64) : bitsToDouble(bits);
        if (!std::isfinite(ms) || ms < 0 || ms > double(kMaxJulianDay) * kMsPerDay)
            return true;
        const qint64 total = qint64(std::llround(ms));
        *value = dateTimeFrom(total / kMsPerDay + kDBase7EpochJulianDay, total % kMsPerDay);
        if (!value->toDateTime().isValid())
            *value = QVariant();
        return true;
    }
    case 'T': {
        if (allBlank(u, 8))
            return true;
        const qint64 jd = qint32(getLe32(u));
        const qint64 ms = qint32(getLe32(u + 4));
        const QDateTime dt = dateTimeFrom(jd, ms);
        if (dt.isValid())
            *value = dt;
        return true;
    }
    case 'Y':
        *value = double(qint64(getLe64(u))) / 10000.0;
        return true;
    default:
        return true;
    }
}

bool memoBlock(const FieldLayout& f, const char* record, quint32* block)
{
    const char* p = record + f.offset;
    if (f.width == 4) {
        *block = getLe32(reinterpret_cast<const uchar*>(p));
        return true;
    }
    qint64 n = 0;
    if (!parseInteger(p, f.width, &n)) {
        if (textLength(p, f.width) == 0) {
            *block = 0;
            return true;
        }
        return false;
    }
    if (n < 0 || n > 0xFFFFFFFFLL)
        return false;
    *block = quint32(n);
    return true;
}

void blankField(const FieldLayout& f, char* record)
{
    char* p = record + f.offset;
    bool binary = false;
    switch (f.type) {
    case 'I':
    case '+':
    case 'O':
    case '@':
    case 'T':
    case 'Y':
    case 'Q':
    case '0':
        binary = true;
        break;
    case 'B':
    case 'M':
    case 'G':
    case 'P':
    case 'W':
        binary = f.width != 10;
        break;
    default:
        break;
    }
    std::memset(p, binary ? 0 : ' ', size_t(f.width));
}

namespace {

// One field's bytes in the record being written, and what its encoder needs.
struct FieldBytes
{
    const FieldLayout& f;
    const DbfText& text;
    bool dbase7;
    char* p;
    uchar* u;
    int usedLength = -1; // V and Q: bytes used when shorter than the field
};

EncodeResult encodeText(const QVariant& value, FieldBytes& out)
{
    const FieldLayout& f = out.f;
    // Text in place, without a copy: the post-processing pass writes
    // three fields into every record of the log.
    QString converted;
    const QString* s = nullptr;
    if (value.metaType().id() == QMetaType::QString) {
        s = static_cast<const QString*>(value.constData());
    } else {
        if (!value.canConvert<QString>())
            return EncodeResult::WrongType;
        converted = value.toString();
        s = &converted;
    }
    const int n = out.text.encode(*s, out.p, f.width);
    std::memset(out.p + n, ' ', size_t(f.width - n));
    if (f.type == 'V' && f.lengthBit >= 0 && n < f.width) {
        std::memset(out.p + n, 0, size_t(f.width - n));
        out.u[f.width - 1] = uchar(n);
        out.usedLength = n;
    }
    return EncodeResult::Ok;
}

EncodeResult encodeVarBytes(const QVariant& value, FieldBytes& out)
{
    const FieldLayout& f = out.f;
    if (value.metaType().id() != QMetaType::QByteArray)
        return EncodeResult::WrongType;
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() > f.width || (f.lengthBit < 0 && bytes.size() != f.width))
        return EncodeResult::DoesNotFit;
    std::memset(out.p, 0, size_t(f.width));
    std::memcpy(out.p, bytes.constData(), size_t(bytes.size()));
    if (bytes.size() < f.width) {
        out.u[f.width - 1] = uchar(bytes.size());
        out.usedLength = int(bytes.size());
    }
    return EncodeResult::Ok;
}

EncodeResult encodeNumber(const QVariant& value, FieldBytes& out)
{
    char buf[256];
    double d = 0;
    if (!toDouble(value, &d))
        return EncodeResult::WrongType;
    if (out.f.width > int(sizeof buf))
        return EncodeResult::DoesNotFit;
    const EncodeResult r = putNumber(out.f, d, buf);
    if (r != EncodeResult::Ok)
        return r;
    std::memcpy(out.p, buf, size_t(out.f.width));
    return EncodeResult::Ok;
}

EncodeResult encodeDate(const QVariant& value, FieldBytes& out)
{
    QDate d;
    if (!toDate(value, &d))
        return EncodeResult::WrongType;
    int y = 0;
    int m = 0;
    int dd = 0;
    d.getDate(&y, &m, &dd);
    if (y < 1 || y > 9999)
        return EncodeResult::OutOfRange;
    const char digits[8] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                            char('0' + y % 10),   char('0' + m / 10),       char('0' + m % 10),
                            char('0' + dd / 10),  char('0' + dd % 10)};
    std::memcpy(out.p, digits, 8);
    return EncodeResult::Ok;
}

EncodeResult encodeLogical(const QVariant& value, FieldBytes& out)
{
    const int id = value.metaType().id();
    bool b = false;
    if (id == QMetaType::Bool || isNumericType(id)) {
        b = value.toBool();
    } else if (id == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        const QChar c = s.isEmpty() ? QChar() : s[0].toUpper();
        if (c == QLatin1Char('T') || c == QLatin1Char('Y') || c == QLatin1Char('1'))
            b = true;
        else if (!(c == QLatin1Char('F') || c == QLatin1Char('N') || c == QLatin1Char('0')))
            return EncodeResult::WrongType;
    } else {
        return EncodeResult::WrongType;
    }
    out.p[0] = b ? 'T' : 'F';
    return EncodeResult::Ok;
}

EncodeResult encodeInteger(const QVariant& value, FieldBytes& out)
{
    qint32 v = 0;
    if (!toInt32(value, &v))
        return isNumericType(value.metaType().id()) ? EncodeResult::OutOfRange
                                                    : EncodeResult::WrongType;
    if (out.dbase7 || out.f.type == '+')
        putBe32(out.u, quint32(v) ^ 0x80000000u);
    else
        putLe32(out.u, quint32(v));
    return EncodeResult::Ok;
}

EncodeResult encodeDouble(const QVariant& value, FieldBytes& out)
{
    double d = 0;
    if (!toDouble(value, &d))
        return EncodeResult::WrongType;
    if (out.f.type == 'O')
        putBe64(out.u, toOrderedDouble(d));
    else
        putLe64(out.u, doubleToBits(d));
    return EncodeResult::Ok;
}

EncodeResult encodeTimestamp(const QVariant& value, FieldBytes& out)
{
    QDateTime dt;
    if (!toDateTime(value, &dt))
        return EncodeResult::WrongType;
    const qint64 jd = dt.date().toJulianDay();
    const qint64 ms = dt.time().msecsSinceStartOfDay();
    if (jd < 1721426 || jd > kMaxJulianDay)
        return EncodeResult::OutOfRange;
    if (out.f.type == 'T') {
        putLe32(out.u, quint32(jd));
        putLe32(out.u + 4, quint32(ms));
    } else {
        const double total = double((jd - kDBase7EpochJulianDay) * kMsPerDay + ms);
        putBe64(out.u, doubleToBits(total));
    }
    return EncodeResult::Ok;
}

EncodeResult encodeCurrency(const QVariant& value, FieldBytes& out)
{
    double d = 0;
    if (!toDouble(value, &d))
        return EncodeResult::WrongType;
    const double scaled = std::round(d * 10000.0);
    if (!(std::fabs(scaled) < 9.2e18))
        return EncodeResult::OutOfRange;
    putLe64(out.u, quint64(qint64(scaled)));
    return EncodeResult::Ok;
}

using Encoder = EncodeResult (*)(const QVariant&, FieldBytes&);

// The encoder of a field type; null for the types that are not written.
Encoder encoderFor(char type)
{
    switch (type) {
    case 'C':
    case 'V':
        return encodeText;
    case 'Q':
        return encodeVarBytes;
    case 'N':
    case 'F':
        return encodeNumber;
    case 'D':
        return encodeDate;
    case 'L':
        return encodeLogical;
    case 'I':
    case '+':
        return encodeInteger;
    case 'O':
    case 'B':
        return encodeDouble;
    case '@':
    case 'T':
        return encodeTimestamp;
    case 'Y':
        return encodeCurrency;
    default:
        return nullptr;
    }
}

} // namespace

EncodeResult encodeField(const FieldLayout& f, const QVariant& value, const Layout& layout,
                         const DbfText& text, char* record)
{
    if (f.memo)
        return value.isNull() ? (blankField(f, record), EncodeResult::Ok)
                              : EncodeResult::Unsupported;
    if (!value.isValid() || value.isNull()) {
        blankField(f, record);
        if (f.nullBit >= 0)
            setBit(record, layout, f.nullBit, true);
        if (f.lengthBit >= 0)
            setBit(record, layout, f.lengthBit, false);
        return EncodeResult::Ok;
    }
    const Encoder encode = encoderFor(f.type);
    if (!encode)
        return EncodeResult::Unsupported;
    char* p = record + f.offset;
    FieldBytes out{f, text, layout.flavor == Flavor::DBase7, p, reinterpret_cast<uchar*>(p)};
    const EncodeResult r = encode(value, out);
    if (r != EncodeResult::Ok)
        return r;
    if (f.nullBit >= 0)
        setBit(record, layout, f.nullBit, false);
    if (f.lengthBit >= 0)
        setBit(record, layout, f.lengthBit, out.usedLength >= 0);
    return EncodeResult::Ok;
}

} // namespace Dbf
