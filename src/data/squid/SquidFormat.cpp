/*
 * Parses a Squid `logformat` line into elements and reads log lines by it. parse() accepts a bare
 * format, "logformat NAME codes" or a built-in name, and splits the text into literals, runs of
 * blanks and field codes. It records an error if a code is unknown, a brace is unclosed, or time,
 * client, bytes to the client or URL is missing. read() walks the elements over one line, checks
 * each field, and fills a SquidLine whose text fields point into the line. squidLineCounts() then
 * decides whether that line counts as traffic.
 */
#include "data/squid/SquidFormat.h"

#include <QStringList>
#include <cstring>

namespace {

using Code = SquidFormat::Code;

// The built-in formats that "squid", "common" and "combined" stand for; an empty format means the
// first.
const char kNative[] = "%ts.%03tu %6tr %>a %Ss/%03>Hs %<st %rm %ru %[un %Sh/%<a %mt";
const char kCommon[] = "%>a %[ui %[un [%tl] \"%rm %ru HTTP/%rv\" %>Hs %<st %Ss:%Sh";
const char kCombined[] = "%>a %[ui %[un [%tl] \"%rm %ru HTTP/%rv\" %>Hs %<st \"%{Referer}>h\" "
                         "\"%{User-Agent}>h\" %Ss:%Sh";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The code named at `s` (after its modifiers), and its length; 0 when none.
size_t codeAt(std::string_view s, Code* code)
{
    // Each name is matched against the text that follows the modifiers; several names map to one
    // code, and Ignored codes are accepted but not read.
    static const struct
    {
        const char* name;
        Code code;
    } codes[] = {
        {">Hs", Code::Status},   {"<Hs", Code::Status},  {">st", Code::BytesIn},
        {"<st", Code::BytesOut}, {">a", Code::Client},   {"ts", Code::Seconds},
        {"tu", Code::Millis},    {"tr", Code::Elapsed},  {"tl", Code::LocalTime},
        {"tg", Code::GmtTime},   {"Ss", Code::Result},   {"rm", Code::Method},
        {"ru", Code::Url},       {"un", Code::Login},    {"ul", Code::Login},
        {"ue", Code::Login},     {"us", Code::Login},    {">h", Code::Ignored},
        {"<h", Code::Ignored},   {"Sh", Code::Ignored},  {"<a", Code::Ignored},
        {"<A", Code::Ignored},   {">A", Code::Ignored},  {"la", Code::Ignored},
        {"lp", Code::Ignored},   {">p", Code::Ignored},  {"<p", Code::Ignored},
        {"mt", Code::Ignored},   {"rv", Code::Ignored},  {"ui", Code::Ignored},
        {"rp", Code::Ignored},   {"rd", Code::Ignored},  {"ea", Code::Ignored},
        {"ts", Code::Seconds},   {"tS", Code::Ignored},  {"st", Code::Ignored},
        {"rs", Code::Ignored},   {"ru", Code::Url},      {">ru", Code::Url},
        {"<lp", Code::Ignored},  {"<la", Code::Ignored}, {">la", Code::Ignored},
        {">lp", Code::Ignored},  {"et", Code::Ignored},  {"Hs", Code::Status},
    };
    // The longest name the text starts with wins. For example, "<st %rm" gives 3 and BytesOut.
    // When nothing matches, 0 is returned and `code` is left untouched.
    size_t best = 0;
    for (const auto& c : codes) {
        const size_t n = std::strlen(c.name);
        if (n > best && s.substr(0, n) == c.name) {
            best = n;
            *code = c.code;
        }
    }
    return best;
}

bool parseUnsigned(std::string_view s, std::int64_t* out)
{
    // Eighteen digits at most, so v * 10 + digit stays below 10^18 and cannot overflow int64.
    if (s.empty() || s.size() > 18)
        return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// Days from 1970-01-01 to the civil date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, so a leap day always falls last.
    // For example, 1970-03-01 gives y 1970, era 4, yoe 370, doy 0 and doe 135139, which yields
    // 584388 + 135139 - 719468 = 59.
    y -= m <= 2;
    // Rounds toward minus infinity for negative years, so every era spans 400 whole years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from 1 March: 153 days per five months, e.g. m 4 gives (153 + 2) / 5
    // = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// "17/Dec/2026:12:00:00 +0300" as seconds since 1970 UTC.
bool parseClfTime(std::string_view s, std::int64_t* seconds)
{
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Fixed layout of 26 bytes: the separators sit at set offsets, and the zone is a sign and four
    // digits.
    if (s.size() != 26 || s[2] != '/' || s[6] != '/' || s[11] != ':' || s[14] != ':' ||
        s[17] != ':' || s[20] != ' ' || (s[21] != '+' && s[21] != '-'))
        return false;
    std::int64_t day, year, hh, mm, ss, zone;
    if (!parseUnsigned(s.substr(0, 2), &day) || !parseUnsigned(s.substr(7, 4), &year) ||
        !parseUnsigned(s.substr(12, 2), &hh) || !parseUnsigned(s.substr(15, 2), &mm) ||
        !parseUnsigned(s.substr(18, 2), &ss) || !parseUnsigned(s.substr(22, 4), &zone))
        return false;
    int month = -1;
    for (int i = 0; i < 12; ++i) {
        if (std::string_view(months + i * 3, 3) == s.substr(3, 3))
            month = i + 1;
    }
    // Second 60 is accepted for a leap second.
    if (month < 0 || day < 1 || day > 31 || hh > 23 || mm > 59 || ss > 60)
        return false;
    // "+0530" gives 5 * 3600 + 30 * 60 = 19800 seconds, which is subtracted to reach UTC.
    const std::int64_t offset = (zone / 100 * 3600 + zone % 100 * 60) * (s[21] == '-' ? -1 : 1);
    *seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hh * 3600 + mm * 60 +
               ss - offset;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A login as Squid writes it: "-" for none, %XX for escaped bytes.
bool decodeLogin(std::string_view s, std::string* out)
{
    // `out` is cleared first, so a rejected login leaves partial text in it.
    out->clear();
    if (s == "-")
        return true;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
        // Only a '%' followed by two hex digits is decoded, e.g. "%41" gives 'A'; any other '%' is
        // kept as it is.
        if (c == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 &&
            hexValue(s[i + 2]) >= 0) {
            const char decoded = char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            // A decoded control byte rejects the whole line, just like a raw one.
            if (static_cast<unsigned char>(decoded) < 0x20)
                return false;
            out->push_back(decoded);
            i += 2;
        } else {
            out->push_back(char(c));
        }
    }
    return true;
}

// Printable text without control bytes.
bool isPrintable(std::string_view s)
{
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

bool isAddress(std::string_view s)
{
    // An IPv4 or IPv6 text: hex digits, dots, colons, a '%' zone and brackets, at most 45
    // characters.
    if (s.empty() || s.size() > 45)
        return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
              c == '.' || c == ':' || c == '%' || c == '[' || c == ']'))
            return false;
    }
    return true;
}

} // namespace

