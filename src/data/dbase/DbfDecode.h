#pragma once

#include <QtGlobal>

// Decoders of the text forms of dBase fields that take the field's bytes
// where they lie (in the mapped file) and allocate nothing: the hot loops
// over the log call them per record. DbfFile re-exports them as static
// members; the value() path uses the same code.
namespace Dbf {

// Length of a text field without its trailing blanks and NUL padding.
inline int textLength(const char* p, int width) noexcept
{
    while (width > 0 && (p[width - 1] == ' ' || p[width - 1] == '\0'))
        --width;
    return width;
}

// The rare forms the fast path leaves: exponents, more than 18 significant
// digits. [begin, end) is already trimmed.
bool parseNumberSlow(const char* begin, const char* end, double* value) noexcept;

// A number field (N, F): optional blanks, sign, digits, point, digits,
// blanks. Returns false, leaving *value alone, for a blank field and for
// text that is not a number (dBase's "****" overflow marks, damage).
inline bool parseNumber(const char* p, int width, double* value) noexcept
{
    const char* begin = p;
    const char* end = p + width;
    while (begin < end && (*begin == ' ' || *begin == '\0'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (begin == end)
        return false;
    const char* s = begin;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    quint64 mantissa = 0;
    int digits = 0;
    int fraction = -1; // digits after the point; -1 while no point was seen
    for (; s < end; ++s) {
        const unsigned d = unsigned(static_cast<unsigned char>(*s)) - unsigned('0');
        if (d <= 9) {
            if (mantissa >= 100000000000000000ULL)
                return parseNumberSlow(begin, end, value);
            mantissa = mantissa * 10 + d;
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (*s == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return parseNumberSlow(begin, end, value);
        }
    }
    if (digits == 0)
        return false;
    // Exact: a mantissa below 2^53 and a power of ten below 10^23 are both
    // exact doubles, and one division rounds correctly.
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa >= (1ULL << 53) || fraction > 22)
        return parseNumberSlow(begin, end, value);
    double v = double(mantissa);
    if (fraction > 0)
        v /= kPow10[fraction];
    *value = negative ? -v : v;
    return true;
}

// An integral number field: optional blanks and sign, digits, blanks.
// Returns false for a blank field, a fraction or anything else.
inline bool parseInteger(const char* p, int width, qint64* value) noexcept
{
    const char* s = p;
    const char* end = p + width;
    while (s < end && (*s == ' ' || *s == '\0'))
        ++s;
    while (end > s && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (s == end)
        return false;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    if (s == end || end - s > 18)
        return false;
    qint64 v = 0;
    for (; s < end; ++s) {
        const unsigned d = unsigned(static_cast<unsigned char>(*s)) - unsigned('0');
        if (d > 9)
            return false;
        v = v * 10 + qint64(d);
    }
    *value = negative ? -v : v;
    return true;
}

// A date field, "yyyymmdd", as a Julian day number (QDate::toJulianDay's
// numbering). 0 for a blank field and for anything that is not a date of
// the years 1..9999.
inline qint64 julianDay(const char* p) noexcept
{
    int n[8];
    for (int i = 0; i < 8; ++i) {
        const unsigned d = unsigned(static_cast<unsigned char>(p[i])) - unsigned('0');
        if (d > 9)
            return 0;
        n[i] = int(d);
    }
    const int y = n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3];
    const int m = n[4] * 10 + n[5];
    const int d = n[6] * 10 + n[7];
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return 0;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
        return 0;
    // Gregorian calendar to Julian day (Fliegel and Van Flandern).
    const int a = (14 - m) / 12;
    const qint64 yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

} // namespace Dbf
