/*
 * Each function reads the text one UTF-16 unit at a time: tsvEscaped builds an escaped copy,
 * xmlSafe overwrites disallowed units of a copy with U+FFFD, and spreadsheetText puts an
 * apostrophe before a text whose first unit looksLikeFormula flags.
 */
#include "support/OutputText.h"

namespace OutputText {

namespace {

// Tab, line feed and carriage return pass this test too; tsvEscaped's switch catches them before
// its default case.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString tsvEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            // Example: U+0007 becomes \x07 and U+009B becomes \x9b, in lowercase hex padded to two
            // digits.
            if (isControl(c))
                out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
            else
                out += qc;
        }
    }
    return out;
}

QString xmlSafe(const QString& text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = out.at(i).unicode();
        bool allowed = true;
        if (c < 0x20)
            allowed = c == '\t' || c == '\n' || c == '\r';
        else if (c == 0xFFFE || c == 0xFFFF)
            allowed = false;
        else if (QChar::isHighSurrogate(c)) {
            // A high surrogate followed by a low one is kept and the index skips the pair; a high
            // one at the end or before any other unit is replaced.
            if (i + 1 < n && QChar::isLowSurrogate(out.at(i + 1).unicode()))
                ++i; // a whole pair
            else
                allowed = false;
        } else if (QChar::isLowSurrogate(c)) {
            allowed = false;
        }
        if (!allowed)
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool looksLikeFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

QString spreadsheetText(const QString& text)
{
    return looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

} // namespace OutputText