// The default format is the native one, parsed in the same way as any other.
SquidFormat::SquidFormat() : SquidFormat(parse(QString::fromLatin1(kNative))) {}

QString SquidFormat::nativeText()
{
    return QString::fromLatin1(kNative);
}

SquidFormat SquidFormat::parse(const QString& line)
{
    SquidFormat f{Empty()};
    QString text = line.trimmed();
    // "logformat NAME codes": the codes follow the name.
    if (text.startsWith(QLatin1String("logformat"), Qt::CaseInsensitive)) {
        // With only a name, that name is looked up as a built-in below; otherwise the codes are
        // whatever follows the name.
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "logformat squid" alone names a built-in format.
        if (words.size() == 2) {
            text = words[1];
        } else {
            const qsizetype pos = text.indexOf(words.value(1)) + words.value(1).size();
            text = text.mid(pos).trimmed();
        }
    }
    if (text.isEmpty() || text == QLatin1String("squid"))
        text = QString::fromLatin1(kNative);
    else if (text == QLatin1String("common"))
        text = QString::fromLatin1(kCommon);
    else if (text == QLatin1String("combined"))
        text = QString::fromLatin1(kCombined);
    const std::string s = text.toStdString();
    std::string literal;
    // Each run of plain bytes between codes or blanks becomes one Literal element.
    auto flushLiteral = [&] {
        if (!literal.empty())
            f.m_elements.push_back({Code::Literal, literal});
        literal.clear();
    };
    for (size_t i = 0; i < s.size();) {
        if (isBlank(s[i])) {
            flushLiteral();
            while (i < s.size() && isBlank(s[i]))
                ++i;
            // Any run of spaces and tabs becomes one Blanks element, which read() matches against
            // one or more blanks.
            f.m_elements.push_back({Code::Blanks, {}});
            continue;
        }
        if (s[i] != '%') {
            literal.push_back(s[i++]);
            continue;
        }
        // "%%" stands for a literal '%'.
        if (i + 1 < s.size() && s[i + 1] == '%') {
            literal.push_back('%');
            i += 2;
            continue;
        }
        size_t j = i + 1;
        // Modifiers: quoting, alignment, width and precision, an argument.
        while (j < s.size() && std::strchr("\"[#'/-0123456789.", s[j]))
            ++j;
        // A "{...}" argument before the code, e.g. "%{Referer}>h", is skipped; an unclosed brace
        // makes the format invalid.
        if (j < s.size() && s[j] == '{') {
            const size_t close = s.find('}', j);
            if (close == std::string::npos) {
                f.m_error = QStringLiteral("незакрытая скобка { в формате журнала");
                return f;
            }
            j = close + 1;
        }
        Code code = Code::Ignored;
        const size_t n = codeAt(std::string_view(s).substr(j), &code);
        if (n == 0) {
            f.m_error =
                QStringLiteral("неизвестный код %1 в формате журнала")
                    .arg(QString::fromStdString(s.substr(i, std::min<size_t>(6, s.size() - i))));
            return f;
        }
        j += n;
        // An argument after the code is skipped too; if it is unclosed, it runs to the end of the
        // text.
        if (j < s.size() && s[j] == '{') {
            const size_t close = s.find('}', j);
            j = close == std::string::npos ? s.size() : close + 1;
        }
        flushLiteral();
        // BytesIn is tracked so that callers can tell whether the format gives bytes from the
        // client.
        if (code == Code::BytesIn)
            f.m_hasBytesIn = true;
        f.m_elements.push_back({code, {}});
        i = j;
    }
    flushLiteral();
    bool time = false, client = false, bytes = false, url = false;
    for (const Element& e : f.m_elements) {
        time |= e.code == Code::Seconds || e.code == Code::LocalTime || e.code == Code::GmtTime;
        client |= e.code == Code::Client;
        bytes |= e.code == Code::BytesOut;
        url |= e.code == Code::Url;
    }
    // The elements are kept even when this error is set, so the caller has to check for the error
    // itself.
    if (!time || !client || !bytes || !url)
        f.m_error = QStringLiteral("в формате журнала нет времени (%ts или %tl), адреса клиента "
                                   "(%>a), байтов клиенту (%<st) или адреса запроса (%ru)");
    return f;
}

