#include "data/sql/SqlGroupPushdown.h"

#include <QStringList>
#include <algorithm>
#include <optional>

const char* const kGroupsTableName = "lsq_groups";

namespace {

bool isNameToken(const SqlToken& t)
{
    return t.kind == SqlToken::Word || t.kind == SqlToken::QuotedId;
}

// Words that are part of expressions, never column names to resolve.
bool isExpressionWord(const SqlToken& t)
{
    static const char* const words[] = {
        "AND",     "OR",     "NOT",     "NULL",   "IS",    "IN",   "LIKE",   "GLOB",    "BETWEEN",
        "CASE",    "WHEN",   "THEN",    "ELSE",   "END",   "CAST", "AS",     "ASC",     "DESC",
        "COLLATE", "ESCAPE", "NOCASE",  "BINARY", "RTRIM", "TRUE", "FALSE",  "INTEGER", "REAL",
        "TEXT",    "BLOB",   "NUMERIC", "NULLS",  "FIRST", "LAST", "ISNULL", "NOTNULL", "REGEXP"};
    for (const char* w : words) {
        if (t.isWord(w))
            return true;
    }
    return false;
}

enum class Aggregate { None, Sum, Total, Count, Min, Max, Other };

Aggregate aggregateNamed(const SqlToken& t)
{
    if (t.kind != SqlToken::Word)
        return Aggregate::None;
    if (t.isWord("SUM"))
        return Aggregate::Sum;
    if (t.isWord("TOTAL"))
        return Aggregate::Total;
    if (t.isWord("COUNT"))
        return Aggregate::Count;
    if (t.isWord("MIN"))
        return Aggregate::Min;
    if (t.isWord("MAX"))
        return Aggregate::Max;
    static const char* const others[] = {"AVG", "GROUP_CONCAT", "STRING_AGG", "JSON_GROUP_ARRAY",
                                         "JSON_GROUP_OBJECT"};
    for (const char* w : others) {
        if (t.isWord(w))
            return Aggregate::Other;
    }
    return Aggregate::None;
}

class Pushdown
{
public:
    Pushdown(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings, int large)
        : m_st(st), m_bindings(bindings), m_large(large)
    {
    }

