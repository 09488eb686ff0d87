#include "support/AdString.h"

#include "support/Clock.h"
#include "support/FormatSettings.h"

namespace {

const QChar kBlank(0x20);
const int kCenturyWindow = 30;
const int kMaxCollected = 20;

QChar upperLatin(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

bool sameWord(const QString& s, int from, int len, const QString& w)
{
    if (len != w.size())
        return false;
    for (int i = 0; i < len; ++i) {
        if (upperLatin(s[from + i]) != upperLatin(w[i]))
            return false;
    }
    return true;
}

enum class DateOrder { DMY, MDY, YMD };

DateOrder dateOrder(const QString& format)
{
    for (QChar c : format) {
        switch (upperLatin(c).unicode()) {
        case 'D':
            return DateOrder::DMY;
        case 'M':
            return DateOrder::MDY;
        case 'Y':
        case 'E':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::DMY;
}

// A decimal integer: an optional sign and at least one digit, nothing else.
bool readInteger(const QString& text, int& value)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    if (i >= text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > 0x7FFFFFFFLL)
            return false;
    }
    value = int(negative ? -v : v);
    return true;
}

// Sequential reading over S, positions 0-based inside, 1-based at the edges.
struct Reader
{
    const QString& s;
    int p; // 0-based

    void skipBlanks()
    {
        while (p < s.size() && s[p] == kBlank)
            ++p;
    }

    bool number(int& value)
    {
        skipBlanks();
        int v = 0;
        int digits = 0;
        while (p < s.size() && s[p] >= QLatin1Char('0') && s[p] <= QLatin1Char('9') && v < 1000) {
            v = v * 10 + (s[p].unicode() - '0');
            ++p;
            ++digits;
        }
        value = v;
        return digits > 0;
    }

    bool character(QChar wanted)
    {
        skipBlanks();
        if (p < s.size() && s[p] == wanted) {
            ++p;
            return true;
        }
        return false;
    }
};

} // namespace

QString StrPart(const QString& S, int Index, int Count)
{
    if (Index < 1)
        Index = 1;
    const int len = int(S.size());
    if (len < Index)
        return QString();
    if (Count > len - Index + 1)
        Count = len - Index + 1;
    if (Count <= 0)
        return QString();
    return S.mid(Index - 1, Count);
}

int WordStart(const QString& S, const QString& W)
{
    const int len = int(S.size());
    int i = 0;
    while (i < len) {
        while (i < len && S[i] == kBlank)
            ++i;
        const int start = i;
        while (i < len && S[i] != kBlank)
            ++i;
        if (i > start && sameWord(S, start, i - start, W))
            return start + 1;
    }
    return len;
}

int DatePartAt(const QString& Format, const QString& S, QChar Letter, int RunLength, int BlankValue,
               int Default)
{
    int L = int(Format.size());
    if (S.size() < L)
        L = int(S.size());
    else if (S.size() > L)
        return Default;

    const QChar letter = upperLatin(Letter);
    const QString upperFormat = Format.toUpper();
    const int found = int(upperFormat.indexOf(QString(RunLength, letter)));
    if (found < 0)
        return Default;

    QString collected;
    for (int j = found; j < L && upperLatin(Format[j]) == letter; ++j) {
        if (S[j] != kBlank && collected.size() < kMaxCollected)
            collected += S[j];
    }
    if (collected.isEmpty())
        return BlankValue;

    if (RunLength > 1) {
        const QStringList& names = formatSettings().longMonthNames;
        const int n = int(collected.size());
        for (int m = 0; m < names.size() && m < 12; ++m) {
            if (names[m].left(n).compare(collected, Qt::CaseInsensitive) == 0)
                return m + 1;
        }
        return -1;
    }

    int value = 0;
    return readInteger(collected, value) ? value : -1;
}

bool ReadDateNumbers(const QString& S, const QString& Format, int& P, int& Day, int& Month,
                     int& Year)
{
    Day = 0;
    Month = 0;
    Year = 0;
    const DateOrder order = dateOrder(Format);
    const QChar sep = formatSettings().dateSeparator;
    Reader r{S, P - 1 < 0 ? 0 : P - 1};

    int n1 = 0, n2 = 0, n3 = 0;
    bool ok = r.number(n1) && r.character(sep) && r.number(n2);
    if (ok) {
        if (r.character(sep)) {
            ok = r.number(n3);
            if (ok) {
                switch (order) {
                case DateOrder::DMY:
                    Day = n1, Month = n2, Year = n3;
                    break;
                case DateOrder::MDY:
                    Month = n1, Day = n2, Year = n3;
                    break;
                case DateOrder::YMD:
                    Year = n1, Month = n2, Day = n3;
                    break;
                }
                Year = FullYear(Year);
            }
        } else {
            Year = Clock::currentYear();
            if (order == DateOrder::DMY)
                Day = n1, Month = n2;
            else
                Month = n1, Day = n2;
        }
    }
    if (ok) {
        r.character(sep);
        r.skipBlanks();
    }
    P = r.p + 1;
    return ok && DateIsValid(Year, Month, Day) && r.p >= S.size();
}

int FullYear(int Y)
{
    if (Y >= 100)
        return Y;
    const int c = Clock::currentYear();
    const int b = c - c % 100;
    if (Y <= (c - b) + kCenturyWindow - 100)
        return Y + b + 100;
    return Y + b;
}

QString TrimText(const QString& S)
{
    int b = 0, e = int(S.size());
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

bool DateIsValid(int Y, int M, int D)
{
    if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int limit = days[M - 1];
    if (M == 2 && (Y % 4 == 0 && (Y % 100 != 0 || Y % 400 == 0)))
        limit = 29;
    return D <= limit;
}

DateTextOutcome ParseDateText(const QString& Format, const QString& S, int& Day, int& Month,
                              int& Year)
{
    Month = DatePartAt(Format, S, QLatin1Char('M'), 3, -1, 0);
    if (Month == 0)
        Month = DatePartAt(Format, S, QLatin1Char('M'), 1, -1, 0);
    Day = DatePartAt(Format, S, QLatin1Char('D'), 1, -1, 1);
    Year = FullYear(DatePartAt(Format, S, QLatin1Char('Y'), 1, -1, Clock::currentYear()));

    auto outOfRange = [](int v) { return v < 0 || v > 65535; };
    if (outOfRange(Day) || outOfRange(Month) || outOfRange(Year))
        return DateTextOutcome::Unreadable;
    if (DateIsValid(Year, Month, Day))
        return DateTextOutcome::Success;

    int p = 1;
    return ReadDateNumbers(S, Format, p, Day, Month, Year) ? DateTextOutcome::Success
                                                           : DateTextOutcome::Failure;
}
