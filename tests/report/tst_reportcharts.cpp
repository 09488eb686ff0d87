/*
 * Checks topTraffic and DailyTraffic, which turn report rows into the bars and daily series of the
 * traffic charts. A helper builds a ReportTable whose columns are stored in a different order from
 * the one the test rows list them in, so results only match if topTraffic finds its columns by
 * name. Expected bars are compared as "label in+out" strings.
 */
#include "data/DatabaseError.h"
#include "report/ReportCharts.h"

#include <QtTest>

// The bars of the "most traffic" charts, from report rows.
class TestReportCharts : public QObject
{
    Q_OBJECT

    // Rows of SITE, NAME, BYTESIN, BYTESOUT; a column order other than the
    // report's own, as a rearranged grid gives it.
    static ReportTable table(const std::vector<std::vector<QVariant>>& rows)
    {
        ReportTable t;
        t.columns = {{"BYTESOUT", "out", ReportColumnKind::Bytes},
                     {"NAME", "name", ReportColumnKind::Text},
                     {"SITE", "site", ReportColumnKind::Text},
                     {"BYTESIN", "in", ReportColumnKind::Bytes}};
        // Each input row lists SITE, NAME, BYTESIN, BYTESOUT, and the push reorders it to match
        // columns, so {a.ru, Иванов, 100, 10} is stored as {10, Иванов, a.ru, 100}.
        for (const auto& r : rows)
            t.rows.push_back({r[3], r[1], r[0], r[2]});
        return t;
    }

    static QStringList texts(const std::vector<TrafficBar>& bars)
    {
        QStringList out;
        for (const TrafficBar& bar : bars)
            out << QStringLiteral("%1 %2+%3").arg(bar.label).arg(bar.bytesIn).arg(bar.bytesOut);
        return out;
    }

private slots:
    void topTrafficSumsAndRanks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("bars");
        // Per name, Иванов gets 100+50 in and 10+5 out, giving 150+15, the same as Сидоров.
        QTest::newRow("people") << "NAME" << 10
                                << QStringList{"Петров 700+70", "Иванов 150+15", "Сидоров 150+15",
                                               "Орлов 0+0"};
        // The lower-case "name" gives the same ranking, so the field is matched regardless of
        // case, and count 2 keeps only the top two bars.
        QTest::newRow("people, first two")
            << "name" << 2 << QStringList{"Петров 700+70", "Иванов 150+15"};
        // a.ru gathers three rows: 100+50+50 in and 10+5+5 out.
        QTest::newRow("sites") << "SITE" << 10
                               << QStringList{"b.ru 700+70", "a.ru 200+20", "c.ru 100+10",
                                              "d.ru 0+0"};
        // A count of 0 yields no bars at all.
        QTest::newRow("none asked") << "SITE" << 0 << QStringList();
    }
    void topTrafficSumsAndRanks()
    {
        QFETCH(QString, field);
        QFETCH(int, count);
        QFETCH(QStringList, bars);
        // Иванов and Сидоров tie: they go by name. Орлов's null bytes count as 0.
        const ReportTable rows = table({{"a.ru", "Иванов", 100.0, 10.0},
                                        {"b.ru", "Петров", 700.0, 70.0},
                                        {"c.ru", "Сидоров", 100.0, 10.0},
                                        {"a.ru", "Сидоров", 50.0, 5.0},
                                        {"a.ru", "Иванов", 50.0, 5.0},
                                        {"d.ru", "Орлов", QVariant(), QVariant()}});
        QCOMPARE(texts(topTraffic(rows, field, count)), bars);
    }

    void aMissingColumnIsAnError()
    {
        ReportTable rows = table({{"a.ru", "Иванов", 1.0, 1.0}});
        // TIMES is not a column here. After BYTESOUT is removed, grouping by SITE must still
        // throw, because the sums need both byte columns.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, topTraffic(rows, "TIMES", 10));
        rows.columns.erase(rows.columns.begin()); // BYTESOUT
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, topTraffic(rows, "SITE", 10));
    }

    void dailySeriesOfAPerson()
    {
        DailyTraffic daily;
        daily.total = {3, 0, 5};
        daily.people = {"Иванов", "Петров"};
        daily.perPerson = {{1, 0, 5}, {2, 0, 0}};
        // days() matches the length of total. The series of an empty or unknown name falls back to
        // total.
        QCOMPARE(daily.days(), 3);
        QCOMPARE(daily.series("Петров"), (std::vector<double>{2, 0, 0}));
        QCOMPARE(daily.series(""), daily.total);
        QCOMPARE(daily.series("Сидоров"), daily.total);
    }
};

QTEST_GUILESS_MAIN(TestReportCharts)
#include "tst_reportcharts.moc"