    std::optional<GroupPushdown> run()
    {
        if (m_st.groupBy < 0 || m_st.having >= 0 || m_st.nested || m_st.from < 0 ||
            m_st.starToken >= 0 || m_st.selectItems.empty())
            return std::nullopt;
        if (tok(1).isWord("DISTINCT"))
            return std::nullopt;
        for (int i = 0; i < m_st.end; ++i) {
            if (tok(i).isWord("OVER") || tok(i).isWord("FILTER") || tok(i).isWord("WINDOW"))
                return std::nullopt;
        }
        collectAliases();
        if (!fromItems())
            return std::nullopt;
        // Join conditions stay with the join; the large table's columns in
        // them are keys.
        for (const auto& [first, last] : m_joinConditions) {
            if (!addKeys(first, last))
                return std::nullopt;
        }

        // The select list: aggregates over the large table become outer
        // aggregates of inner columns.
        QStringList items;
        for (const SqlSelectItem& item : m_st.selectItems) {
            const auto text = rewriteItem(item);
            if (!text)
                return std::nullopt;
            items << *text;
        }

        // WHERE: terms on the large table alone go inside.
        QStringList inner;
        QStringList outer;
        if (m_st.where >= 0) {
            const int end = clauseEnd(m_st.where + 1);
            for (const auto& [first, last] : conjuncts(m_st.where + 1, end)) {
                bool large = false;
                bool other = false;
                if (!classify(first, last, &large, &other))
                    return std::nullopt;
                const QString text = QLatin1Char('(') + span(first, last) + QLatin1Char(')');
                if (large && !other)
                    inner << text;
                else
                    outer << text;
                if (large && other && !addKeys(first, last))
                    return std::nullopt;
            }
        }
        // GROUP BY and ORDER BY name columns (or select-list aliases).
        const int groupEnd = clauseEnd(m_st.groupBy + 2);
        if (!addKeys(m_st.groupBy + 2, groupEnd - 1))
            return std::nullopt;
        if (m_st.orderBy >= 0) {
            const int orderEnd = clauseEnd(m_st.orderBy + 2);
            for (int i = m_st.orderBy + 2; i < orderEnd; ++i) {
                if (aggregateNamed(tok(i)) != Aggregate::None && valid(i + 1) &&
                    tok(i + 1).kind == SqlToken::LParen)
                    return std::nullopt;
            }
            if (!addKeys(m_st.orderBy + 2, orderEnd - 1, true))
                return std::nullopt;
        }
        if (m_keys.isEmpty())
            return std::nullopt;

        const SqlTableBinding& large = m_bindings[size_t(m_large)];
        QStringList innerItems;
        for (const QString& key : m_keys)
            innerItems << quoteSqlName(large.alias) + QLatin1Char('.') + quoteSqlName(key);
        innerItems << m_arguments;
        GroupPushdown out;
        out.keys = m_keys;
        out.aggregates = m_aggregates;
        const QString innerFrom =
            QStringLiteral(" FROM ") + span(m_largeFirst, m_largeLast) +
            (inner.isEmpty() ? QString()
                             : QStringLiteral(" WHERE ") + inner.join(QLatin1String(" AND ")));
        out.innerSql = QStringLiteral("SELECT ") + innerItems.join(QLatin1String(", ")) + innerFrom;
        out.argumentColumns = m_argumentColumns;
        const bool plainArguments =
            std::all_of(m_argumentColumns.begin(), m_argumentColumns.end(),
                        [](const std::vector<int>& columns) { return !columns.empty(); });
        if (plainArguments)
            out.innerRecordsSql = QStringLiteral("SELECT *") + innerFrom;

        // The FROM clause as written, the large table's reference replaced.
        const int fromFirst = m_st.from + 1;
        const int fromLast = clauseEnd(fromFirst) - 1;
        const QString before =
            m_st.text.mid(tok(fromFirst).begin, tok(m_largeFirst).begin - tok(fromFirst).begin);
        const QString after =
            m_st.text.mid(endOf(m_largeLast), endOf(fromLast) - endOf(m_largeLast));
        out.outerSql = QStringLiteral("SELECT ") + items.join(QLatin1String(", ")) +
                       QStringLiteral(" FROM ") + before +
                       quoteSqlName(QLatin1String(kGroupsTableName)) + QStringLiteral(" AS ") +
                       quoteSqlName(large.alias) + after;
        if (!outer.isEmpty())
            out.outerSql += QStringLiteral(" WHERE ") + outer.join(QLatin1String(" AND "));
        out.outerSql += QLatin1Char(' ') + span(m_st.groupBy, m_st.end - 1);
        return out;
    }

private:
    const SqlToken& tok(int i) const { return m_st.at(i); }
    bool valid(int i) const { return i >= 0 && i < m_st.end; }
    int depth(int i) const { return m_st.depth[size_t(i)]; }

    QString span(int first, int last) const
    {
        const SqlToken& a = tok(first);
        const SqlToken& b = tok(last);
        return m_st.text.mid(a.begin, b.begin + b.length - a.begin);
    }

    // The text position just past a token.
    int endOf(int i) const { return tok(i).begin + tok(i).length; }

    // The end (exclusive) of the clause that starts at `from`: the next
    // outermost clause word.
    int clauseEnd(int from) const
    {
        const int marks[] = {m_st.where, m_st.groupBy, m_st.having, m_st.orderBy, m_st.limit};
        int end = m_st.end;
        for (int m : marks) {
            if (m >= from && m < end)
                end = m;
        }
        return end;
    }

    void collectAliases()
    {
        for (const SqlSelectItem& item : m_st.selectItems) {
            if (hasAlias(item))
                m_aliases << tok(item.last).value;
        }
    }

