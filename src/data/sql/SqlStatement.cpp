#include "data/sql/SqlStatement.h"

#include "data/DatabaseError.h"

namespace {

// Words that end a table reference or cannot be an alias.
bool isClauseWord(const SqlToken& t)
{
    static const char* const words[] = {
        "WHERE",     "GROUP",  "HAVING", "ORDER",  "LIMIT",   "UNION",    "EXCEPT",
        "INTERSECT", "WINDOW", "ON",     "USING",  "NATURAL", "LEFT",     "RIGHT",
        "FULL",      "INNER",  "CROSS",  "OUTER",  "JOIN",    "AS",       "INDEXED",
        "NOT",       "FROM",   "SELECT", "VALUES", "OFFSET",  "RETURNING"};
    if (t.kind != SqlToken::Word)
        return false;
    for (const char* w : words) {
        if (t.isWord(w))
            return true;
    }
    return false;
}

bool isJoinWord(const SqlToken& t)
{
    return t.isWord("NATURAL") || t.isWord("LEFT") || t.isWord("RIGHT") || t.isWord("FULL") ||
           t.isWord("INNER") || t.isWord("CROSS") || t.isWord("OUTER") || t.isWord("JOIN");
}

[[noreturn]] void refuse(const char* message)
{
    throw EDatabaseError(QString::fromUtf8(message));
}

[[noreturn]] void refuse(const char* message, const QString& detail)
{
    throw EDatabaseError(formatMessage(message, detail));
}

class Parser
{
public:
    explicit Parser(SqlStatement& st) : m_st(st) {}

    void run()
    {
        computeDepths();
        findEnd();
        if (m_st.end == 0)
            refuse("Пустой текст запроса");
        if (!m_st.at(0).isWord("SELECT"))
            refuse("Разрешён только один оператор SELECT, а текст начинается с «%s»",
                   m_st.textOf(0));
        checkInOperands();
        int topFrom = -1;
        for (int i = 0; i < m_st.end; ++i) {
            if (!m_st.at(i).isWord("FROM") || isDistinctFrom(i))
                continue;
            if (m_st.depth[size_t(i)] == 0 && topFrom < 0)
                topFrom = i;
            parseTableList(i + 1, m_st.depth[size_t(i)] == 0 && topFrom == i);
        }
        parseSelectList(topFrom);
        m_st.singleTable = isSingleTable(topFrom);
        m_st.from = topFrom;
        for (int i = 0; i < m_st.end; ++i) {
            if (tok(i).isWord("SELECT") && depth(i) > 0)
                m_st.nested = true;
            if (depth(i) != 0)
                continue;
            const bool by = valid(i + 1) && tok(i + 1).isWord("BY");
            if (tok(i).isWord("ORDER") && by)
                m_st.orderBy = i;
            else if (tok(i).isWord("GROUP") && by)
                m_st.groupBy = i;
            else if (tok(i).isWord("WHERE"))
                m_st.where = i;
            else if (tok(i).isWord("HAVING"))
                m_st.having = i;
            else if (tok(i).isWord("LIMIT"))
                m_st.limit = i;
            else if (topFrom >= 0 && i > topFrom && m_st.where < 0 && m_st.groupBy < 0 &&
                     (isJoinWord(tok(i)) || tok(i).isWord("ON") || tok(i).isWord("USING")))
                m_st.joinWords = true;
        }
        checkOrderTerms();
    }

private:
    const SqlToken& tok(int i) const { return m_st.at(i); }
    bool valid(int i) const { return i >= 0 && i < m_st.end; }
    int depth(int i) const { return m_st.depth[size_t(i)]; }

    void computeDepths()
    {
        int d = 0;
        m_st.depth.resize(m_st.sig.size());
        for (size_t i = 0; i < m_st.sig.size(); ++i) {
            const SqlToken& t = m_st.tokens[size_t(m_st.sig[i])];
            if (t.kind == SqlToken::RParen && d > 0)
                --d;
            m_st.depth[i] = d;
            if (t.kind == SqlToken::LParen)
                ++d;
        }
    }

    // One statement only: whatever follows a ';' (at any depth: none belongs
    // inside parentheses) must be blank.
    void findEnd()
    {
        m_st.end = int(m_st.sig.size());
        for (int i = 0; i < int(m_st.sig.size()); ++i) {
            if (m_st.at(i).kind != SqlToken::Semicolon)
                continue;
            for (int j = i + 1; j < int(m_st.sig.size()); ++j) {
                if (m_st.at(j).kind != SqlToken::Semicolon)
                    refuse("Текст запроса содержит больше одного оператора");
            }
            m_st.end = i;
            return;
        }
    }

