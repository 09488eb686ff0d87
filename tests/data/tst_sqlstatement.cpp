/*
 * Qt Test cases for the SQL translation layer, covering five areas. The first is tokenizeSql. The
 * second is the table references and flags that parseSqlStatement records. The third is the
 * statements it refuses. The fourth is how rewriteSql turns date literals and row order into SQL
 * over bound sources. The fifth is how pushDownGrouping splits a grouped query into an inner SQL
 * over the large table alone and an outer SQL over its grouped result. initTestCase fills
 * m_sources in a fixed order that bind() indexes by file-name initial, so every rewrite and
 * pushdown slot depends on it having run first. Each data-driven slot reads the rows of its _data
 * companion by column name.
 */
#include "data/DatabaseError.h"
#include "data/MemoryTable.h"
#include "data/sql/SqlGroupPushdown.h"
#include "data/sql/SqlRewriter.h"
#include "data/sql/SqlStatement.h"
#include "data/sql/SqlTokenizer.h"
#include "data/sql/TableSource.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QtTest>

// The statement translator on its own: tokens, the shape of statements, the
// refusals, date literals and the split of grouped joins.
class TestSqlStatement : public QObject
{
    Q_OBJECT

private:
    // Sources standing for history.dbf (h), users.db (u), ip.db (i), login.db (l).
    std::vector<std::shared_ptr<TableSource>> m_sources;

    // Builds a MemoryTable with the given schema and `rows` rows appended with an empty
    // initializer, then wraps it as a TableSource. Only the schema and the row count differ
    // between the four sources.
    static std::shared_ptr<TableSource> source(std::vector<TableFieldDef> fields, int rows)
    {
        auto table = std::make_shared<MemoryTable>(std::move(fields));
        for (int i = 0; i < rows; ++i)
            table->appendRow({});
        return std::make_shared<TableSource>(table);
    }

    // Binds each reference to a source by the first letter of its file name.
    std::vector<SqlTableBinding> bind(const SqlStatement& st) const
    {
        // Parallel to st.tables: entry i holds the m_sources index and the source pointer for
        // reference i, the shape bindTables takes.
        std::vector<int> sourceOf;
        std::vector<const TableSource*> sources;
        for (const SqlTableRef& ref : st.tables) {
            // Turns backslashes into slashes, keeps the last path segment and lowercases it. For
            // example "C:\Log\history.dbf" and "/X/Y/HISTORY.DBF" both become "history.dbf".
            const QString file = QString(ref.name).replace('\\', '/').section('/', -1).toLower();
            // An initial of h maps to 0, u to 1, l to 3, and anything else to 2, the ip source.
            // For example "login.db" gives 3 and "ip.db" gives 2.
            const int index = file.startsWith('h')   ? 0
                              : file.startsWith('u') ? 1
                              : file.startsWith('l') ? 3
                                                     : 2;
            sourceOf.push_back(index);
            // The pointers stay owned by m_sources; the bindings only borrow them.
            sources.push_back(m_sources[size_t(index)].get());
        }
        // Any change to the initTestCase order must be matched by these indices, or references
        // bind to the wrong schema.
        return bindTables(st, sourceOf, sources);
    }

    // The reference to history.dbf, the large table.
    static int historyOf(const SqlStatement& st)
    {
        // Compares the name as written, case-sensitively and without stripping a path. The callers
        // write "history.dbf" unqualified, and -1 is returned when no name starts with 'h'.
        for (size_t i = 0; i < st.tables.size(); ++i) {
            if (st.tables[i].name.startsWith('h'))
                return int(i);
        }
        return -1;
    }

