#include "data/sql/SqlTokenizer.h"

#include "data/DatabaseError.h"

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == QLatin1Char('$');
}

[[noreturn]] void unterminated(const QString& text, int at, const char* what)
{
    throw EDatabaseError(
        formatMessage("Ошибка в тексте запроса: не закрыт%s, начало: %s", what, text.mid(at, 30)));
}

// End of a quoted run starting at `at` with `close` as the closing mark;
// a doubled closing mark stands for itself. Fills `value`.
int quotedEnd(const QString& text, int at, QChar close, QString& value, const char* what)
{
    int i = at + 1;
    while (true) {
        if (i >= text.size())
            unterminated(text, at, what);
        if (text[i] == close) {
            if (i + 1 < text.size() && text[i + 1] == close && close != QLatin1Char(']')) {
                value += close;
                i += 2;
                continue;
            }
            return i + 1;
        }
        value += text[i++];
    }
}

int numberEnd(const QString& text, int i)
{
    const int n = int(text.size());
    if (text[i] == QLatin1Char('0') && i + 1 < n &&
        (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        i += 2;
        while (i < n && (text[i].isDigit() || QStringLiteral("abcdefABCDEF").contains(text[i])))
            ++i;
        return i;
    }
    while (i < n && (text[i].isDigit() || text[i] == QLatin1Char('_')))
        ++i;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].isDigit())
            ++i;
    }
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        if (j < n && text[j].isDigit()) {
            i = j;
            while (i < n && text[i].isDigit())
                ++i;
        }
    }
    return i;
}

} // namespace

bool SqlToken::isWord(const char* keyword) const
{
    return kind == Word && value.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

bool SqlToken::isOperator(const char* op) const
{
    return kind == Operator && value == QLatin1String(op);
}

std::vector<SqlToken> tokenizeSql(const QString& text)
{
    std::vector<SqlToken> tokens;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        SqlToken t;
        t.begin = i;
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c.isSpace()) {
            t.kind = SqlToken::Space;
            while (i < n && text[i].isSpace())
                ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            t.kind = SqlToken::Space;
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            t.kind = SqlToken::Space;
            const int end = int(text.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0)
                unterminated(text, i, " комментарий");
            i = end + 2;
        } else if (c == QLatin1Char('\'')) {
            t.kind = SqlToken::String;
            i = quotedEnd(text, i, c, t.value, "а строка");
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            t.kind = SqlToken::QuotedId;
            i = quotedEnd(text, i, c, t.value, "о имя в кавычках");
        } else if (c == QLatin1Char('[')) {
            t.kind = SqlToken::QuotedId;
            i = quotedEnd(text, i, QLatin1Char(']'), t.value, "о имя в скобках");
        } else if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            t.kind = SqlToken::Number;
            i = numberEnd(text, i);
            t.value = text.mid(t.begin, i - t.begin);
        } else if (isNameStart(c)) {
            t.kind = SqlToken::Word;
            while (i < n && isNamePart(text[i]))
                ++i;
            t.value = text.mid(t.begin, i - t.begin);
        } else if (c == QLatin1Char('(')) {
            t.kind = SqlToken::LParen;
            ++i;
        } else if (c == QLatin1Char(')')) {
            t.kind = SqlToken::RParen;
            ++i;
        } else if (c == QLatin1Char(',')) {
            t.kind = SqlToken::Comma;
            ++i;
        } else if (c == QLatin1Char('.')) {
            t.kind = SqlToken::Dot;
            ++i;
        } else if (c == QLatin1Char(';')) {
            t.kind = SqlToken::Semicolon;
            ++i;
        } else if (QStringLiteral("=<>!|+-*/%&~").contains(c)) {
            t.kind = SqlToken::Operator;
            static const char* const pairs[] = {"==", "<>", "!=", "<=", ">=", "||", "<<", ">>"};
            int len = 1;
            for (const char* p : pairs) {
                if (c == QLatin1Char(p[0]) && next == QLatin1Char(p[1]))
                    len = 2;
            }
            i += len;
            t.value = text.mid(t.begin, len);
        } else {
            t.kind = SqlToken::Other;
            ++i;
            // Parameters (:name, @name, $name, ?NNN) stay one token.
            while (i < n && isNamePart(text[i]))
                ++i;
            t.value = text.mid(t.begin, i - t.begin);
        }
        t.length = i - t.begin;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

std::vector<int> significantTokens(const std::vector<SqlToken>& tokens)
{
    std::vector<int> out;
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != SqlToken::Space)
            out.push_back(int(i));
    }
    return out;
}

QString quoteSqlName(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