    bool startsSubquery(int i) const
    {
        return tok(i).isWord("SELECT") || tok(i).isWord("VALUES") || tok(i).isWord("WITH");
    }

    // "x IN t" and "x IN f(...)" read a table, or a table-valued function,
    // that no FROM names: only a list or a subquery in parentheses may follow IN.
    void checkInOperands() const
    {
        for (int i = 0; i < m_st.end; ++i) {
            if (!tok(i).isWord("IN"))
                continue;
            if (!valid(i + 1))
                refuse("После IN ожидается список значений или подзапрос в скобках");
            if (tok(i + 1).kind != SqlToken::LParen)
                refuse("После IN ожидается список значений или подзапрос в скобках, а найдено «%s»",
                       m_st.textOf(i + 1));
        }
    }

    // "IS [NOT] DISTINCT FROM" is an operator, not a FROM clause.
    bool isDistinctFrom(int i) const { return valid(i - 1) && tok(i - 1).isWord("DISTINCT"); }

    // The index past the parenthesis group that opens at i.
    int skipGroup(int i) const
    {
        const int d = depth(i);
        int j = i + 1;
        while (valid(j) && !(tok(j).kind == SqlToken::RParen && depth(j) == d))
            ++j;
        return valid(j) ? j + 1 : j;
    }

    // Reads "[AS] alias" at i; returns the index after it.
    int parseAlias(int i, QString* alias)
    {
        if (valid(i) && tok(i).isWord("AS")) {
            if (!valid(i + 1) ||
                (tok(i + 1).kind != SqlToken::Word && tok(i + 1).kind != SqlToken::QuotedId &&
                 tok(i + 1).kind != SqlToken::String))
                refuse("Ожидается псевдоним таблицы после AS");
            *alias = tok(i + 1).value;
            return i + 2;
        }
        if (valid(i) && ((tok(i).kind == SqlToken::Word && !isClauseWord(tok(i))) ||
                         tok(i).kind == SqlToken::QuotedId)) {
            *alias = tok(i).value;
            return i + 1;
        }
        return i;
    }

    void parseTableList(int i, bool topLevel)
    {
        const int d = valid(i) ? depth(i) : 0;
        while (valid(i) && depth(i) == d) {
            const SqlToken& t = tok(i);
            QString alias;
            if (t.kind == SqlToken::LParen) {
                // A subquery, whose own FROM is walked separately, or a
                // parenthesised join, whose tables are references like the
                // others; an alias after one table in parentheses is its alias.
                const size_t before = m_st.tables.size();
                if (valid(i + 1) && tok(i + 1).kind != SqlToken::RParen && !startsSubquery(i + 1))
                    parseTableList(i + 1, topLevel);
                i = parseAlias(skipGroup(i), &alias);
                if (!alias.isEmpty() && m_st.tables.size() == before + 1)
                    m_st.tables.back().alias = alias;
            } else if (t.kind == SqlToken::String || t.kind == SqlToken::QuotedId ||
                       (t.kind == SqlToken::Word && !isClauseWord(t))) {
                SqlTableRef ref;
                ref.topLevel = topLevel;
                ref.firstToken = m_st.sig[size_t(i)];
                ref.name = t.value;
                int last = i;
                // A bare file name is words and numbers joined by dots: history.dbf.
                if (t.kind == SqlToken::Word) {
                    while (valid(last + 2) && tok(last + 1).kind == SqlToken::Dot &&
                           (tok(last + 2).kind == SqlToken::Word ||
                            tok(last + 2).kind == SqlToken::Number)) {
                        ref.name += QLatin1Char('.') + tok(last + 2).value;
                        last += 2;
                    }
                }
                if (valid(last + 1) && tok(last + 1).kind == SqlToken::LParen)
                    refuse("В FROM допускаются только имена таблиц, а не функции: %s", ref.name);
                ref.lastToken = m_st.sig[size_t(last)];
                i = parseAlias(last + 1, &ref.alias);
                if (valid(i) &&
                    (tok(i).isWord("INDEXED") ||
                     (tok(i).isWord("NOT") && valid(i + 1) && tok(i + 1).isWord("INDEXED"))))
                    refuse("Указания индексов (INDEXED BY) не поддерживаются");
                m_st.tables.push_back(ref);
            } else {
                refuse("Ожидается имя таблицы после FROM или JOIN, а найдено «%s»", m_st.textOf(i));
            }
            // Join constraints, then the separator to the next table.
            while (valid(i) && depth(i) == d) {
                if (tok(i).isWord("ON")) {
                    ++i;
                    while (valid(i) && depth(i) >= d &&
                           !(depth(i) == d &&
                             (tok(i).kind == SqlToken::Comma || isJoinWord(tok(i)) ||
                              isClauseWord(tok(i)) || tok(i).kind == SqlToken::RParen)))
                        ++i;
                } else if (tok(i).isWord("USING") && valid(i + 1) &&
                           tok(i + 1).kind == SqlToken::LParen) {
                    i = skipGroup(i + 1);
                } else {
                    break;
                }
            }
            if (!valid(i) || depth(i) != d)
                return;
            if (tok(i).kind == SqlToken::Comma) {
                ++i;
                m_joined = m_joined || topLevel;
                continue;
            }
            if (isJoinWord(tok(i))) {
                while (valid(i) && isJoinWord(tok(i)) && !tok(i).isWord("JOIN"))
                    ++i;
                if (!valid(i) || !tok(i).isWord("JOIN"))
                    refuse("Ожидается JOIN");
                ++i;
                m_joined = m_joined || topLevel;
                continue;
            }
            return;
        }
    }

