// The authoriser of local SQL connections on its own: which tables a
// statement may read and which functions it may call, whatever the text
// that reaches SQLite; statements we build ourselves pass. Refused
// statements are only prepared, never run (one of them would loop forever).
#include "data/DatabaseError.h"
#include "data/MemoryTable.h"
#include "data/sql/SqlAccess.h"
#include "data/sql/SqlConnection.h"
#include "data/sql/TableModule.h"
#include "data/sql/TableSource.h"

#include <QtTest>
#include <memory>

class TestSqlAccess : public QObject
{
    Q_OBJECT

private:
    // A restricted connection with one table file of three records declared
    // as lsq_0, as a statement's rewriting declares it.
    struct Connection
    {
        TableRegistry registry;
        SqlAccess access;
        SqliteHandle db; // last: closed before the registry and the access state go
    };

    static std::unique_ptr<Connection> connect()
    {
        auto c = std::make_unique<Connection>();
        auto table = std::make_shared<MemoryTable>(
            std::vector<TableFieldDef>{{"N", ftInteger, 0}, {"T", ftString, 10}});
        for (int i = 1; i <= 3; ++i)
            table->appendRow({i, QStringLiteral("t%1").arg(i)});
        c->registry.sources.push_back(makeTableSource(table));
        c->db = openSqlConnection();
        registerTableModule(c->db.get(), &c->registry);
        restrictToReading(c->db.get(), &c->access);
        c->access.ownStatement = true;
        execSql(c->db.get(), "CREATE VIRTUAL TABLE lsq_0 USING localsql_table(0)");
        c->access.ownStatement = false;
        return c;
    }

    // The message that preparing `sql` is refused with, or an empty text.
    static QString refusal(Connection& c, const QString& sql)
    {
        try {
            prepareSql(c.db.get(), sql, &c.access);
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return QString();
    }

    // The first column of the first row of `sql`, as text.
    static QString answer(Connection& c, const QString& sql)
    {
        SqliteStatement stmt = prepareSql(c.db.get(), sql, &c.access);
        if (sqlite3_step(stmt.get()) != SQLITE_ROW)
            throwSqlError(c.db.get());
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    }

private slots:
    void engineTablesAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason"); // in the message
        const QString schema = "таблица sqlite_master недоступна";
        QTest::newRow("schema table") << "select count(*) from sqlite_master" << schema;
        QTest::newRow("schema table as an operand")
            << "select (select sql from sqlite_master)" << schema;
        // sqlite_schema is the engine's other name for sqlite_master.
        QTest::newRow("schema table in a condition")
            << "select count(*) from lsq_0 where 'lsq_0' in (select name from sqlite_schema)"
            << schema;
        QTest::newRow("schema table after IN")
            << "select count(*) from lsq_0 where 'lsq_0' in sqlite_schema" << schema;
        QTest::newRow("column of the schema table")
            << "select sqlite_master.name from lsq_0, sqlite_master" << schema;
        QTest::newRow("temporary schema table") << "select * from sqlite_temp_master"
                                                << "таблица sqlite_temp_master недоступна";
        // A query that would run without end.
        QTest::newRow("recursive common table expression")
            << "select (with recursive c(x) as (select 1 union all select x + 1 from c) "
               "select count(*) from c)"
            << "недоступн";
        // A table-valued function declares itself in the schema table first.
        QTest::newRow("table-valued function")
            << "select (select name from pragma_table_info('lsq_0'))"
            << "изменение таблицы sqlite_master запрещено";
        QTest::newRow("JSON table-valued function") << "select (select value from json_each('[1]'))"
                                                    << "изменение таблицы sqlite_master запрещено";
    }
    void engineTablesAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        const auto c = connect();
        const QString message = refusal(*c, sql);
        QVERIFY2(message.contains(reason), qPrintable(message));
    }

    void declaredTablesAreRead_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count") << "select count(*) from lsq_0"
                               << "3";
        QTest::newRow("subquery operand") << "select (select max(T) from lsq_0)"
                                          << "t3";
        QTest::newRow("subquery in FROM") << "select sum(N) from (select N from lsq_0 where N > 1)"
                                          << "5";
        QTest::newRow("record number") << "select max(rowid) from lsq_0"
                                       << "2";
    }
    void declaredTablesAreRead()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        const auto c = connect();
        QCOMPARE(answer(*c, sql), expected);
    }

    void functions_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("allowed");
        for (const char* call :
             {"count(*)", "sum(N)", "total(N)", "avg(N)", "min(T)", "max(N)", "max(N, 2)",
              "upper(T)", "lower(T)", "trim(T)", "substr(T, 2)", "substring(T, 1, 1)", "length(T)",
              "abs(-N)", "round(N / 3.0, 2)", "coalesce(NULL, T)", "ifnull(NULL, T)"})
            QTest::newRow(call) << QString::fromLatin1(call) << true;
        QTest::newRow("like") << "T like 't%'" << true;
        for (const char* call :
             {"fts3_tokenizer('simple')", "printf('%d', N)", "zeroblob(N)", "hex(T)", "quote(T)",
              "typeof(N)", "sqlite_version()", "sqlite_compileoption_get(0)", "changes()",
              "last_insert_rowid()", "julianday('now')", "group_concat(T)", "replace(T, 't', 'x')",
              "instr(T, 't')", "char(65)", "unicode(T)", "likelihood(N = 1, 0.5)"})
            QTest::newRow(call) << QString::fromLatin1(call) << false;
        QTest::newRow("glob") << "T glob 't*'" << false;
        QTest::newRow("json operator") << "T ->> '$'" << false;
    }
    void functions()
    {
        QFETCH(QString, call);
        QFETCH(bool, allowed);
        const auto c = connect();
        const QString sql = "select " + call + " from lsq_0";
        const QString message = refusal(*c, sql);
        if (allowed) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QVERIFY(!answer(*c, sql).isEmpty());
        } else {
            QVERIFY2(message.startsWith("Ошибка SQL: функция "), qPrintable(message));
            QVERIFY2(message.contains(" недоступна"), qPrintable(message));
            // The function the message names is the one called.
            const QString name = message.section(' ', 3, 3);
            QVERIFY2(call.contains(name, Qt::CaseInsensitive), qPrintable(message));
        }
    }

    void ownStatementsPass()
    {
        const auto c = connect();
        QVERIFY(!refusal(*c, "select count(*) from sqlite_master").isEmpty());
        c->access.ownStatement = true;
        QCOMPARE(answer(*c, "select count(*) from sqlite_master"), QStringLiteral("1"));
        QCOMPARE(answer(*c, "select hex('A')"), QStringLiteral("41"));
        c->access.ownStatement = false;
        QVERIFY(!refusal(*c, "select hex('A')").isEmpty());
    }

    void refusalIsForgottenOnTheNextStatement()
    {
        const auto c = connect();
        QVERIFY(!refusal(*c, "select hex('A')").isEmpty());
        // A later error is SQLite's own, not the earlier refusal.
        const QString message = refusal(*c, "select nothere from lsq_0");
        QVERIFY2(message.contains("nothere"), qPrintable(message));
        QVERIFY2(!message.contains("hex"), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestSqlAccess)
#include "tst_sqlaccess.moc"
