#include "data/FilterLiteral.h"

#include "data/FilterLexer.h"
#include "support/AdString.h"
#include "support/FormatSettings.h"

#include <QDate>
#include <QTime>

namespace {

constexpr double kMsecsPerDay = 86400000.0;

QString withoutTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].unicode() <= 32)
        --n;
    return s.left(n);
}

// A date text in the regional short date format: first as ParseDateText reads
// it, then as day, month and year numbers in the format's order (which also
// takes "1.2.2003" for "dd.MM.yyyy").
bool readDate(const QString& text, QDate& date)
{
    date = formatSettings().parseDate(text);
    if (date.isValid())
        return true;
    const QString& format = formatSettings().shortDateFormat;
    int day = 0, month = 0, year = 0;
    if (ParseDateText(format, text, day, month, year) != DateTextOutcome::Success) {
        int p = 1;
        if (!ReadDateNumbers(text, format, p, day, month, year))
            return false;
    }
    date = QDate(year, month, day);
    return date.isValid();
}

// A time of day in the long time format, or as H:mm:ss or H:mm.
bool readTime(const QString& text, QTime& time)
{
    const QString formats[] = {formatSettings().longTimeFormat, QStringLiteral("H:mm:ss"),
                               QStringLiteral("H:mm")};
    for (const QString& f : formats) {
        time = QTime::fromString(text, f);
        if (time.isValid())
            return true;
    }
    return false;
}

// A date, optionally followed by a blank and a time of day. Date and time
// formats may hold blanks themselves ("d MMM yyyy", "h:mm:ss AP"): each blank,
// the last first, is tried as the place where the time begins.
bool readDateTime(const QString& text, double& key)
{
    QDate date;
    QTime time(0, 0);
    bool read = false;
    for (qsizetype blank = text.lastIndexOf(QLatin1Char(' ')); !read && blank >= 0;
         blank = blank > 0 ? text.lastIndexOf(QLatin1Char(' '), blank - 1) : -1)
        read = readTime(text.mid(blank + 1).trimmed(), time) && readDate(text.left(blank), date);
    if (!read) {
        time = QTime(0, 0);
        read = readDate(text, date);
    }
    if (!read)
        return false;
    key = double(date.toJulianDay()) * kMsecsPerDay + time.msecsSinceStartOfDay();
    return true;
}

bool readNumberText(const QString& text, double& value)
{
    if (readFilterNumber(text, value))
        return true;
    const QChar sep = formatSettings().decimalSeparator;
    if (sep == QLatin1Char('.') || !text.contains(sep))
        return false;
    QString dotted = text;
    dotted.replace(sep, QLatin1Char('.'));
    return readFilterNumber(dotted, value);
}

[[noreturn]] void throwUnsuitable(const QString& name, const FilterLiteral& literal,
                                  const QString& expected)
{
    throwFilterError(QStringLiteral("значение %1 не подходит для поля '%2': ожидается %3")
                         .arg(literal.source, name, expected) +
                     filterPosition(literal.position));
}

} // namespace

FilterNode compileFilterComparison(int field, TFieldType type, const QString& name,
                                   FilterCompare op, const FilterLiteral& literal)
{
    FilterNode node;
    node.field = field;
    node.op = op;
    if (literal.kind == FilterLiteral::Kind::Null) {
        if (op != FilterCompare::Equal && op != FilterCompare::NotEqual)
            throwFilterError(
                QStringLiteral("null сравнивается с полем '%1' только операторами '=' и '<>'")
                    .arg(name) +
                filterPosition(literal.position));
        node.kind =
            op == FilterCompare::Equal ? FilterNode::Kind::IsNull : FilterNode::Kind::IsNotNull;
        return node;
    }

    node.kind = FilterNode::Kind::Compare;
    const bool isText = literal.kind == FilterLiteral::Kind::Text;
    const QString trimmed = literal.text.trimmed();
    switch (fieldTypeTraits(type).valueClass) {
    case FieldValueClass::Text: {
        if (!isText)
            throwUnsuitable(name, literal, QStringLiteral("текст в апострофах"));
        node.valueClass = FilterValueClass::Text;
        QString s = withoutTrailingBlanks(literal.text);
        if ((op == FilterCompare::Equal || op == FilterCompare::NotEqual) &&
            s.endsWith(QLatin1Char('*'))) {
            node.prefix = true;
            s.chop(1);
        }
        node.nullMatches = op == FilterCompare::Equal && !node.prefix && s.isEmpty();
        node.text = s;
        return node;
    }
    case FieldValueClass::Integer:
    case FieldValueClass::LargeInteger:
    case FieldValueClass::Float:
        node.valueClass = FilterValueClass::Number;
        if (literal.kind == FilterLiteral::Kind::Number)
            node.number = literal.number;
        else if (!isText || !readNumberText(trimmed, node.number))
            throwUnsuitable(name, literal, QStringLiteral("число"));
        return node;
    case FieldValueClass::Boolean:
        node.valueClass = FilterValueClass::Boolean;
        if (literal.kind == FilterLiteral::Kind::Boolean)
            node.number = literal.boolean ? 1 : 0;
        else if (isText && trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            node.number = 1;
        else if (isText && trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            node.number = 0;
        else
            throwUnsuitable(name, literal, QStringLiteral("True или False"));
        return node;
    case FieldValueClass::Date: {
        node.valueClass = FilterValueClass::Date;
        QDate date;
        if (!isText || !readDate(trimmed, date))
            throwUnsuitable(
                name, literal,
                QStringLiteral("дата в формате %1").arg(formatSettings().shortDateFormat));
        node.number = double(date.toJulianDay());
        return node;
    }
    case FieldValueClass::DateTime:
        node.valueClass = FilterValueClass::DateTime;
        if (!isText || !readDateTime(trimmed, node.number))
            throwUnsuitable(name, literal,
                            QStringLiteral("дата в формате %1 и, возможно, время")
                                .arg(formatSettings().shortDateFormat));
        return node;
    case FieldValueClass::Time: {
        node.valueClass = FilterValueClass::Time;
        QTime time;
        if (!isText || !readTime(trimmed, time))
            throwUnsuitable(
                name, literal,
                QStringLiteral("время в формате %1").arg(formatSettings().longTimeFormat));
        node.number = time.msecsSinceStartOfDay();
        return node;
    }
    case FieldValueClass::Bytes:
        break;
    }
    throwFilterError(QStringLiteral("поле '%1' типа %2 нельзя сравнивать со значением %3")
                         .arg(name, fieldTypeName(type), literal.source) +
                     filterPosition(literal.position));
}