bool SquidFormat::read(std::string_view line, SquidLine& out) const
{
    // Every field anew; the login keeps its room from line to line.
    out.endMs = out.elapsedMs = out.bytesToClient = out.bytesFromClient = 0;
    // Every field is reset for each line, so values from a line before never leak into this one.
    out.status = 0;
    out.client = out.result = out.method = out.url = std::string_view();
    out.login.clear();
    // -1 marks the time as not seen; the check after the loop rejects a line without one.
    std::int64_t seconds = -1;
    std::int64_t millis = 0;
    bool gotBytes = false;
    size_t pos = 0;
    // Leading blanks are not part of a field.
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    for (size_t k = 0; k < m_elements.size(); ++k) {
        const Element& e = m_elements[k];
        if (e.code == Code::Literal) {
            if (line.substr(pos, e.text.size()) != e.text)
                return false;
            pos += e.text.size();
            continue;
        }
        if (e.code == Code::Blanks) {
            if (pos < line.size() && !isBlank(line[pos]))
                return false;
            while (pos < line.size() && isBlank(line[pos]))
                ++pos;
            continue;
        }
        // A field runs to the first byte of the literal after it, or to a blank.
        const Element* next = k + 1 < m_elements.size() ? &m_elements[k + 1] : nullptr;
        size_t end = pos;
        bool printable = false; // known to hold no control byte
        // A time field takes exactly 26 bytes (or up to the line's end), because it holds a blank
        // of its own.
        if (e.code == Code::LocalTime || e.code == Code::GmtTime) {
            // "17/Dec/2026:12:00:00 +0300" holds a blank of its own.
            end = std::min(line.size(), pos + 26);
        } else if (next && next->code == Code::Literal) {
            // In a field followed by a literal, e.g. "[%tl]" or "\"%rm", the field ends at the
            // first byte of that literal; the literal element then checks the whole text.
            end = line.find(next->text[0], pos);
            if (end == std::string_view::npos)
                return false;
        } else if (!next) {
            // The last field runs to the end of the line without trailing blanks, and is cut at
            // its first blank, if it has one.
            end = line.size();
            while (end > pos && isBlank(line[end - 1]))
                --end;
            if (line.find_first_of(" \t", pos) < end)
                end = line.find_first_of(" \t", pos);
        } else {
            // To the next blank, in one pass that also finds control bytes,
            // which no field may hold.
            while (end < line.size()) {
                // Stops at any byte up to 0x20 or at 0x7f; it must be a blank or the line's end,
                // otherwise the field holds a control byte and the line is rejected.
                const unsigned char c = static_cast<unsigned char>(line[end]);
                if (c <= 0x20 || c == 0x7f)
                    break;
                ++end;
            }
            if (end < line.size() && !isBlank(line[end]))
                return false;
            // This field is known to be printable, so the checks below need not scan it again.
            printable = true;
        }
        const std::string_view v = line.substr(pos, end - pos);
        pos = end;
        switch (e.code) {
        case Code::Seconds:
            if (!parseUnsigned(v, &seconds))
                return false;
            break;
        case Code::Millis:
            if (!parseUnsigned(v, &millis) || millis > 999)
                return false;
            break;
        case Code::Elapsed:
            if (!parseUnsigned(v, &out.elapsedMs))
                return false;
            break;
        case Code::LocalTime:
        case Code::GmtTime:
            if (!parseClfTime(v, &seconds))
                return false;
            break;
        case Code::Client:
            if (!isAddress(v))
                return false;
            out.client = v;
            break;
        case Code::Result:
            if (v.empty() || (!printable && !isPrintable(v)))
                return false;
            out.result = v;
            break;
        // A "-" status is read as 0.
        case Code::Status: {
            std::int64_t status = 0;
            if (v != "-" && (!parseUnsigned(v, &status) || status > 999))
                return false;
            out.status = int(status);
            break;
        }
        case Code::BytesOut:
            if (!parseUnsigned(v, &out.bytesToClient))
                return false;
            gotBytes = true;
            break;
        // A "-" for the bytes from the client leaves them at 0.
        case Code::BytesIn:
            if (v != "-" && !parseUnsigned(v, &out.bytesFromClient))
                return false;
            break;
        case Code::Method:
            if (v.empty() || (!printable && !isPrintable(v)))
                return false;
            out.method = v;
            break;
        case Code::Url:
            if (v.empty() || (!printable && !isPrintable(v)))
                return false;
            out.url = v;
            break;
        case Code::Login:
            if (!decodeLogin(v, &out.login))
                return false;
            break;
        case Code::Ignored:
            if (!printable && !isPrintable(v))
                return false;
            break;
        case Code::Literal:
        case Code::Blanks:
            break;
        }
    }
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    // Anything left over except blanks rejects the line, as does a missing time, byte count,
    // client or URL.
    if (pos != line.size() || seconds < 0 || !gotBytes || out.client.empty() || out.url.empty())
        return false;
    // With the native "%ts.%03tu", seconds 1700000000 and millis 123 give an endMs of
    // 1700000000123.
    out.endMs = seconds * 1000 + millis;
    return true;
}

// A line does not count as traffic if its result holds DENIED or starts with NONE or TAG_NONE, or
// if its status is 407.
bool squidLineCounts(const SquidLine& line)
{
    const std::string_view r = line.result;
    if (r.find("DENIED") != std::string_view::npos)
        return false;
    if (r.substr(0, 4) == "NONE" || r.substr(0, 8) == "TAG_NONE")
        return false;
    return line.status != 407;
}