    void parseSelectList(int topFrom)
    {
        int i = 1;
        if (valid(i) && (tok(i).isWord("DISTINCT") || tok(i).isWord("ALL"))) {
            m_distinct = tok(i).isWord("DISTINCT");
            ++i;
        }
        int end = topFrom >= 0 ? topFrom : m_st.end;
        for (int j = i; j < end; ++j) {
            if (depth(j) == 0 && isClauseWord(tok(j)) && !tok(j).isWord("AS") &&
                !tok(j).isWord("NOT")) {
                end = j;
                break;
            }
        }
        int first = i;
        for (int j = i; j <= end; ++j) {
            if (j < end && !(tok(j).kind == SqlToken::Comma && depth(j) == 0))
                continue;
            if (j > first) {
                m_st.selectItems.push_back(SqlSelectItem{first, j - 1});
            }
            first = j + 1;
        }
        if (m_st.selectItems.size() == 1) {
            const SqlSelectItem& item = m_st.selectItems.front();
            if (item.first == item.last && tok(item.first).isOperator("*"))
                m_st.starToken = m_st.sig[size_t(item.first)];
        }
    }

    // ASC and DESC are reserved words of the dialect: "ORDER BY DESC" (left
    // when a sort name is removed from "ORDER BY A DESC") names no column,
    // even where SQLite would take DESC for a column of that name.
    void checkOrderTerms() const
    {
        for (int i = 0; i + 1 < m_st.end; ++i) {
            if (!tok(i).isWord("ORDER") || !tok(i + 1).isWord("BY"))
                continue;
            const int d = depth(i);
            bool termStart = true;
            for (int j = i + 2; valid(j) && depth(j) >= d; ++j) {
                if (depth(j) == d &&
                    (tok(j).isWord("LIMIT") || tok(j).isWord("UNION") || tok(j).isWord("EXCEPT") ||
                     tok(j).isWord("INTERSECT") || tok(j).kind == SqlToken::RParen))
                    break;
                if (termStart && (tok(j).isWord("ASC") || tok(j).isWord("DESC")))
                    refuse("ORDER BY: ожидается имя поля, а найдено %s", tok(j).value);
                termStart = depth(j) == d && tok(j).kind == SqlToken::Comma;
            }
            if (!valid(i + 2))
                refuse("ORDER BY: ожидается имя поля");
        }
    }

    bool isSingleTable(int topFrom) const
    {
        if (topFrom < 0 || m_distinct || m_joined)
            return false;
        int top = 0;
        for (const SqlTableRef& ref : m_st.tables)
            top += ref.topLevel ? 1 : 0;
        if (top != 1 || !valid(topFrom + 1) || tok(topFrom + 1).kind == SqlToken::LParen)
            return false;
        for (int i = topFrom; i < m_st.end; ++i) {
            const SqlToken& t = tok(i);
            if (depth(i) == 0 &&
                (t.isWord("GROUP") || t.isWord("HAVING") || t.isWord("UNION") ||
                 t.isWord("EXCEPT") || t.isWord("INTERSECT") || t.isWord("WINDOW")))
                return false;
        }
        return true;
    }

    SqlStatement& m_st;
    bool m_distinct = false;
    bool m_joined = false;
};

} // namespace

SqlStatement parseSqlStatement(const QString& text)
{
    SqlStatement st;
    st.text = text;
    st.tokens = tokenizeSql(text);
    st.sig = significantTokens(st.tokens);
    Parser(st).run();
    return st;
}
