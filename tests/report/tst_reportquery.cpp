/*
 * Checks the SQL text the report builds over the proxy log, file name history.dbf, joined with the
 * staff tables ip.db, users.db and, when matching by login, login.db. It also checks the
 * WHERE-style filter built from traffic and time thresholds, with its plain-language description.
 * Finally it checks the field set that defineReportFields gives a TQuery.
 */
#include "data/sql/Query.h"
#include "report/ReportQuery.h"
#include "support/TestEnvironment.h"

#include <QtTest>

class TestReportQuery : public QObject
{
    Q_OBJECT

private slots:
    // The text "Сформировать" has always built, character for character.
    void sqlText_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        // This shared head selects the grouped sums and the record count under the aliases the
        // report's fields use.
        const QString head = QStringLiteral(
            "select Site, Name, sum(BytesIN) as BytesIN, sum(BytesOut) as BytesOut, "
            "sum(BytesIN+BytesOut) as BytesAll, sum(Duration) as TimeAll, count(*) as Times "
            "from ip.db b, ");
        const QString join = QStringLiteral(
            " a, users.db c where a.IP_Number=b.IP and b.UserCode=c.Code and a.\"Date\">='");
        // The folder is pasted unchanged before history.dbf and the whole path is put in double
        // quotes. Both dates are printed as dd.MM.yyyy, and the default order is TimeAll.
        QTest::newRow("share") << QStringLiteral("\\\\PROXY\\C$\\Program Files\\WinGate\\")
                               << QDate(1999, 6, 29) << QDate(1999, 6, 29)
                               << head + "\"\\\\PROXY\\C$\\Program Files\\WinGate\\history.dbf\"" +
                                      join + "29.06.1999' and a.\"Date\"<='29.06.1999'" +
                                      " group by Site, Name order by TimeAll";
        // A double quote inside the folder name is doubled ("a""b") so the quoted file name stays
        // one token.
        QTest::newRow("quote in the folder")
            << QStringLiteral("/srv/a\"b/") << QDate(2024, 1, 1) << QDate(2024, 12, 31)
            << head + "\"/srv/a\"\"b/history.dbf\"" + join +
                   "01.01.2024' and a.\"Date\"<='31.12.2024' group by Site, Name order by TimeAll";
    }
    void sqlText()
    {
        QFETCH(QString, directory);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        TestEnvironment environment;
        QCOMPARE(reportSql(directory, {from, to}), text);
    }

    void sqlTextTakesAnotherOrder()
    {
        TestEnvironment environment;
        // The third argument is copied after "order by" exactly as given, spaces included.
        QVERIFY(reportSql("/l/", {QDate(2024, 1, 1), QDate(2024, 1, 2)}, "Site,Name")
                    .endsWith("'01.01.2024' and a.\"Date\"<='02.01.2024' group by Site, Name "
                              "order by Site,Name"));
    }

    // Matching by login joins the login map into the same statement; asked
    // to match by address, the text is the one above.
    void sqlTextByLogin()
    {
        TestEnvironment environment;
        const ReportPeriod period{QDate(2024, 1, 1), QDate(2024, 1, 31)};
        // ByAddress yields the same text as the default call, so address matching is the default.
        QCOMPARE(reportSql("/l/", period, "TimeAll", StaffMatch::ByAddress),
                 reportSql("/l/", period));
        // The login map is left-joined on the record's UserName. The ip table is consulted only
        // when no login matched (d.Code is null), and the user code is taken from whichever of the
        // two matched.
        QCOMPARE(reportSql("/l/", period, "TimeAll", StaffMatch::ByLoginFirst),
                 QStringLiteral(
                     "select Site, Name, sum(BytesIN) as BytesIN, sum(BytesOut) as BytesOut, "
                     "sum(BytesIN+BytesOut) as BytesAll, sum(Duration) as TimeAll, count(*) as "
                     "Times from \"/l/history.dbf\" a left join login.db d on d.Login=a.UserName "
                     "left join ip.db b on d.Code is null and b.IP=a.IP_Number, users.db c where "
                     "c.Code=coalesce(d.UserCode, b.UserCode) and a.\"Date\">='01.01.2024' and "
                     "a.\"Date\"<='31.01.2024' group by Site, Name order by TimeAll"));
        // reportSource, like reportSql, treats ByAddress as its default.
        QCOMPARE(reportSource("/l/", period, StaffMatch::ByAddress), reportSource("/l/", period));
    }

    void filterText_data()
    {
        QTest::addColumn<bool>("traffic");
        QTest::addColumn<qint64>("kilobytes");
        QTest::addColumn<bool>("time");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("words");
        // With both thresholds off, the filter is empty and the description is "нет".
        QTest::newRow("none") << false << qint64(1000) << false << qint64(300) << QString()
                              << QStringLiteral("нет");
        // The threshold is given in Kbytes and compared in bytes: 1000 × 1024 = 1024000.
        QTest::newRow("traffic") << true << qint64(1000) << false << qint64(300)
                                 << QStringLiteral("BytesAll>1024000")
                                 << QStringLiteral("трафик более 1000 Кбайт");
        QTest::newRow("time") << false << qint64(1000) << true << qint64(300)
                              << QStringLiteral("TimeAll>300")
                              << QStringLiteral("время более 300 сек.");
        // Conditions are joined with " and " in the filter and with ", " in the description,
        // traffic first.
        QTest::newRow("both") << true << qint64(1000) << true << qint64(300)
                              << QStringLiteral("BytesAll>1024000 and TimeAll>300")
                              << QStringLiteral("трафик более 1000 Кбайт, время более 300 сек.");
        // Beyond a 32-bit byte count.
        QTest::newRow("big") << true << qint64(2097152) << false << qint64(0)
                             << QStringLiteral("BytesAll>2147483648")
                             << QStringLiteral("трафик более 2097152 Кбайт");
    }
    void filterText()
    {
        QFETCH(bool, traffic);
        QFETCH(qint64, kilobytes);
        QFETCH(bool, time);
        QFETCH(qint64, seconds);
        QFETCH(QString, filter);
        QFETCH(QString, words);
        // The aggregate's fields are, in order: traffic on, kilobytes, time on, seconds.
        const ReportThresholds thresholds{traffic, kilobytes, time, seconds};
        QCOMPARE(thresholdFilter(thresholds), filter);
        QCOMPARE(thresholdText(thresholds), words);
    }

    void fieldsAreTheReportsOwn()
    {
        TQuery query;
        defineReportFields(query);
        // After defineReportFields the query is filtered, so a threshold filter can be set on it.
        QVERIFY(query.Filtered());
        // The first five field names are upper case and the last two mixed case, exactly as
        // compared.
        QCOMPARE(query.FieldNames(), QStringList({"SITE", "NAME", "BYTESIN", "BYTESOUT", "BYTESALL",
                                                  "TimeAll", "Times"}));
        QCOMPARE(query.FieldByName("TimeAll")->DisplayLabel(), QStringLiteral("Время(сек.)"));
        // A filter on the fields is checked while the query is closed.
        query.CheckFilter(thresholdFilter({true, 1, true, 2}));
    }
};

QTEST_GUILESS_MAIN(TestReportQuery)
#include "tst_reportquery.moc"
