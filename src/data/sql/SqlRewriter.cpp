/*
 * Rewrites the text of a parsed SQL statement for SQLite. Each table reference becomes the SQL
 * name bound to it, plus an alias where the reference had none. String literals compared with date
 * columns become Julian day numbers, and on request the select list's star is replaced and also
 * appended to ORDER BY. bindTables picks each reference's name and alias. Rewriter gathers
 * character-range edits on the statement text, sorts them by start and splices them in one pass.
 */
#include "data/sql/SqlRewriter.h"

#include "data/DatabaseError.h"
#include "data/FieldType.h"
#include "support/AdString.h"
#include "support/FormatSettings.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>

namespace {

// Words and quoted identifiers can both name a table, an alias or a column.
bool isNameToken(const SqlToken& t)
{
    return t.kind == SqlToken::Word || t.kind == SqlToken::QuotedId;
}

// Columns of date fields, which the table sources give SQLite as Julian day
// numbers: literals compared with them are rewritten to such numbers too.
bool isJulianDayColumn(const TableFieldDef& f)
{
    return fieldTypeTraits(f.type).valueClass == FieldValueClass::Date;
}

// Operators that bind tighter than comparisons: a literal next to one of
// them is not the whole operand of the comparison.
bool bindsTighter(const SqlToken& t)
{
    // COLLATE and ESCAPE are keywords, not operator tokens, so they are matched by spelling.
    if (t.kind == SqlToken::Word)
        return t.isWord("COLLATE") || t.isWord("ESCAPE");
    if (t.kind != SqlToken::Operator)
        return false;
    static const char* const ops[] = {"||", "*", "/", "%", "+", "-", "&", "|", "<<", ">>", "~"};
    for (const char* op : ops) {
        if (t.isOperator(op))
            return true;
    }
    return false;
}

// The operators whose two sides rewriteDates checks for a date column and a string literal.
bool isComparison(const SqlToken& t)
{
    static const char* const ops[] = {"=", "==", "<>", "!=", "<", "<=", ">", ">="};
    for (const char* op : ops) {
        if (t.isOperator(op))
            return true;
    }
    return false;
}

// Backslashes become slashes so a Windows-style path still yields its file name; completeBaseName
// drops only the last suffix, so "data\\ip.db" gives "ip".
QString baseNameOf(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(p).completeBaseName();
}

// Tells whether a name can serve unquoted as an alias: "ip" and "users_1" pass, "9ip" and
// "my-file" do not.
bool isPlainName(const QString& s)
{
    if (s.isEmpty() || s[0].isDigit())
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); });
}

// Holds references to one statement and its bindings, so both must outlive it; resolve looks up
// columns, and run queues every edit and returns the rewritten text.
class Rewriter
{
public:
    Rewriter(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings)
        : m_st(st), m_bindings(bindings)
    {
        // Marks each raw token inside a table reference, so resolve never takes a table name or
        // alias there for a column.
        m_inRef.assign(st.tokens.size(), false);
        for (const SqlTableRef& ref : st.tables) {
            for (int i = ref.firstToken; i <= ref.lastToken; ++i)
                m_inRef[size_t(i)] = true;
        }
    }

    // Indexes here count significant tokens up to m_st.end; m_st.sig maps one to its raw position
    // in m_st.tokens, which is how m_inRef is indexed.
    bool valid(int i) const { return i >= 0 && i < m_st.end; }
    const SqlToken& tok(int i) const { return m_st.at(i); }

    const TableFieldDef* fieldNamed(const SqlTableBinding& b, const QString& name) const
    {
        if (!b.source)
            return nullptr;
        const int col = b.source->columnNamed(name);
        if (col < 0)
            return nullptr;
        return &b.source->table()->fields()[size_t(b.source->columns()[size_t(col)].field)];
    }

