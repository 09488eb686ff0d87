#include "filterdialog/FilterText.h"

#include "data/Field.h"
#include "data/FilterLexer.h"
#include "support/AdString.h"

#include <algorithm>
#include <vector>

namespace {

const QChar kBlank(0x20);
const QString kAnd = QStringLiteral("and");
const QString kOr = QStringLiteral("or");

QChar upperLatin(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

// Character by character, so that the text keeps its length (as upper-casing
// in a single-byte code page does).
QString upperCased(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}

QStringList words(const QString& text)
{
    return text.split(kBlank, Qt::SkipEmptyParts);
}

// 1-based position of the first occurrence of c in text; the length of the
// text when there is none.
int positionOr(const QString& text, QChar c)
{
    const int i = text.indexOf(c);
    return i < 0 ? int(text.size()) : i + 1;
}

bool isOperatorChar(QChar c)
{
    return c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>');
}

// Field, operator and value of one condition, each followed by ";".
QString conditionPieces(const QString& c)
{
    const int len = int(c.size());
    const int d = std::min({positionOr(c, QLatin1Char('=')), positionOr(c, QLatin1Char('<')),
                            positionOr(c, QLatin1Char('>'))});
    const int opLength = (d < len && isOperatorChar(c[d])) ? 2 : 1;
    QString value = FilterText::trimmed(StrPart(c, d + opLength, len));
    value.remove(QLatin1Char('\''));
    return FilterText::trimmed(StrPart(c, 1, d - 1)) + QLatin1Char(';') +
           FilterText::trimmed(StrPart(c, d, opLength)) + QLatin1Char(';') + value +
           QLatin1Char(';');
}

} // namespace

namespace FilterText {

QStringList connectiveItems()
{
    return {QStringLiteral("    И"), QStringLiteral("  ИЛИ")};
}

QStringList operatorItems()
{
    return {QStringLiteral("  =  равно"),           QStringLiteral(" <> не равно"),
            QStringLiteral("  <  меньше"),          QStringLiteral("  >  больше"),
            QStringLiteral(" >= больше или равно"), QStringLiteral(" <= меньше или равно")};
}

QString operatorToken(const QString& item)
{
    const QStringList w = words(item);
    return w.isEmpty() ? QString() : w.first();
}

int operatorIndex(const QString& token)
{
    const QStringList items = operatorItems();
    for (int i = 0; i < items.size(); ++i) {
        if (operatorToken(items[i]).compare(token, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

ValueClass valueClassOf(TFieldType type)
{
    switch (fieldTypeTraits(type).clauseValue) {
    case ClauseValueForm::Quoted:
        return ValueClass::Quoted;
    case ClauseValueForm::Number:
    case ClauseValueForm::Bare:
        return ValueClass::Plain;
    case ClauseValueForm::None:
        break;
    }
    return ValueClass::None;
}

QString clause(const ConditionLine& line)
{
    QString s;
    if (line.connective == 0)
        s += QStringLiteral(" and ");
    else if (line.connective == 1)
        s += QStringLiteral(" or ");
    if (!line.field)
        return QString();
    s += kBlank + line.field->FieldName();
    const QStringList items = operatorItems();
    if (line.operatorIndex < 0 || line.operatorIndex >= items.size())
        return QString();
    s += kBlank + operatorToken(items[line.operatorIndex]);
    const QString value = trimmed(line.value);
    if (value.isEmpty())
        return QString();
    switch (valueClassOf(line.field->DataType())) {
    case ValueClass::Quoted: {
        QString quoted = value;
        quoted.replace(QStringLiteral("'"), QStringLiteral("''"));
        s += QStringLiteral(" '") + quoted + QStringLiteral("' ");
        break;
    }
    case ValueClass::Plain:
        s += kBlank + value + kBlank;
        break;
    case ValueClass::None:
        break;
    }
    return s;
}

bool numberExpected(const ConditionLine& line)
{
    if (clause(line).isEmpty())
        return false;
    if (fieldTypeTraits(line.field->DataType()).clauseValue != ClauseValueForm::Number)
        return false;
    double number = 0;
    return !readFilterNumber(trimmed(line.value), number);
}

QStringList lineTexts(const QString& filter)
{
    QString s = upperCased(trimmed(filter));
    if (s.isEmpty())
        return {};
    const QStringList all = words(s);
    const auto connectives = std::count_if(all.begin(), all.end(), [](const QString& w) {
        return FilterText::sameLatinCase(w, kAnd) || FilterText::sameLatinCase(w, kOr);
    });
    const int n = int(connectives) + 1;

    QStringList out;
    for (int i = 1; i <= n; ++i) {
        QString connective;
        if (i > 1) {
            const QStringList rest = words(s);
            connective = rest.isEmpty() ? QString() : rest.first();
            s = StrPart(s, int(connective.size()) + 2, int(s.size()));
        }
        int p = int(s.size()) + 1;
        if (i < n)
            p = std::min(WordStart(s, kAnd), WordStart(s, kOr));
        const QString condition = StrPart(s, 1, p - 1);
        s = StrPart(s, p, int(s.size()));
        // An empty condition names nothing to fill a line with.
        if (trimmed(condition).isEmpty())
            continue;
        const QString head = out.isEmpty() ? QString() : connective;
        out << head + QLatin1Char(';') + conditionPieces(condition);
    }
    return out;
}

QStringList linePieces(const QString& lineText)
{
    return lineText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

LineFill lineFillOf(const QString& lineText, bool withConnective)
{
    const QStringList pieces = linePieces(lineText);
    int next = 0;
    auto piece = [&]() { return next < pieces.size() ? pieces[next++] : QString(); };
    LineFill fill;
    if (withConnective)
        fill.connective = piece();
    fill.field = piece();
    fill.op = piece();
    fill.value = piece();
    return fill;
}

bool sameLatinCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (upperLatin(a[i]) != upperLatin(b[i]))
            return false;
    }
    return true;
}

QString trimmed(const QString& text)
{
    int from = 0;
    int to = int(text.size());
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

} // namespace FilterText