    // Reads the FROM clause: table references separated by commas or by
    // LEFT [OUTER] JOIN with an ON condition, nothing else (no other join,
    // USING, parentheses or subqueries). Notes the large table's reference
    // and the ON conditions; false for any other FROM, and when the large
    // table is the joined side of a LEFT JOIN, where a row with no record
    // of it behind would count as one.
    bool fromItems()
    {
        const int end = clauseEnd(m_st.from + 1);
        const SqlTableRef& ref = m_st.tables[size_t(m_large)];
        const auto separates = [this](int i) {
            const SqlToken& t = tok(i);
            return depth(i) == 0 &&
                   (t.kind == SqlToken::Comma || t.isWord("LEFT") || t.isWord("RIGHT") ||
                    t.isWord("FULL") || t.isWord("INNER") || t.isWord("CROSS") ||
                    t.isWord("NATURAL") || t.isWord("OUTER") || t.isWord("JOIN") ||
                    t.isWord("ON") || t.isWord("USING"));
        };
        int tables = 0;
        bool leftJoined = false; // the reference at i follows LEFT JOIN
        int i = m_st.from + 1;
        for (;;) {
            // One table reference: a name or path and its alias.
            if (i >= end || tok(i).kind == SqlToken::LParen)
                return false;
            int next = i;
            while (next < end && !separates(next)) {
                if (tok(next).kind == SqlToken::LParen)
                    return false;
                ++next;
            }
            if (next == i)
                return false;
            ++tables;
            if (m_st.sig[size_t(i)] == ref.firstToken) {
                if (leftJoined)
                    return false;
                m_largeFirst = i;
                m_largeLast = next - 1;
            }
            // A LEFT JOIN's condition, up to the next comma or join.
            if (next < end && tok(next).isWord("ON")) {
                if (!leftJoined)
                    return false;
                int last = next + 1;
                while (last < end && !separates(last))
                    ++last;
                if (last == next + 1)
                    return false;
                m_joinConditions.emplace_back(next + 1, last - 1);
                next = last;
            } else if (leftJoined) {
                return false;
            }
            if (next >= end)
                break;
            if (tok(next).kind == SqlToken::Comma) {
                leftJoined = false;
                i = next + 1;
                continue;
            }
            if (!tok(next).isWord("LEFT"))
                return false;
            ++next;
            if (next < end && tok(next).isWord("OUTER"))
                ++next;
            if (next >= end || !tok(next).isWord("JOIN"))
                return false;
            leftJoined = true;
            i = next + 1;
        }
        return m_largeFirst >= 0 && tables >= 2;
    }

    bool isAlias(int i) const
    {
        return isNameToken(tok(i)) && !(valid(i + 1) && tok(i + 1).kind == SqlToken::Dot) &&
               !(valid(i - 1) && tok(i - 1).kind == SqlToken::Dot) &&
               m_aliases.contains(tok(i).value, Qt::CaseInsensitive);
    }

    // Notes which tables the column references in [first, last] use; false
    // for a name that resolves to no single table. With `aliasesFirst` (as
    // ORDER BY resolves names) a result alias wins over a column.
    bool classify(int first, int last, bool* large, bool* other, bool aliasesFirst = false) const
    {
        for (int i = first; i <= last; ++i) {
            const SqlToken& t = tok(i);
            if (!isNameToken(t))
                continue;
            if (valid(i + 1) && tok(i + 1).kind == SqlToken::LParen && t.kind == SqlToken::Word)
                continue; // a function
            if (aliasesFirst && isAlias(i))
                continue;
            int end = i;
            int binding = -1;
            bool ambiguous = false;
            if (resolveColumnRef(m_st, m_bindings, i, &end, &binding, &ambiguous)) {
                if (ambiguous)
                    return false;
                (binding == m_large ? *large : *other) = true;
                i = end;
                continue;
            }
            if (t.kind == SqlToken::Word &&
                (isExpressionWord(t) || m_aliases.contains(t.value, Qt::CaseInsensitive)))
                continue;
            return false;
        }
        return true;
    }