    // A qualified reference (alias . name) matches its alias case-insensitively against the
    // bindings; a bare name is searched in every binding, the first match wins and any later one
    // sets *ambiguous. Returns null for a name followed by '(', for the column part of a dotted
    // name, for tokens inside table references and for unknown names. `last` must not be null and
    // is set whenever the form is recognised, even if the lookup then fails.
    const TableFieldDef* resolve(int first, int* last, int* binding = nullptr,
                                 bool* ambiguous = nullptr) const
    {
        if (ambiguous)
            *ambiguous = false;
        if (!valid(first) || !isNameToken(tok(first)) || m_inRef[size_t(m_st.sig[size_t(first)])])
            return nullptr;
        if (valid(first + 2) && tok(first + 1).kind == SqlToken::Dot) {
            if (!isNameToken(tok(first + 2)) ||
                (valid(first + 3) && tok(first + 3).kind == SqlToken::LParen))
                return nullptr;
            *last = first + 2;
            for (size_t b = 0; b < m_bindings.size(); ++b) {
                if (m_bindings[b].alias.compare(tok(first).value, Qt::CaseInsensitive) == 0) {
                    if (binding)
                        *binding = int(b);
                    return fieldNamed(m_bindings[b], tok(first + 2).value);
                }
            }
            return nullptr;
        }
        // A name before '(' is a function call; a name after '.' was already handled, starting
        // from its alias.
        if (valid(first + 1) && tok(first + 1).kind == SqlToken::LParen)
            return nullptr;
        if (valid(first - 1) && tok(first - 1).kind == SqlToken::Dot)
            return nullptr;
        *last = first;
        const TableFieldDef* found = nullptr;
        for (size_t b = 0; b < m_bindings.size(); ++b) {
            const TableFieldDef* f = fieldNamed(m_bindings[b], tok(first).value);
            if (!f)
                continue;
            if (found) {
                if (ambiguous)
                    *ambiguous = true;
                continue;
            }
            found = f;
            if (binding)
                *binding = int(b);
        }
        return found;
    }

    // A date column reference that ends at `last`; its first token in *first.
    bool dateColumnEndingAt(int last, int* first) const
    {
        // A column ending at `last` is either qualified, starting two tokens earlier, or bare; the
        // first start that resolves to a column ending there decides the answer.
        for (int start : {last - 2, last}) {
            int end = -1;
            const TableFieldDef* f = resolve(start, &end);
            if (f && end == last) {
                *first = start;
                return isJulianDayColumn(*f);
            }
        }
        return false;
    }

    bool dateColumnStartingAt(int first, int* last) const
    {
        const TableFieldDef* f = resolve(first, last);
        return f && isJulianDayColumn(*f);
    }

    // dateLiteralJulianDay throws when the literal is no date, which aborts the whole rewrite.
    void replaceLiteral(int i)
    {
        const SqlToken& t = tok(i);
        m_edits.push_back(
            Edit{t.begin, t.begin + t.length, QString::number(dateLiteralJulianDay(t.value))});
    }

