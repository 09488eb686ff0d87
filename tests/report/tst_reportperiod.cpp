/*
 * Checks how report periods are derived. decadePeriod splits a month into days 1–10, 11–20 and 21
 * to the month's end, clamping an out-of-range decade number to the nearest one. monthPeriod runs
 * from the first day to the last day of the month under the Gregorian leap rules. periodText
 * prints both ends as dd.MM.yyyy joined by " - ".
 */
#include "report/ReportPeriod.h"
#include "support/TestEnvironment.h"

#include <QtTest>

class TestReportPeriod : public QObject
{
    Q_OBJECT

private slots:
    void decades_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("decade");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("first") << 2024 << 6 << 1 << QDate(2024, 6, 1) << QDate(2024, 6, 10);
        QTest::newRow("second") << 2024 << 6 << 2 << QDate(2024, 6, 11) << QDate(2024, 6, 20);
        // The third decade ends on the month's last day, whether that is the 30th or the 31st.
        QTest::newRow("third of 30") << 2024 << 6 << 3 << QDate(2024, 6, 21) << QDate(2024, 6, 30);
        QTest::newRow("third of 31") << 2024 << 7 << 3 << QDate(2024, 7, 21) << QDate(2024, 7, 31);
        // In February the third decade ends on the 29th in a leap year and on the 28th otherwise.
        QTest::newRow("leap february")
            << 2024 << 2 << 3 << QDate(2024, 2, 21) << QDate(2024, 2, 29);
        QTest::newRow("february") << 2023 << 2 << 3 << QDate(2023, 2, 21) << QDate(2023, 2, 28);
        // Decade 0 gives the first decade and decade 9 gives the third, so numbers outside 1–3 are
        // clamped, not rejected.
        QTest::newRow("below the range")
            << 2023 << 5 << 0 << QDate(2023, 5, 1) << QDate(2023, 5, 10);
        QTest::newRow("above the range")
            << 2023 << 5 << 9 << QDate(2023, 5, 21) << QDate(2023, 5, 31);
    }
    void decades()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, decade);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QCOMPARE(decadePeriod(year, month, decade), (ReportPeriod{from, to}));
    }

    void months_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("to");
        QTest::newRow("january") << 2024 << 1 << QDate(2024, 1, 31);
        // 2000 is divisible by 400 and so is a leap year. 1900 is divisible by 100 but not by 400,
        // so its February has 28 days.
        QTest::newRow("leap february") << 2000 << 2 << QDate(2000, 2, 29);
        QTest::newRow("february 1900") << 1900 << 2 << QDate(1900, 2, 28);
        QTest::newRow("november") << 1999 << 11 << QDate(1999, 11, 30);
    }
    void months()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QDate, to);
        QCOMPARE(monthPeriod(year, month), (ReportPeriod{QDate(year, month, 1), to}));
    }

    void text()
    {
        TestEnvironment environment;
        QCOMPARE(periodText({QDate(2024, 2, 1), QDate(2024, 2, 29)}),
                 QStringLiteral("01.02.2024 - 29.02.2024"));
    }
};

QTEST_GUILESS_MAIN(TestReportPeriod)
#include "tst_reportperiod.moc"
