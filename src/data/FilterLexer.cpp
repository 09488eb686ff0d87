#include "data/FilterLexer.h"

#include "data/DatabaseError.h"

#include <cmath>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// End of the number that starts at i (digits, '.' fraction, exponent), or -1
// when no digit is there. Stops before anything that does not belong to it.
int scanNumber(const QString& s, int i)
{
    const int n = s.size();
    int digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == QLatin1Char('.')) {
        int j = i + 1;
        while (j < n && isDigit(s[j]))
            ++j, ++digits;
        // "5." is read as 5 only when nothing name-like follows the point
        i = j;
    }
    if (digits == 0)
        return -1;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

class Lexer
{
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    std::vector<FilterToken> run()
    {
        std::vector<FilterToken> tokens;
        const int n = m_text.size();
        int i = 0;
        for (;;) {
            while (i < n && isBlank(m_text[i]))
                ++i;
            if (i >= n)
                break;
            tokens.push_back(next(i));
            i = m_end;
        }
        FilterToken end;
        end.position = n + 1;
        tokens.push_back(end);
        return tokens;
    }

private:
    // Reads the token starting at i; sets m_end past it.
    FilterToken next(int i)
    {
        const QChar c = m_text[i];
        const QChar after = i + 1 < m_text.size() ? m_text[i + 1] : QChar();
        switch (c.unicode()) {
        case '(':
            return make(FilterTokenKind::LeftParen, i, i + 1);
        case ')':
            return make(FilterTokenKind::RightParen, i, i + 1);
        case '=':
            return make(FilterTokenKind::Compare, i, i + 1);
        case '<':
            if (after == QLatin1Char('>') || after == QLatin1Char('='))
                return make(FilterTokenKind::Compare, i, i + 2);
            return make(FilterTokenKind::Compare, i, i + 1);
        case '>':
            if (after == QLatin1Char('='))
                return make(FilterTokenKind::Compare, i, i + 2);
            return make(FilterTokenKind::Compare, i, i + 1);
        case '+':
        case '-':
            return make(FilterTokenKind::Sign, i, i + 1);
        case '\'':
            return string(i);
        case '"':
            return quotedName(i, QLatin1Char('"'));
        case '[':
            return quotedName(i, QLatin1Char(']'));
        default:
            break;
        }
        if (isDigit(c) || (c == QLatin1Char('.') && isDigit(after)))
            return number(i);
        if (isNameStart(c)) {
            int j = i + 1;
            while (j < m_text.size() && isNameChar(m_text[j]))
                ++j;
            return make(FilterTokenKind::Name, i, j);
        }
        throwFilterError(QStringLiteral("недопустимый символ '%1'").arg(c) + filterPosition(i + 1));
    }

    FilterToken make(FilterTokenKind kind, int begin, int end)
    {
        FilterToken t;
        t.kind = kind;
        t.source = m_text.mid(begin, end - begin);
        t.value = t.source;
        t.position = begin + 1;
        m_end = end;
        return t;
    }

    // A value in apostrophes; a doubled apostrophe inside stands for one.
    FilterToken string(int begin)
    {
        QString value;
        int close = begin + 1;
        for (;;) {
            close = m_text.indexOf(QLatin1Char('\''), close);
            if (close < 0)
                throwFilterError(
                    QStringLiteral("не закрыт апостроф значения %1").arg(m_text.mid(begin)) +
                    filterPosition(begin + 1));
            if (close + 1 < m_text.size() && m_text[close + 1] == QLatin1Char('\'')) {
                close += 2;
                continue;
            }
            break;
        }
        // A value glued to a name or a number right after its closing
        // apostrophe had a single apostrophe inside it ('it's').
        const int after = close + 1;
        if (after < m_text.size() && isNameChar(m_text[after])) {
            int j = after;
            while (j < m_text.size() && !isBlank(m_text[j]))
                ++j;
            throwFilterError(
                QStringLiteral("апостроф внутри значения %1").arg(m_text.mid(begin, j - begin)) +
                filterPosition(close + 1));
        }
        FilterToken t = make(FilterTokenKind::String, begin, after);
        t.value = m_text.mid(begin + 1, close - begin - 1);
        t.value.replace(QStringLiteral("''"), QStringLiteral("'"));
        return t;
    }

    FilterToken quotedName(int begin, QChar closing)
    {
        const int close = m_text.indexOf(closing, begin + 1);
        if (close < 0)
            throwFilterError(QStringLiteral("не закрыто имя поля %1").arg(m_text.mid(begin)) +
                             filterPosition(begin + 1));
        FilterToken t = make(FilterTokenKind::QuotedName, begin, close + 1);
        t.value = m_text.mid(begin + 1, close - begin - 1);
        if (t.value.trimmed().isEmpty())
            throwFilterError(QStringLiteral("пустое имя поля %1").arg(t.source) +
                             filterPosition(t.position));
        return t;
    }

    FilterToken number(int begin)
    {
        const int end = scanNumber(m_text, begin);
        if (end < m_text.size() && (isNameChar(m_text[end]) || m_text[end] == QLatin1Char('.'))) {
            int j = end;
            while (j < m_text.size() && (isNameChar(m_text[j]) || m_text[j] == QLatin1Char('.')))
                ++j;
            throwFilterError(
                QStringLiteral("неверное число '%1'").arg(m_text.mid(begin, j - begin)) +
                filterPosition(begin + 1));
        }
        return make(FilterTokenKind::Number, begin, end);
    }

    const QString& m_text;
    int m_end = 0;
};

} // namespace

std::vector<FilterToken> tokenizeFilter(const QString& text)
{
    return Lexer(text).run();
}

void throwFilterError(const QString& problem)
{
    throw EDatabaseError(QStringLiteral("Ошибка в выражении фильтра: ") + problem);
}

QString describeFilterToken(const FilterToken& token)
{
    switch (token.kind) {
    case FilterTokenKind::End:
        return QStringLiteral("конец выражения");
    case FilterTokenKind::String:
        return token.source;
    default:
        return QLatin1Char('\'') + token.source + QLatin1Char('\'');
    }
}

QString filterPosition(int position)
{
    return QStringLiteral(" (позиция %1)").arg(position);
}

bool readFilterNumber(const QString& text, double& value)
{
    int begin = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')))
        begin = 1;
    if (scanNumber(text, begin) != text.size())
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}