    // A literal is rewritten only when it and a date column are the entire operands of the
    // comparison, so 'x'||a."Date" is left alone. Example: in a."Date">='29.06.1999', at the >=
    // token the string follows, dateColumnEndingAt finds a."Date" starting three tokens back, and
    // the literal becomes a day number.
    void rewriteDates()
    {
        for (int k = 0; k < m_st.end; ++k) {
            const SqlToken& t = tok(k);
            int first = -1;
            int last = -1;
            if (isComparison(t)) {
                if (valid(k + 1) && tok(k + 1).kind == SqlToken::String &&
                    dateColumnEndingAt(k - 1, &first) &&
                    !(valid(k + 2) && bindsTighter(tok(k + 2))) &&
                    !(valid(first - 1) && bindsTighter(tok(first - 1)))) {
                    replaceLiteral(k + 1);
                } else if (valid(k - 1) && tok(k - 1).kind == SqlToken::String &&
                           dateColumnStartingAt(k + 1, &last) &&
                           !(valid(k - 2) && bindsTighter(tok(k - 2))) &&
                           !(valid(last + 1) && bindsTighter(tok(last + 1)))) {
                    replaceLiteral(k - 1);
                }
                // A comparison token can never be BETWEEN or IN, so the rest of the loop body is
                // skipped.
                continue;
            }
            const bool negated = valid(k - 1) && tok(k - 1).isWord("NOT");
            // With NOT BETWEEN or NOT IN, the column ends just before NOT.
            const int columnEnd = negated ? k - 2 : k - 1;
            // Both bounds must be string literals, and nothing that binds tighter may follow the
            // second one.
            if (t.isWord("BETWEEN") && dateColumnEndingAt(columnEnd, &first) && valid(k + 3) &&
                tok(k + 1).kind == SqlToken::String && tok(k + 2).isWord("AND") &&
                tok(k + 3).kind == SqlToken::String && !bindsTighter(tok(k + 2)) &&
                !(valid(k + 4) && bindsTighter(tok(k + 4)))) {
                replaceLiteral(k + 1);
                replaceLiteral(k + 3);
            } else if (t.isWord("IN") && valid(k + 1) && tok(k + 1).kind == SqlToken::LParen &&
                       dateColumnEndingAt(columnEnd, &first)) {
                // Gathers string literals after '(' for as long as each is followed by a comma.
                std::vector<int> literals;
                int i = k + 2;
                bool ok = true;
                while (ok && valid(i) && tok(i).kind == SqlToken::String) {
                    literals.push_back(i);
                    if (valid(i + 1) && tok(i + 1).kind == SqlToken::Comma)
                        i += 2;
                    else
                        break;
                }
                // The literals are rewritten only if at least one was found and a ')' follows the
                // token where the scan stopped.
                ok = valid(i + 1) && tok(i + 1).kind == SqlToken::RParen && !literals.empty();
                if (ok) {
                    for (int lit : literals)
                        replaceLiteral(lit);
                }
            }
        }
    }

