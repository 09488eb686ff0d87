#pragma once

#include "data/sql/SqlTokenizer.h"

#include <QString>
#include <vector>

// The shape of one local SQL SELECT statement, as far as running it over
// table files needs: which tables it names and where, what its select list
// holds, and whether it is a plain "select * from T [where] [order by]".
//
// Every table reference (after FROM or JOIN, at any depth, also inside a
// parenthesised join) names a table file: a bare name (history.dbf, ip.db)
// or a quoted path, with an optional alias. Subqueries in FROM are walked,
// never taken for tables. No other place of the text may name a table:
// "x IN t" is refused.
struct SqlTableRef
{
    int firstToken = 0; // token range of the name (indexes into tokens, inclusive)
    int lastToken = 0;
    QString name;          // as written, quotes removed
    QString alias;         // as written, empty when none
    bool topLevel = false; // in the FROM clause of the outermost SELECT
};

// A term of the outermost select list.
struct SqlSelectItem
{
    int first = 0; // range in the significant-token list, inclusive
    int last = 0;
};

struct SqlStatement
{
    QString text;
    std::vector<SqlToken> tokens;
    std::vector<int> sig;   // significant tokens (indexes into tokens)
    std::vector<int> depth; // parenthesis depth of each significant token
    int end = 0;            // significant tokens of the statement: [0, end)
    std::vector<SqlTableRef> tables;
    std::vector<SqlSelectItem> selectItems;
    int starToken = -1; // the token of "select *", when the list is just that
    // Clauses of the outermost SELECT: significant index of their first word, or -1.
    int from = -1;
    int where = -1;
    int groupBy = -1;
    int having = -1;
    int orderBy = -1;
    int limit = -1;
    bool nested = false;      // holds a SELECT inside parentheses
    bool joinWords = false;   // the outermost FROM uses JOIN, ON or USING
    bool singleTable = false; // one file, no join, grouping, DISTINCT or compound

    const SqlToken& at(int sigIndex) const { return tokens[size_t(sig[size_t(sigIndex)])]; }
    QString textOf(int sigIndex) const
    {
        const SqlToken& t = at(sigIndex);
        return text.mid(t.begin, t.length);
    }
};

// Reads the shape of `text`. Throws EDatabaseError for anything but one
// SELECT statement (several statements, ATTACH, PRAGMA, ...), for table
// references it cannot read and for tables named outside FROM.
SqlStatement parseSqlStatement(const QString& text);