    // Adds the large table's columns named in [first, last] to the keys.
    bool addKeys(int first, int last, bool aliasesFirst = false)
    {
        bool large = false;
        bool other = false;
        if (!classify(first, last, &large, &other, aliasesFirst))
            return false;
        for (int i = first; i <= last; ++i) {
            if (aliasesFirst && isAlias(i))
                continue;
            int end = i;
            int binding = -1;
            const TableFieldDef* f = isNameToken(tok(i))
                                         ? resolveColumnRef(m_st, m_bindings, i, &end, &binding)
                                         : nullptr;
            if (!f)
                continue;
            if (binding == m_large) {
                const QString name = tok(end).value;
                const TableSource* source = m_bindings[size_t(m_large)].source;
                const QString column = source->columns()[size_t(source->columnNamed(name))].name;
                if (!m_keys.contains(column, Qt::CaseInsensitive))
                    m_keys << column;
            }
            i = end;
        }
        return true;
    }

    // Top-level AND terms of [first, end); BETWEEN's AND stays inside its term.
    std::vector<std::pair<int, int>> conjuncts(int first, int end) const
    {
        std::vector<std::pair<int, int>> out;
        const int d = valid(first) ? depth(first) : 0;
        int start = first;
        int betweens = 0;
        for (int i = first; i < end; ++i) {
            if (depth(i) != d)
                continue;
            if (tok(i).isWord("BETWEEN"))
                ++betweens;
            else if (tok(i).isWord("AND")) {
                if (betweens > 0) {
                    --betweens;
                    continue;
                }
                if (i > start)
                    out.emplace_back(start, i - 1);
                start = i + 1;
            }
        }
        if (end > start)
            out.emplace_back(start, end - 1);
        return out;
    }

    // The index of the ')' closing the parenthesis at `open`.
    int closing(int open) const
    {
        int i = open + 1;
        while (valid(i) && !(tok(i).kind == SqlToken::RParen && depth(i) == depth(open)))
            ++i;
        return i;
    }

    // The large table's columns that the expression [first, last] adds up
    // ("a.BytesIN", "BytesIN + BytesOut"), when it is nothing else and they
    // hold numbers; else empty.
    std::vector<int> columnSum(int first, int last) const
    {
        const TableSource* source = m_bindings[size_t(m_large)].source;
        std::vector<int> columns;
        for (int i = first; i <= last; i += 2) {
            int end = i;
            int binding = -1;
            bool ambiguous = false;
            if (!isNameToken(tok(i)) ||
                !resolveColumnRef(m_st, m_bindings, i, &end, &binding, &ambiguous) || ambiguous ||
                binding != m_large)
                return {};
            const int column = source->columnNamed(tok(end).value);
            const SqlColumnClass cls = source->columns()[size_t(column)].cls;
            if (cls != SqlColumnClass::Integer && cls != SqlColumnClass::Real)
                return {};
            columns.push_back(column);
            i = end;
            if (i != last && !(i + 1 < last && tok(i + 1).isOperator("+")))
                return {};
        }
        return columns;
    }

