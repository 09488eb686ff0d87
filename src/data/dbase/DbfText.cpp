#include "data/dbase/DbfText.h"

#include <cstring>

namespace {

// Language-driver bytes of dBase and FoxPro headers that name a single-byte
// code page CodePage converts. Double-byte and Macintosh pages are left out:
// they count as unknown.
struct DriverEntry
{
    quint8 driver;
    int codePage;
};

const DriverEntry kDrivers[] = {
    {0x01, 437}, {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},
    {0x0D, 437}, {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x14, 850},
    {0x15, 437}, {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},  {0x1B, 437},
    {0x1D, 850}, {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x25, 850},  {0x26, 866},  {0x37, 850},
    {0x40, 852}, {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},  {0x65, 866},
    {0x66, 865}, {0x67, 861},  {0x6B, 857},  {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256}, {0x87, 852},
    {0x88, 857}, {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
};

constexpr int kDefaultCodePage = 1251;

// dBase 7 driver names: "DB866RU0", "DB437US0" carry the page number;
// "DBWINUS0", "DBWINWE0" are the Windows Latin page.
int codePageFromDriverName(const QByteArray& name)
{
    const QByteArray upper = name.toUpper();
    if (!upper.startsWith("DB"))
        return 0;
    if (upper.startsWith("DBWIN"))
        return 1252;
    int number = 0;
    int digits = 0;
    for (int i = 2; i < upper.size() && digits < 3; ++i, ++digits) {
        const char c = upper[i];
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return digits == 3 ? number : 0;
}

bool convertible(int codePage)
{
    return codePage > 0 && CodePage(codePage).isValid();
}

} // namespace

int dbfCodePageFor(quint8 languageDriver, const QByteArray& driverName)
{
    int page = 0;
    if (languageDriver != 0) {
        for (const DriverEntry& e : kDrivers) {
            if (e.driver == languageDriver) {
                page = e.codePage;
                break;
            }
        }
    } else if (!driverName.isEmpty()) {
        page = codePageFromDriverName(driverName);
    }
    return convertible(page) ? page : kDefaultCodePage;
}

quint8 dbfLanguageDriverFor(int codePage)
{
    switch (codePage) {
    case 866:
        return 0x65; // Russian MS-DOS
    case 1251:
        return 0xC9; // Russian Windows
    default:
        break;
    }
    for (const DriverEntry& e : kDrivers) {
        if (e.codePage == codePage)
            return e.driver;
    }
    return 0;
}

DbfText::DbfText(int codePage) : m_page(codePage)
{
    for (int b = 0; b < 0x80; ++b)
        m_decode[b] = char16_t(b);
    // One byte at a time: an undefined byte decodes to one replacement
    // character rather than shifting the rest of the table.
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = char(b);
        const QString s = m_page.decode(&byte, 1);
        m_decode[b] = s.size() == 1 ? s[0].unicode() : char16_t(0xFFFD);
    }
}

DbfText::~DbfText() = default;

QString DbfText::decode(const char* src, qsizetype n) const
{
    QString out(n, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = m_decode[static_cast<unsigned char>(src[i])];
    return out;
}

unsigned char DbfText::encodeChar(char16_t c) const
{
    if (!m_encode) {
        m_encode.reset(new unsigned char[0x10000]);
        std::memset(m_encode.get(), 0, 0x10000);
        // Downward, so that of two bytes with the same character the lower wins.
        for (int b = 0xFF; b >= 0x80; --b) {
            if (m_decode[b] >= 0x80 && m_decode[b] != 0xFFFD)
                m_encode[m_decode[b]] = static_cast<unsigned char>(b);
        }
    }
    const unsigned char b = m_encode[c];
    return b ? b : static_cast<unsigned char>('?');
}

int DbfText::encode(const QString& text, char* dst, int capacity) const
{
    const int n = int(qMin<qsizetype>(text.size(), capacity));
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    for (int i = 0; i < n; ++i) {
        const char16_t c = src[i];
        dst[i] = c < 0x80 ? char(c) : char(encodeChar(c));
    }
    return n;
}
