// The connection local SQL runs on: its caps on values, texts and
// expressions stop a statement early, whatever the authoriser would let
// through, and leave statements of a real report's size alone.
#include "data/DatabaseError.h"
#include "data/sql/SqlConnection.h"

#include <QtTest>

class TestSqlConnection : public QObject
{
    Q_OBJECT

private:
    // Prepares and steps `sql` on a fresh connection (no authoriser): the
    // first column of its first row as text. Throws EDatabaseError.
    static QString answer(const QString& sql)
    {
        const SqliteHandle db = openSqlConnection();
        SqliteStatement stmt = prepareSql(db.get(), sql);
        if (sqlite3_step(stmt.get()) != SQLITE_ROW)
            throwSqlError(db.get());
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    }

    static QString repeated(const QString& piece, int times)
    {
        QString out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    }

private slots:
    void capsStopAStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason"); // in SQLite's message
        QTest::newRow("blob of a huge size") << "select length(zeroblob(50000000))"
                                             << "too big";
        QTest::newRow("long statement") << "select '" + QString(2 * 1024 * 1024, 'x') + "'"
                                        << "too long";
        QTest::newRow("deep expression") << "select 1" + repeated(" + 1", 300) << "too large";
        QTest::newRow("many SELECTs joined")
            << "select 1" + repeated(" union all select 1", 20) << "too many terms";
        QTest::newRow("many arguments") << "select coalesce(" + repeated("NULL, ", 20) + "1)"
                                        << "too many arguments";
        QTest::newRow("long LIKE pattern") << "select 'a' like '" + repeated("%a", 300) + "'"
                                           << "too complex";
        QTest::newRow("parameter") << "select ?"
                                   << "variables";
    }
    void capsStopAStatement()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        try {
            const QString value = answer(sql);
            QFAIL(qPrintable("ran, giving " + value.left(40)));
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(reason, Qt::CaseInsensitive), qPrintable(e.message()));
        }
    }

    void textOfAHugeWidthIsCapped()
    {
        // printf() gives NULL for a text longer than the cap, at once.
        QCOMPARE(answer("select printf('%.*c', 50000000, 'x') is null"), QStringLiteral("1"));
    }

    void reportSizedStatementsPass_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text of a megabyte") << "select length(printf('%.*c', 1000000, 'x'))"
                                            << "1000000";
        QTest::newRow("chain of 200 terms") << "select 0" + repeated(" + 1", 200) << "200";
        QTest::newRow("16 SELECTs joined")
            << "select count(*) from (select 1" + repeated(" union all select 1", 15) + ")"
            << "16";
        QTest::newRow("16 arguments") << "select coalesce(" + repeated("NULL, ", 15) + "7)"
                                      << "7";
        QTest::newRow("LIKE pattern of a field's width")
            << "select '" + QString(254, 'a') + "' like '" + repeated("%a", 127) + "'"
            << "1";
    }
    void reportSizedStatementsPass()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(answer(sql), expected);
    }
};

QTEST_GUILESS_MAIN(TestSqlConnection)
#include "tst_sqlconnection.moc"