    // One select-list term with its aggregates over the large table replaced
    // by outer aggregates of inner columns. Column references outside the
    // aggregates keep their place; the large table's ones become keys.
    std::optional<QString> rewriteItem(const SqlSelectItem& item)
    {
        const bool aliased = hasAlias(item);
        const int exprLast =
            aliased ? item.last - (tok(item.last - 1).isWord("AS") ? 2 : 1) : item.last;
        QString out;
        int copied = item.first; // first token not yet copied
        bool aggregated = false;
        for (int i = item.first; i <= exprLast; ++i) {
            const Aggregate kind = aggregateNamed(tok(i));
            if (kind == Aggregate::None || !valid(i + 1) || tok(i + 1).kind != SqlToken::LParen)
                continue;
            if (kind == Aggregate::Other)
                return std::nullopt;
            const int close = closing(i + 1);
            if (close > exprLast)
                return std::nullopt;
            // min(a, b) and max(a, b) are not aggregates but scalar functions:
            // leave such terms alone.
            for (int j = i + 2; j < close; ++j) {
                if (tok(j).kind == SqlToken::Comma && depth(j) == depth(i + 1) + 1)
                    return std::nullopt;
            }
            const bool star = close == i + 3 && tok(i + 2).isOperator("*");
            if (!star) {
                if (close == i + 2 || tok(i + 2).isWord("DISTINCT"))
                    return std::nullopt;
                bool large = false;
                bool other = false;
                if (!classify(i + 2, close - 1, &large, &other) || other)
                    return std::nullopt;
            }
            if (i > copied) {
                if (!addKeys(copied, i - 1))
                    return std::nullopt;
                out += span(copied, i - 1) + QLatin1Char(' ');
            }
            const QString column = QStringLiteral("lsq_a%1").arg(m_aggregates.size());
            GroupPushdown::Aggregate partial = GroupPushdown::Sum;
            switch (kind) {
            case Aggregate::Sum:
                partial = GroupPushdown::Sum;
                break;
            case Aggregate::Total:
                partial = GroupPushdown::Total;
                break;
            case Aggregate::Count:
                partial = star ? GroupPushdown::CountAll : GroupPushdown::Count;
                break;
            case Aggregate::Min:
                partial = GroupPushdown::Min;
                break;
            case Aggregate::Max:
                partial = GroupPushdown::Max;
                break;
            default:
                return std::nullopt;
            }
            m_aggregates.push_back(partial);
            if (!star) {
                m_arguments << span(i + 2, close - 1);
                m_argumentColumns.push_back(columnSum(i + 2, close - 1));
            }
            const QString ref =
                quoteSqlName(m_bindings[size_t(m_large)].alias) + QLatin1Char('.') + column;
            // Partial sums and counts add up; extremes of extremes are extremes.
            const char* outerCall = kind == Aggregate::Total ? "total("
                                    : kind == Aggregate::Min ? "min("
                                    : kind == Aggregate::Max ? "max("
                                                             : "sum(";
            out += QLatin1String(outerCall) + ref + QLatin1String(") ");
            copied = close + 1;
            i = close;
            aggregated = true;
        }
        if (copied <= exprLast && !addKeys(copied, exprLast))
            return std::nullopt;
        if (copied <= item.last)
            out += span(copied, item.last);
        // An aggregate term without alias keeps its name: SQLite names it by its text.
        if (aggregated && !aliased)
            out += QStringLiteral(" AS ") + quoteSqlName(span(item.first, item.last));
        return out.trimmed();
    }

    bool hasAlias(const SqlSelectItem& item) const
    {
        if (item.last <= item.first)
            return false;
        if (tok(item.last - 1).isWord("AS"))
            return true;
        const SqlToken& last = tok(item.last);
        const SqlToken& before = tok(item.last - 1);
        if (!isNameToken(last) || isExpressionWord(last) || before.kind == SqlToken::Dot ||
            before.kind == SqlToken::Operator)
            return false;
        return before.kind == SqlToken::RParen || before.kind == SqlToken::Number ||
               before.kind == SqlToken::String || isNameToken(before);
    }

    const SqlStatement& m_st;
    const std::vector<SqlTableBinding>& m_bindings;
    int m_large;
    QStringList m_aliases;
    QStringList m_keys;      // columns of the large table grouped by first
    QStringList m_arguments; // arguments of the aggregates (count(*) has none)
    std::vector<std::vector<int>> m_argumentColumns; // see GroupPushdown::argumentColumns
    std::vector<GroupPushdown::Aggregate> m_aggregates;
    std::vector<std::pair<int, int>> m_joinConditions; // the ON conditions
    int m_largeFirst = -1; // the large table's reference (name and alias)
    int m_largeLast = -1;
};

} // namespace

std::optional<GroupPushdown>
pushDownGrouping(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings, int large)
{
    if (large < 0 || large >= int(st.tables.size()) || !st.tables[size_t(large)].topLevel)
        return std::nullopt;
    return Pushdown(st, bindings, large).run();
}