    // The Julian day number as decimal text, which is the form the rewrite is expected to put in
    // place of a day-first date literal.
    static QString julian(int y, int m, int d)
    {
        return QString::number(QDate(y, m, d).toJulianDay());
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    // Push order fixes the indices bind() uses: 0 history, 1 users, 2 ip, 3 login. History gets
    // 1000 rows against 10 for each of the others, which makes it the large table.
    void initTestCase()
    {
        m_sources.push_back(source({{"IP_NUMBER", ftString, 15},
                                    {"TYPE", ftSmallint, 0},
                                    {"BYTESIN", ftFloat, 0},
                                    {"DATE", ftDate, 0},
                                    {"SITE", ftString, 40},
                                    {"USERNAME", ftString, 64}},
                                   1000));
        m_sources.push_back(source({{"Code", ftAutoInc, 0}, {"Name", ftString, 50}}, 10));
        m_sources.push_back(
            source({{"Code", ftAutoInc, 0}, {"IP", ftString, 15}, {"UserCode", ftInteger, 0}}, 10));
        m_sources.push_back(source(
            {{"Code", ftAutoInc, 0}, {"Login", ftString, 64}, {"UserCode", ftInteger, 0}}, 10));
    }

    void tokens()
    {
        // The text mixes doubled-quote escapes in a string and in a quoted name, bracket and
        // backtick names, a line comment, a block comment, an exponent number and a number
        // starting with a dot.
        const QString text = "select 'it''s', \"a\"\"b\", [x y], `z` -- c\n/* d */ 1.5e3<>.5;";
        const auto tokens = tokenizeSql(text);
        QStringList seen;
        for (const SqlToken& t : tokens) {
            // The comments appear neither in the expected list nor as gaps in the coverage check
            // below, so they must come back as Space tokens.
            if (t.kind != SqlToken::Space)
                seen << QString("%1:%2")
                            .arg(int(t.kind))
                            .arg(t.value.isEmpty() ? text.mid(t.begin, t.length) : t.value);
        }
        const QStringList expected = {
            QString("%1:select").arg(SqlToken::Word),  QString("%1:it's").arg(SqlToken::String),
            QString("%1:,").arg(SqlToken::Comma),      QString("%1:a\"b").arg(SqlToken::QuotedId),
            QString("%1:,").arg(SqlToken::Comma),      QString("%1:x y").arg(SqlToken::QuotedId),
            QString("%1:,").arg(SqlToken::Comma),      QString("%1:z").arg(SqlToken::QuotedId),
            QString("%1:1.5e3").arg(SqlToken::Number), QString("%1:<>").arg(SqlToken::Operator),
            QString("%1:.5").arg(SqlToken::Number),    QString("%1:;").arg(SqlToken::Semicolon)};
        QCOMPARE(seen, expected);
        // The tokens cover the text.
        int at = 0;
        // Each token must begin where the previous one ended and the lengths must add up to the
        // text size, so no whitespace or comment character is dropped.
        for (const SqlToken& t : tokens) {
            QCOMPARE(t.begin, at);
            at += t.length;
        }
        QCOMPARE(at, int(text.size()));
    }

    // Each row leaves a string, a quoted name or a block comment open at the end of the text.
    void unterminated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << "select 'abc";
        QTest::newRow("quoted name") << "select \"abc";
        QTest::newRow("comment") << "select 1 /* x";
    }
    void unterminated()
    {
        QFETCH(QString, text);
        // The error has to come from the tokenizer itself, before any statement parsing.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, tokenizeSql(text));
    }

