#include "data/paradox/ParadoxFieldCodec.h"

#include "support/CodePage.h"

#include <QDateTime>
#include <cmath>
#include <cstring>
#include <limits>

namespace Paradox {

namespace {

constexpr qint64 kJulianDayOfDayZero = 1721425; // day 1 is 1 January 0001
constexpr qint64 kMaxDay = 3652059;             // 31 December 9999
constexpr qint64 kMsPerDay = 86400000;

bool allZero(const char* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

quint64 bigEndian(const char* p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void putBigEndian(char* p, int n, quint64 v)
{
    for (int i = n - 1; i >= 0; --i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

quint32 littleEndian32(const char* p)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// A signed integer of n bytes with the sign bit inverted.
qint64 flippedInteger(const char* p, int n)
{
    const quint64 sign = quint64(1) << (8 * n - 1);
    const quint64 raw = bigEndian(p, n) ^ sign;
    // Sign-extend the n-byte two's complement value.
    return (raw & sign) ? qint64(raw) - qint64(sign << 1) : qint64(raw);
}

void putFlippedInteger(char* p, int n, qint64 v)
{
    const quint64 sign = quint64(1) << (8 * n - 1);
    const quint64 mask = n == 8 ? ~quint64(0) : (quint64(1) << (8 * n)) - 1;
    putBigEndian(p, n, (quint64(v) & mask) ^ sign);
}

double flippedDouble(const char* p)
{
    quint64 raw = bigEndian(p, 8);
    const quint64 sign = quint64(1) << 63;
    raw = (raw & sign) ? (raw & ~sign) : ~raw;
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
}

void putFlippedDouble(char* p, double d)
{
    quint64 raw;
    std::memcpy(&raw, &d, sizeof raw);
    const quint64 sign = quint64(1) << 63;
    raw = (raw & sign) ? ~raw : (raw | sign);
    putBigEndian(p, 8, raw);
}

QDate dateOfDay(qint64 day)
{
    if (day < 1 || day > kMaxDay)
        return QDate();
    return QDate::fromJulianDay(day + kJulianDayOfDayZero);
}

QVariant bcdValue(const char* p, int decimals)
{
    const unsigned char head = static_cast<unsigned char>(p[0]);
    const bool negative = (head & 0x80) == 0;
    QByteArray digits;
    digits.reserve(34);
    const int whole = 32 - decimals;
    for (int i = 0; i < 32; ++i) {
        const unsigned char byte = static_cast<unsigned char>(p[1 + i / 2]);
        int nibble = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        if (negative)
            nibble = 0x0F - nibble;
        if (nibble > 9) {
            if (i < whole)
                return QVariant(); // no number: damaged
            break;
        }
        if (i == whole)
            digits += '.';
        digits += char('0' + nibble);
    }
    if (digits.isEmpty() || digits == ".")
        digits = "0";
    bool ok = false;
    const double v = digits.toDouble(&ok);
    if (!ok)
        return QVariant();
    return QVariant(negative ? -v : v);
}

QVariant blobValue(const FieldInfo& field, const char* p, const CodePage& text)
{
    const int inlineSize = field.width - kBlobDescriptorSize;
    const quint32 length = littleEndian32(p + inlineSize + 4);
    if (length == 0 || length > quint32(inlineSize))
        return QVariant();
    if (field.type == kMemo || field.type == kFmtMemo)
        return QVariant(text.decode(p, qsizetype(length)));
    return QVariant(QByteArray(p, qsizetype(length)));
}

bool toInteger(const QVariant& v, qint64 min, qint64 max, qint64* out)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::trunc(d) || d < double(min) || d > double(max))
        return false;
    *out = qint64(d);
    return true;
}

// An invalid variant, and for the types that are not text an empty text or
// an invalid date or time, as the editors give for a cleared value.
bool isNullValue(const FieldInfo& field, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return field.type != kAlpha && field.type != kBytes && value.toString().trimmed().isEmpty();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return false;
    }
}

QString typeName(const FieldInfo& field)
{
    return QString(QLatin1Char(typeLetter(field.type)));
}

QString wrongKind(const FieldInfo& field, const QVariant& value)
{
    return QStringLiteral("значение '%1' не подходит для поля типа %2")
        .arg(value.toString(), typeName(field));
}

} // namespace

TFieldType programType(unsigned char type)
{
    switch (type) {
    case kAlpha:
        return ftString;
    case kDate:
        return ftDate;
    case kShort:
        return ftSmallint;
    case kLong:
        return ftInteger;
    case kMoney:
        return ftCurrency;
    case kNumber:
        return ftFloat;
    case kLogical:
        return ftBoolean;
    case kMemo:
        return ftMemo;
    case kBlob:
        return ftBlob;
    case kFmtMemo:
        return ftFmtMemo;
    case kOle:
        return ftParadoxOle;
    case kGraphic:
        return ftGraphic;
    case kTime:
        return ftTime;
    case kTimestamp:
        return ftDateTime;
    case kAutoInc:
        return ftAutoInc;
    case kBcd:
        return ftBCD;
    case kBytes:
        return ftBytes;
    default:
        return ftUnknown;
    }
}

bool decodeInteger(const FieldInfo& field, const char* p, qint64* value)
{
    if (allZero(p, field.width))
        return false;
    *value = flippedInteger(p, field.width);
    return true;
}

QVariant decodeValue(const FieldInfo& field, const char* p, const CodePage& text)
{
    switch (field.type) {
    case kAlpha: {
        const char* end = static_cast<const char*>(std::memchr(p, 0, size_t(field.width)));
        const int n = end ? int(end - p) : field.width;
        return n == 0 ? QVariant() : QVariant(text.decode(p, n));
    }
    case kMemo:
    case kFmtMemo:
    case kBlob:
    case kOle:
    case kGraphic:
        return blobValue(field, p, text);
    default:
        break;
    }
    if (allZero(p, field.width))
        return QVariant();
    switch (field.type) {
    case kShort:
    case kLong:
    case kAutoInc:
        return QVariant(int(flippedInteger(p, field.width)));
    case kMoney:
    case kNumber:
        return QVariant(flippedDouble(p));
    case kLogical:
        return QVariant((static_cast<unsigned char>(p[0]) & 0x7F) != 0);
    case kDate: {
        const QDate d = dateOfDay(flippedInteger(p, 4));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case kTime: {
        const qint64 ms = flippedInteger(p, 4);
        if (ms < 0 || ms >= kMsPerDay)
            return QVariant();
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    case kTimestamp: {
        const double v = std::round(flippedDouble(p));
        if (!std::isfinite(v) || v < double(kMsPerDay) || v >= double(kMsPerDay) * (kMaxDay + 1))
            return QVariant();
        const qint64 ms = qint64(v);
        const QDate d = dateOfDay(ms / kMsPerDay);
        const QTime t = QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay));
        return QVariant(QDateTime(d, t));
    }
    case kBcd:
        return bcdValue(p, field.sizeByte);
    case kBytes:
        return QVariant(QByteArray(p, field.width));
    default:
        return QVariant();
    }
}

QString encodeValue(const FieldInfo& field, const QVariant& value, const CodePage& text, char* dst)
{
    std::memset(dst, 0, size_t(field.width));
    if (isNullValue(field, value))
        return QString();

    switch (field.type) {
    case kAlpha: {
        if (!value.canConvert<QString>())
            return wrongKind(field, value);
        const QByteArray bytes = text.encode(value.toString()).left(field.width);
        std::memcpy(dst, bytes.constData(), size_t(bytes.size()));
        return QString();
    }
    case kBytes: {
        if (!value.canConvert<QByteArray>())
            return wrongKind(field, value);
        const QByteArray bytes = value.toByteArray().left(field.width);
        std::memcpy(dst, bytes.constData(), size_t(bytes.size()));
        return QString();
    }
    case kShort:
    case kLong:
    case kAutoInc: {
        // The smallest value of the width would be stored as zero bytes: null.
        const qint64 limit = field.type == kShort ? 32767 : std::numeric_limits<qint32>::max();
        qint64 n = 0;
        if (!toInteger(value, -limit, limit, &n))
            return QStringLiteral("значение '%1' вне диапазона поля типа %2")
                .arg(value.toString(), typeName(field));
        putFlippedInteger(dst, field.width, n);
        return QString();
    }
    case kMoney:
    case kNumber: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return wrongKind(field, value);
        putFlippedDouble(dst, d);
        return QString();
    }
    case kLogical:
        if (!value.canConvert<bool>())
            return wrongKind(field, value);
        dst[0] = char(value.toBool() ? 0x81 : 0x80);
        return QString();
    case kDate: {
        const QDate d = value.toDate();
        if (!d.isValid() || d.year() < 1)
            return wrongKind(field, value);
        putFlippedInteger(dst, 4, d.toJulianDay() - kJulianDayOfDayZero);
        return QString();
    }
    case kTime: {
        const QTime t = value.toTime();
        if (!t.isValid())
            return wrongKind(field, value);
        putFlippedInteger(dst, 4, t.msecsSinceStartOfDay());
        return QString();
    }
    case kTimestamp: {
        QDateTime dt = value.toDateTime();
        if (!dt.isValid() && value.toDate().isValid())
            dt = QDateTime(value.toDate(), QTime(0, 0));
        if (!dt.isValid() || dt.date().year() < 1)
            return wrongKind(field, value);
        const qint64 day = dt.date().toJulianDay() - kJulianDayOfDayZero;
        putFlippedDouble(dst, double(day * kMsPerDay + dt.time().msecsSinceStartOfDay()));
        return QString();
    }
    default:
        return QStringLiteral("запись в поля типа %1 не поддерживается").arg(typeName(field));
    }
}

} // namespace Paradox
