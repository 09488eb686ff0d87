#include "data/FilterExpression.h"

#include "data/FilterLexer.h"
#include "data/FilterLiteral.h"

#include <algorithm>

namespace {

// Deeper nesting of parentheses and "not" is refused rather than risking the stack.
constexpr int kMaxNesting = 256;

bool isKeyword(const FilterToken& token, const char* word)
{
    return token.kind == FilterTokenKind::Name &&
           token.value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isConnective(const FilterToken& token)
{
    return isKeyword(token, "and") || isKeyword(token, "or");
}

FilterCompare compareOf(const QString& op)
{
    if (op == QLatin1String("="))
        return FilterCompare::Equal;
    if (op == QLatin1String("<>"))
        return FilterCompare::NotEqual;
    if (op == QLatin1String("<"))
        return FilterCompare::Less;
    if (op == QLatin1String(">"))
        return FilterCompare::Greater;
    if (op == QLatin1String(">="))
        return FilterCompare::GreaterEqual;
    return FilterCompare::LessEqual;
}

// The operator that gives the same result with its sides swapped.
FilterCompare mirrored(FilterCompare op)
{
    switch (op) {
    case FilterCompare::Less:
        return FilterCompare::Greater;
    case FilterCompare::Greater:
        return FilterCompare::Less;
    case FilterCompare::GreaterEqual:
        return FilterCompare::LessEqual;
    case FilterCompare::LessEqual:
        return FilterCompare::GreaterEqual;
    default:
        return op;
    }
}

// One side of a comparison.
struct Operand
{
    bool isField = false;
    int field = -1;        // isField
    FilterLiteral literal; // !isField
    QString source;        // as written, for messages
    int position = 0;
};

class Parser
{
public:
    Parser(const QString& text, const FilterFieldSource& fields, FilterProgram& program,
           std::vector<int>& referenced)
        : m_tokens(tokenizeFilter(text)), m_fields(fields), m_program(program),
          m_referenced(referenced)
    {
    }

    bool isEmpty() const { return m_tokens.front().kind == FilterTokenKind::End; }

    void run()
    {
        const int root = expression();
        const FilterToken& t = current();
        if (t.kind == FilterTokenKind::RightParen)
            throwFilterError(QStringLiteral("лишняя закрывающая скобка ')'") +
                             filterPosition(t.position));
        if (t.kind != FilterTokenKind::End)
            throwFilterError(
                QStringLiteral("лишний текст %1 после условия").arg(describeFilterToken(t)) +
                filterPosition(t.position));
        m_program.setRoot(root);
    }

private:
    const FilterToken& current() const { return m_tokens[m_pos]; }
    const FilterToken& previous() const { return m_tokens[m_pos - 1]; }
    const FilterToken& take() { return m_tokens[m_pos++]; }

    int expression()
    {
        std::vector<int> terms{term()};
        while (isKeyword(current(), "or")) {
            take();
            terms.push_back(term());
        }
        return terms.size() == 1 ? terms.front() : m_program.addParent(FilterNode::Kind::Or, terms);
    }

    int term()
    {
        std::vector<int> factors{factor()};
        while (isKeyword(current(), "and")) {
            take();
            factors.push_back(factor());
        }
        return factors.size() == 1 ? factors.front()
                                   : m_program.addParent(FilterNode::Kind::And, factors);
    }

    int factor()
    {
        if (++m_depth > kMaxNesting)
            throwFilterError(QStringLiteral("слишком глубокая вложенность условий") +
                             filterPosition(current().position));
        int node = -1;
        if (isKeyword(current(), "not")) {
            take();
            node = m_program.addParent(FilterNode::Kind::Not, {factor()});
        } else if (current().kind == FilterTokenKind::LeftParen) {
            const FilterToken& open = take();
            node = expression();
            if (current().kind != FilterTokenKind::RightParen)
                throwFilterError(
                    QStringLiteral("нет закрывающей скобки ')' к скобке в позиции %1, найдено %2")
                        .arg(open.position)
                        .arg(describeFilterToken(current())) +
                    positionUnlessEnd(current()));
            take();
        } else {
            node = comparison();
        }
        --m_depth;
        return node;
    }

    int comparison()
    {
        Operand left;
        if (!operand(left))
            throwMissingCondition();
        const FilterToken& op = current();
        if (op.kind != FilterTokenKind::Compare)
            throwFilterError(QStringLiteral("ожидается оператор сравнения после '%1', найдено %2")
                                 .arg(left.source, describeFilterToken(op)) +
                             positionUnlessEnd(op));
        take();
        Operand right;
        if (!operand(right))
            throwFilterError(QStringLiteral("ожидается значение после '%1', найдено %2")
                                 .arg(op.source, describeFilterToken(current())) +
                             positionUnlessEnd(current()));

        FilterCompare cmp = compareOf(op.value);
        if (left.isField && right.isField)
            throwFilterError(QStringLiteral("сравнение двух полей ('%1' %2 '%3') не поддерживается")
                                 .arg(left.source, op.source, right.source) +
                             filterPosition(left.position));
        if (!left.isField && !right.isField)
            throwFilterError(QStringLiteral("в сравнении %1 %2 %3 нет имени поля")
                                 .arg(left.source, op.source, right.source) +
                             filterPosition(left.position));
        if (!left.isField) {
            std::swap(left, right);
            cmp = mirrored(cmp);
        }
        const int node = m_program.add(compileFilterComparison(
            left.field, m_fields.filterFieldType(left.field), left.source, cmp, right.literal));
        if (std::find(m_referenced.begin(), m_referenced.end(), left.field) == m_referenced.end())
            m_referenced.push_back(left.field);
        return node;
    }

    // Reads a field name or a value; false (nothing taken) when the current
    // token is neither.
    bool operand(Operand& out)
    {
        const FilterToken& t = current();
        out.source = t.source;
        out.position = t.position;
        FilterLiteral& lit = out.literal;
        lit.source = t.source;
        lit.position = t.position;
        switch (t.kind) {
        case FilterTokenKind::Name:
            if (isConnective(t) || isKeyword(t, "not"))
                return false;
            if (isKeyword(t, "null")) {
                lit.kind = FilterLiteral::Kind::Null;
            } else if (isKeyword(t, "true") || isKeyword(t, "false")) {
                lit.kind = FilterLiteral::Kind::Boolean;
                lit.boolean = isKeyword(t, "true");
            } else {
                out.isField = true;
                out.field = m_fields.filterFieldIndex(t.value);
            }
            take();
            return true;
        case FilterTokenKind::QuotedName:
            out.isField = true;
            out.field = m_fields.filterFieldIndex(t.value);
            take();
            return true;
        case FilterTokenKind::String:
            lit.kind = FilterLiteral::Kind::Text;
            lit.text = t.value;
            take();
            return true;
        case FilterTokenKind::Number:
            lit.kind = FilterLiteral::Kind::Number;
            readFilterNumber(t.value, lit.number);
            take();
            return true;
        case FilterTokenKind::Sign: {
            take();
            const FilterToken& digits = current();
            if (digits.kind != FilterTokenKind::Number)
                throwFilterError(QStringLiteral("ожидается число после '%1', найдено %2")
                                     .arg(t.source, describeFilterToken(digits)) +
                                 positionUnlessEnd(digits));
            lit.kind = FilterLiteral::Kind::Number;
            readFilterNumber(t.source + digits.value, lit.number);
            lit.source = out.source = t.source + digits.source;
            take();
            return true;
        }
        default:
            return false;
        }
    }

    // A condition was expected at the current token and is not there.
    [[noreturn]] void throwMissingCondition() const
    {
        const FilterToken& t = current();
        if (isConnective(t) && m_pos > 0 &&
            (isConnective(previous()) || isKeyword(previous(), "not")))
            throwFilterError(QStringLiteral("нет условия между %1 и %2")
                                 .arg(describeFilterToken(previous()), describeFilterToken(t)) +
                             filterPosition(t.position));
        if (isConnective(t))
            throwFilterError(QStringLiteral("нет условия перед %1").arg(describeFilterToken(t)) +
                             filterPosition(t.position));
        if (t.kind == FilterTokenKind::End && m_pos > 0 &&
            (isConnective(previous()) || isKeyword(previous(), "not")))
            throwFilterError(
                QStringLiteral("нет условия после %1").arg(describeFilterToken(previous())) +
                filterPosition(previous().position));
        throwFilterError(
            QStringLiteral("ожидается условие, найдено %1").arg(describeFilterToken(t)) +
            positionUnlessEnd(t));
    }

    static QString positionUnlessEnd(const FilterToken& t)
    {
        return t.kind == FilterTokenKind::End ? QString() : filterPosition(t.position);
    }

    const std::vector<FilterToken> m_tokens;
    const FilterFieldSource& m_fields;
    FilterProgram& m_program;
    std::vector<int>& m_referenced;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

std::unique_ptr<FilterExpression> FilterExpression::parse(const QString& text,
                                                          const FilterFieldSource& fields)
{
    std::unique_ptr<FilterExpression> result(new FilterExpression);
    Parser parser(text, fields, result->m_program, result->m_fields);
    if (parser.isEmpty())
        return nullptr;
    parser.run();
    return result;
}