    void shape_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("tables"); // name[:alias], '*' marks the outermost FROM
        QTest::addColumn<bool>("singleTable");
        QTest::addColumn<bool>("star");
        // A single bare table with SELECT * sets both flags, whatever the WHERE clause holds.
        QTest::newRow("log query")
            << "select * from history.dbf where (Type=4 or Type=5 or Type=14)"
            << QStringList{"*history.dbf"} << true << true;
        QTest::newRow("report") << "select Site, Name from ip.db b, \"C:\\Log\\history.dbf\" a, "
                                   "users.db c where a.x=b.y"
                                << QStringList{"*ip.db:b", "*C:\\Log\\history.dbf:a", "*users.db:c"}
                                << false << false;
        QTest::newRow("upper case with alias")
            << "SELECT * FROM \"/X/Y/HISTORY.DBF\" A\n ORDER BY IP_NUMBER,ID"
            << QStringList{"*/X/Y/HISTORY.DBF:A"} << true << true;
        QTest::newRow("join") << "select * from h.dbf a left outer join u.db b on a.x = b.y"
                              << QStringList{"*h.dbf:a", "*u.db:b"} << false << true;
        // GROUP BY, DISTINCT, a join and a FROM subquery each clear singleTable even though only
        // one table is named.
        QTest::newRow("grouped") << "select * from h.dbf group by x" << QStringList{"*h.dbf"}
                                 << false << true;
        QTest::newRow("distinct") << "select distinct * from h.dbf" << QStringList{"*h.dbf"}
                                  << false << true;
        // The table inside a FROM subquery is not top-level. The subquery's alias t is not
        // recorded as a reference.
        QTest::newRow("subquery in from")
            << "select * from (select * from h.dbf) t" << QStringList{"h.dbf"} << false << true;
        // A subquery in WHERE adds a non-top-level reference but leaves singleTable true.
        QTest::newRow("subquery in where")
            << "select * from h.dbf where x in (select y from u.db as u)"
            << QStringList{"*h.dbf", "u.db:u"} << true << true;
        // A qualified a.* does not set starToken.
        QTest::newRow("qualified star")
            << "select a.* from h.dbf a" << QStringList{"*h.dbf:a"} << true << false;
        // The DISTINCT inside IS NOT DISTINCT FROM does not clear singleTable the way SELECT
        // DISTINCT does.
        QTest::newRow("is distinct from") << "select x from h.dbf where a is not distinct from b"
                                          << QStringList{"*h.dbf"} << true << false;
        QTest::newRow("compound") << "select * from h.dbf union select * from u.db"
                                  << QStringList{"*h.dbf", "u.db"} << false << true;
        // With no FROM clause, singleTable is false and there are no references.
        QTest::newRow("no table") << "select 1 + 1" << QStringList{} << false << false;
        QTest::newRow("parenthesised join")
            << "select * from h.dbf a, (u.db b join i.db c on b.x = c.y)"
            << QStringList{"*h.dbf:a", "*u.db:b", "*i.db:c"} << false << true;
        // A parenthesised single table still yields a top-level reference when its alias follows
        // the parenthesis.
        QTest::newRow("table in parentheses, alias outside")
            << "select * from (u.db) b, (i.db c join h.dbf a on a.x = c.y)"
            << QStringList{"*u.db:b", "*i.db:c", "*h.dbf:a"} << false << true;
        // Tables in a parenthesised join stay top-level, but a subquery inside that join does not.
        QTest::newRow("subquery in a parenthesised join")
            << "select * from (h.dbf a join (select * from u.db) b on a.x = b.y)"
            << QStringList{"*h.dbf:a", "u.db"} << false << true;
    }
    void shape()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, tables);
        QFETCH(bool, singleTable);
        QFETCH(bool, star);
        // The recorded string is "*" for a top-level reference, then the name as written, then ":"
        // and the alias when there is one.
        const SqlStatement st = parseSqlStatement(sql);
        QStringList seen;
        for (const SqlTableRef& ref : st.tables) {
            seen << QString(ref.topLevel ? "*" : "") + ref.name +
                        (ref.alias.isEmpty() ? QString() : ":" + ref.alias);
        }
        QCOMPARE(seen, tables);
        QCOMPARE(st.singleTable, singleTable);
        // A negative starToken means no bare star was found.
        QCOMPARE(st.starToken >= 0, star);
    }

    // The rows cover several statements, including ones hidden after a comment or inside
    // parentheses. They also cover non-SELECT statements, WITH, table functions, and a sort
    // direction with no term before it. The rest are a missing table after FROM and a table, table
    // function or nothing after IN.
    void refused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("empty") << "  ";
        QTest::newRow("semicolon only") << ";";
        QTest::newRow("two statements") << "select 1; select 2";
        QTest::newRow("statement after comment") << "select 1; -- x\n attach 'a' as b";
        QTest::newRow("statement inside parentheses") << "select ((1; attach 'a' as b))";
        QTest::newRow("update") << "update h.dbf set x = 1";
        QTest::newRow("with") << "with t as (select 1) select * from t";
        QTest::newRow("pragma") << "pragma table_info(x)";
        QTest::newRow("table function") << "select * from json_each('[1]')";
        // Here DESC stands where a sort term belongs, unlike the quoted "DESC" column that
        // accepted_data allows.
        QTest::newRow("order by desc") << "SELECT * FROM H.DBF ORDER BY DESC";
        QTest::newRow("second term asc") << "select * from h.dbf order by a, asc";
        QTest::newRow("no table after from") << "select * from where";
        QTest::newRow("table after IN") << "select * from h.dbf where x in u.db";
        QTest::newRow("quoted table after IN") << "select * from h.dbf where x in \"u.db\"";
        QTest::newRow("table function after NOT IN")
            << "select * from h.dbf where x not in json_each('[1]')";
        QTest::newRow("table function in a parenthesised join")
            << "select * from h.dbf, (json_each('[1]'))";
        QTest::newRow("IN at the end") << "select * from h.dbf where x in";
    }
    void refused()
    {
        QFETCH(QString, sql);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, parseSqlStatement(sql));
    }

    // These rows must parse: semicolons only at the very end, a semicolon inside a string literal,
    // and ASC or DESC after a real term.
    void accepted_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("trailing semicolons") << "select 1;;";
        QTest::newRow("semicolon in a string") << "select 'a;b' from h.dbf";
        QTest::newRow("quoted desc column") << "select * from h.dbf order by \"DESC\" desc";
        QTest::newRow("desc after a name") << "select * from h.dbf order by a desc, b asc";
    }
    void accepted()
    {
        QFETCH(QString, sql);
        const SqlStatement st = parseSqlStatement(sql);
        // Only checks that a signature was produced; its content is not compared here.
        QVERIFY(!st.sig.empty());
    }

    // A quoted literal compared with the Date column of the history reference, alias a, becomes
    // its Julian day. This holds for comparison, BETWEEN and IN lists. A text column, an operand
    // of || and a column under another alias keep the string.
    void dateLiterals_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("expected");
        const QString d1 = julian(1999, 6, 29);
        const QString d2 = julian(1999, 7, 2);
        QTest::newRow("quoted column") << "a.\"Date\">='29.06.1999'"
                                       << "a.\"Date\">=" + d1;
        QTest::newRow("literal first") << "'29.06.1999' <= Date" << d1 + " <= Date";
        QTest::newRow("text column untouched") << "Site = '29.06.1999'"
                                               << "Site = '29.06.1999'";
        QTest::newRow("between") << "date between '29.06.1999' and '02.07.1999'"
                                 << "date between " + d1 + " and " + d2;
        QTest::newRow("not between") << "date not between '29.06.1999' and '02.07.1999'"
                                     << "date not between " + d1 + " and " + d2;
        QTest::newRow("in list") << "DATE in ('29.06.1999', '02.07.1999')"
                                 << "DATE in (" + d1 + ", " + d2 + ")";
        QTest::newRow("concatenated literal") << "Date >= '29.06.1999' || 'x'"
                                              << "Date >= '29.06.1999' || 'x'";
        QTest::newRow("other alias") << "b.Date = '29.06.1999'"
                                     << "b.Date = '29.06.1999'";
    }
    void dateLiterals()
    {
        QFETCH(QString, where);
        QFETCH(QString, expected);
        // The history reference is rewritten to lsq_0 while its alias a is kept.
        const SqlStatement st = parseSqlStatement("select * from history.dbf a where " + where);
        const QString text = rewriteSql(st, bind(st), QString());
        QCOMPARE(text, "select * from lsq_0 a where " + expected);
    }

    // The literal is not a valid date in the day-first form. The statement still parses, and the
    // error comes only from rewriteSql.
    void noDate()
    {
        const SqlStatement st =
            parseSqlStatement("select * from history.dbf where Date > '1.13.1999'");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rewriteSql(st, bind(st), QString()));
    }

    // With "rowid" passed as the row key, SELECT * on the single table becomes SELECT rowid and
    // ORDER BY rowid is added. It is appended after an existing ORDER BY and placed before LIMIT.
    // A missing alias becomes AS with the file's base name in its written case, and the trailing
    // semicolon is dropped.
    void selectAllOrder_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no order")
            << "select * from history.dbf where Type=4;"
            << "select rowid from lsq_0 AS \"history\" where Type=4 ORDER BY rowid";
        QTest::newRow("order")
            << "SELECT * FROM HISTORY.DBF\n ORDER BY IP_NUMBER,ID"
            << "SELECT rowid FROM lsq_0 AS \"HISTORY\"\n ORDER BY IP_NUMBER,ID, rowid";
        QTest::newRow("limit") << "select * from history.dbf h limit 5"
                               << "select rowid from lsq_0 h ORDER BY rowid limit 5";
    }
    void selectAllOrder()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        const SqlStatement st = parseSqlStatement(sql);
        QCOMPARE(rewriteSql(st, bind(st), "rowid"), expected);
    }

    void reportGroupedFirst()
    {
        const QString sql =
            "select Site, Name, sum(BytesIN) as BytesIN, count(*) as Times from ip.db b, "
            "\"/log/history.dbf\" a, users.db c where a.IP_Number=b.IP and b.UserCode=c.Code and "
            "a.\"Date\">='29.06.1999' and a.\"Date\"<='02.07.1999' group by Site, Name order by "
            "Times";
        const SqlStatement st = parseSqlStatement(sql);
        // History is reference 1 here, second in the FROM list.
        const auto plan = pushDownGrouping(st, bind(st), 1);
        QVERIFY(plan);
        // SITE comes from GROUP BY and IP_NUMBER from the join condition a.IP_Number=b.IP. Both
        // are in the schema's case, and the test fixes their order.
        QCOMPARE(plan->keys, QStringList({"SITE", "IP_NUMBER"}));
        QCOMPARE(int(plan->aggregates.size()), 2);
        QCOMPARE(plan->aggregates[0], GroupPushdown::Sum);
        QCOMPARE(plan->aggregates[1], GroupPushdown::CountAll);
        // The inner query reads only history. It selects the keys quoted under alias a plus the
        // summed column, and keeps only the conditions that use alias a alone, each in
        // parentheses.
        QCOMPARE(plan->innerSql,
                 QString("SELECT \"a\".\"SITE\", \"a\".\"IP_NUMBER\", BytesIN FROM "
                         "\"/log/history.dbf\" a WHERE (a.\"Date\">='29.06.1999') AND "
                         "(a.\"Date\"<='02.07.1999')"));
        // History is replaced in place by "lsq_groups" AS "a", and the remaining conditions stay
        // in WHERE. Both aggregates read the partial columns lsq_a0 and lsq_a1 through sum, so
        // count(*) is rebuilt by summing the partial counts.
        QCOMPARE(plan->outerSql,
                 QString("SELECT Site, Name, sum(\"a\".lsq_a0) as BytesIN, sum(\"a\".lsq_a1) as "
                         "Times FROM ip.db b, \"lsq_groups\" AS \"a\", users.db c WHERE "
                         "(a.IP_Number=b.IP) AND (b.UserCode=c.Code) group by Site, Name order "
                         "by Times"));
    }

    // The report matching staff by login, then by address: the log keeps
    // its place first in the FROM clause, the joins stay as written, and
    // the log's columns in their conditions are keys.
    void loginReportGroupedFirst()
    {
        const QString sql =
            "select Site, Name, sum(BytesIN) as BytesIN, count(*) as Times from "
            "\"/log/history.dbf\" a left join login.db d on d.Login=a.UserName left join ip.db b "
            "on d.Code is null and b.IP=a.IP_Number, users.db c where "
            "c.Code=coalesce(d.UserCode, b.UserCode) and a.\"Date\">='29.06.1999' and "
            "a.\"Date\"<='02.07.1999' group by Site, Name order by Times";
        const SqlStatement st = parseSqlStatement(sql);
        // History is reference 0 and comes first, so the left joins hang from the grouped result.
        const auto plan = pushDownGrouping(st, bind(st), 0);
        QVERIFY(plan);
        // USERNAME and IP_NUMBER come from the ON conditions and SITE from GROUP BY.
        QCOMPARE(plan->keys, QStringList({"USERNAME", "IP_NUMBER", "SITE"}));
        QCOMPARE(plan->innerSql,
                 QString("SELECT \"a\".\"USERNAME\", \"a\".\"IP_NUMBER\", \"a\".\"SITE\", "
                         "BytesIN FROM \"/log/history.dbf\" a WHERE (a.\"Date\">='29.06.1999') "
                         "AND (a.\"Date\"<='02.07.1999')"));
        QCOMPARE(plan->outerSql,
                 QString("SELECT Site, Name, sum(\"a\".lsq_a0) as BytesIN, sum(\"a\".lsq_a1) as "
                         "Times FROM \"lsq_groups\" AS \"a\" left join login.db d on "
                         "d.Login=a.UserName left join ip.db b on d.Code is null and "
                         "b.IP=a.IP_Number, users.db c WHERE (c.Code=coalesce(d.UserCode, "
                         "b.UserCode)) group by Site, Name order by Times"));
    }

    // Left joins that keep every record of the large table are split; the
    // parts of the FROM clause around the large table are kept as written.
    void leftJoinsGroupedFirst_data()
    {
        // Each row gives a FROM clause, an optional WHERE clause and the FROM expected in the
        // outer SQL. Every row joins through a.Type, so the only key is TYPE.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("outerFrom");
        QTest::newRow("outer join")
            << "history.dbf a left outer join users.db c on c.Code = a.Type" << QString()
            << "\"lsq_groups\" AS \"a\" left outer join users.db c on c.Code = a.Type";
        QTest::newRow("comma, then left join")
            << "ip.db b, history.dbf a left join users.db c on (c.Code = a.Type or c.Code = b.Code)"
            << QString()
            << "ip.db b, \"lsq_groups\" AS \"a\" left join users.db c on (c.Code = a.Type or "
               "c.Code = b.Code)";
        QTest::newRow("large table after a comma")
            << "ip.db b left join users.db c on c.Code = b.UserCode, history.dbf a"
            << "a.Type = c.Code"
            << "ip.db b left join users.db c on c.Code = b.UserCode, \"lsq_groups\" AS \"a\"";
    }
    void leftJoinsGroupedFirst()
    {
        QFETCH(QString, from);
        QFETCH(QString, where);
        QFETCH(QString, outerFrom);
        const SqlStatement st =
            parseSqlStatement("select Name, sum(BytesIn) as s from " + from +
                              (where.isEmpty() ? "" : " where " + where) + " group by Name");
        // historyOf finds history wherever it sits in the list: first, second, or after a comma
        // that follows a join.
        const auto plan = pushDownGrouping(st, bind(st), historyOf(st));
        QVERIFY(plan);
        QCOMPARE(plan->keys, QStringList({"TYPE"}));
        // A non-empty WHERE comes back wrapped in parentheses in the outer SQL.
        QCOMPARE(plan->outerSql, "SELECT Name, sum(\"a\".lsq_a0) as s FROM " + outerFrom +
                                     (where.isEmpty() ? "" : " WHERE (" + where + ")") +
                                     " group by Name");
    }

    // Every row must make pushDownGrouping give no plan. The reasons include no grouping, HAVING,
    // avg, an aggregate over the small table, count distinct, SELECT DISTINCT and an inner JOIN.
    // They also include a subquery, an ambiguous or unknown column, a two-argument max and ORDER
    // BY on an aggregate.
    void notGroupedFirst_data()
    {
        QTest::addColumn<QString>("sql");
        const QString from = " from history.dbf a, users.db c where a.Type = c.Code";
        QTest::newRow("no grouping") << "select Name, BytesIn" + from;
        QTest::newRow("having") << "select Name, sum(BytesIn)" + from +
                                       " group by Name having count(*) > 1";
        QTest::newRow("avg") << "select Name, avg(BytesIn)" + from + " group by Name";
        QTest::newRow("aggregate of the small table")
            << "select Site, sum(c.Code)" + from + " group by Site";
        QTest::newRow("distinct count")
            << "select Name, count(distinct Site)" + from + " group by Name";
        QTest::newRow("distinct") << "select distinct Name, sum(BytesIn)" + from + " group by Name";
        QTest::newRow("join syntax") << "select Name, sum(BytesIn) from history.dbf a join "
                                        "users.db c on a.Type = c.Code group by Name";
        QTest::newRow("subquery") << "select Name, sum(BytesIn)" + from +
                                         " and c.Code in (select Code from users.db) group by Name";
        // Code is a column of both users.db and ip.db, so the unqualified name cannot be tied to
        // one source.
        QTest::newRow("ambiguous name")
            << "select Code, sum(BytesIn) from history.dbf a, users.db c, ip.db b "
               "where a.Type = c.Code group by Code";
        QTest::newRow("unknown name") << "select Name, sum(Nothing)" + from + " group by Name";
        // max with two arguments is the scalar form, not an aggregate that can be split.
        QTest::newRow("scalar max")
            << "select Name, max(BytesIn, 5), count(*)" + from + " group by Name";
        QTest::newRow("order by aggregate")
            << "select Name, sum(BytesIn)" + from + " group by Name order by sum(BytesIn)";
        // Of the join syntax only a LEFT JOIN that keeps every record of the
        // large table is split.
        const QString grouped = "select Name, sum(BytesIn) from ";
        QTest::newRow("large table on the joined side")
            << grouped + "users.db c left join history.dbf a on a.Type = c.Code group by Name";
        QTest::newRow("large table joined after a left join")
            << grouped + "users.db c left join ip.db b on b.Code = c.Code left join history.dbf a "
                         "on a.Type = c.Code group by Name";
        QTest::newRow("right join")
            << grouped + "history.dbf a right join users.db c on a.Type = c.Code group by Name";
        QTest::newRow("full join")
            << grouped + "history.dbf a full join users.db c on a.Type = c.Code group by Name";
        QTest::newRow("inner join")
            << grouped + "history.dbf a inner join users.db c on a.Type = c.Code group by Name";
        QTest::newRow("cross join")
            << grouped + "history.dbf a cross join users.db c where a.Type = c.Code group by Name";
        QTest::newRow("natural left join")
            << grouped + "history.dbf a natural left join users.db c group by Name";
        QTest::newRow("left join using")
            << grouped + "history.dbf a left join ip.db b using (UserCode) group by Name";
        QTest::newRow("left join without a condition")
            << grouped + "history.dbf a left join users.db c group by Name";
        // An ON clause after a comma instead of after a JOIN keyword.
        QTest::newRow("on after a comma")
            << grouped + "history.dbf a, users.db c on a.Type = c.Code group by Name";
        QTest::newRow("parenthesised left join")
            << grouped + "history.dbf a left join (users.db c) on a.Type = c.Code group by Name";
        // Even inside a qualifying LEFT JOIN, a subquery or an unknown column in the ON condition
        // stops the split.
        QTest::newRow("subquery in a join condition")
            << grouped + "history.dbf a left join users.db c on c.Code in (select UserCode from "
                         "ip.db) group by Name";
        QTest::newRow("unknown name in a join condition")
            << grouped + "history.dbf a left join users.db c on c.Code = a.Nothing group by Name";
    }
    void notGroupedFirst()
    {
        QFETCH(QString, sql);
        const SqlStatement st = parseSqlStatement(sql);
        // The plan converts to false when no split is made.
        QVERIFY(!pushDownGrouping(st, bind(st), historyOf(st)));
    }
};

QTEST_GUILESS_MAIN(TestSqlStatement)
#include "tst_sqlstatement.moc"