    // Queues edits in this order: table references, date literals, the star, then the ORDER BY
    // term. Each edit resumes copying at the previous edit's end, so edits must not overlap.
    // Output stops at endOfStatement, so a trailing ';' is dropped.
    QString run(const QString& starReplacement, bool fileOrder)
    {
        for (size_t r = 0; r < m_st.tables.size(); ++r) {
            const SqlTableRef& ref = m_st.tables[r];
            const SqlToken& first = m_st.tokens[size_t(ref.firstToken)];
            const SqlToken& last = m_st.tokens[size_t(ref.lastToken)];
            QString text = m_bindings[r].sqlName;
            // A reference without its own alias gets " AS alias" when bindTables chose a base-name
            // alias, so that names qualified by that alias still refer to this table.
            if (ref.alias.isEmpty() && m_bindings[r].alias != m_bindings[r].sqlName)
                text += QLatin1String(" AS ") + quoteSqlName(m_bindings[r].alias);
            m_edits.push_back(Edit{first.begin, last.begin + last.length, text});
        }
        rewriteDates();
        if (!starReplacement.isEmpty() && m_st.starToken >= 0) {
            const SqlToken& star = m_st.tokens[size_t(m_st.starToken)];
            m_edits.push_back(Edit{star.begin, star.begin + star.length, starReplacement});
        }
        if (!starReplacement.isEmpty() && m_st.starToken >= 0 && fileOrder) {
            // The record number goes last in the outermost ORDER BY, before LIMIT.
            int at = endOfStatement();
            // The term goes right after the token that precedes index m_st.limit.
            if (m_st.limit > 0) {
                const SqlToken& before = m_st.at(m_st.limit - 1);
                at = before.begin + before.length;
            }
            const QString term = m_st.orderBy >= 0 ? QStringLiteral(", ") + starReplacement
                                                   : QStringLiteral(" ORDER BY ") + starReplacement;
            m_edits.push_back(Edit{at, at, term});
        }
        std::sort(m_edits.begin(), m_edits.end(),
                  [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        const int stop = endOfStatement();
        QString out;
        int at = 0;
        for (const Edit& e : m_edits) {
            out += m_st.text.mid(at, e.begin - at);
            out += e.text;
            at = e.end;
        }
        out += m_st.text.mid(at, stop - at);
        return out;
    }

private:
    // Where the statement ends: after its last significant token (a trailing
    // ';', comments and blanks go).
    int endOfStatement() const
    {
        // An empty statement gives empty output.
        if (m_st.end == 0)
            return 0;
        const SqlToken& last = m_st.at(m_st.end - 1);
        return last.begin + last.length;
    }

    struct Edit
    {
        int begin;
        int end;
        QString text;
    };

    const SqlStatement& m_st;
    const std::vector<SqlTableBinding>& m_bindings;
    std::vector<bool> m_inRef; // by token: part of a table reference's name
    std::vector<Edit> m_edits;
};

} // namespace

// Each reference i gets the SQL name lsq_<sourceOf[i]> and sources[i]. Its alias is its own, when
// it has one; else the file's base name, when that is plain and no other reference's alias matches
// it case-insensitively; else the SQL name. The check uses explicit aliases of later references
// and chosen aliases of earlier ones. Example: "ip.db" then "logs/ip.dbf", both unaliased: the
// first gets alias ip; for the second, taken("ip", 1) finds out[0].alias, so its alias is its SQL
// name.
std::vector<SqlTableBinding> bindTables(const SqlStatement& st, const std::vector<int>& sourceOf,
                                        const std::vector<const TableSource*>& sources)
{
    std::vector<SqlTableBinding> out(st.tables.size());
    auto taken = [&](const QString& name, size_t upTo) {
        for (size_t j = 0; j < st.tables.size(); ++j) {
            const QString other = j < upTo ? out[j].alias : st.tables[j].alias;
            if (j != upTo && other.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    for (size_t i = 0; i < st.tables.size(); ++i) {
        const SqlTableRef& ref = st.tables[i];
        SqlTableBinding& b = out[i];
        b.sqlName = QStringLiteral("lsq_%1").arg(sourceOf[i]);
        b.source = sources[i];
        if (!ref.alias.isEmpty()) {
            b.alias = ref.alias;
        } else {
            const QString base = baseNameOf(ref.name);
            b.alias = isPlainName(base) && !taken(base, i) ? base : b.sqlName;
        }
    }
    return out;
}

QString rewriteSql(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings,
                   const QString& starReplacement, bool fileOrder)
{
    return Rewriter(st, bindings).run(starReplacement, fileOrder);
}

// Each call builds a fresh Rewriter and marks the table-reference tokens again.
const TableFieldDef* resolveColumnRef(const SqlStatement& st,
                                      const std::vector<SqlTableBinding>& bindings, int first,
                                      int* last, int* binding, bool* ambiguous)
{
    return Rewriter(st, bindings).resolve(first, last, binding, ambiguous);
}

// The literal is trimmed, then readers are tried in order: the program's own date parser,
// ParseDateText with the short format, loose numbers in the format's order, and finally ISO. The
// first valid date wins. Example: '1999-06-29', if the earlier readers reject it, becomes
// QDate(1999, 6, 29).toJulianDay(). An empty text skips both numeric readers.
qint64 dateLiteralJulianDay(const QString& literal)
{
    const QString format = formatSettings().shortDateFormat;
    const QString text = literal.trimmed();
    // The program writes dates in the short date format; read them back the same way.
    const QDate written = formatSettings().parseDate(text);
    if (written.isValid())
        return written.toJulianDay();
    int day = 0;
    int month = 0;
    int year = 0;
    if (!text.isEmpty() &&
        ParseDateText(format, text, day, month, year) == DateTextOutcome::Success) {
        const QDate d(year, month, day);
        if (d.isValid())
            return d.toJulianDay();
    }
    // Numbers without leading zeros ('1.7.99') in the format's order.
    int position = 1;
    if (!text.isEmpty() && ReadDateNumbers(text, format, position, day, month, year)) {
        const QDate d(year, month, day);
        if (d.isValid())
            return d.toJulianDay();
    }
    const QDate iso = QDate::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return iso.toJulianDay();
    // The error names the original untrimmed literal and the expected short format.
    throw EDatabaseError(formatMessage("«%s» — не дата (ожидается формат %s)", literal, format));
}
