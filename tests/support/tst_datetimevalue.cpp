/*
 * Checks DateTimeValue's mapping between a day-count double and QDateTime: each data row is
 * converted both ways and to a date, then single cases cover how the fraction rounds to a
 * millisecond or a whole day, and the invalid date given for values out of range.
 */
#include "support/DateTimeValue.h"

#include <QtTest>

class TestDateTimeValue : public QObject
{
    Q_OBJECT

private slots:
    void conversions_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDateTime>("dateTime");
        // The whole part counts days from 1899-12-30 and the fraction is the time of day, so 25569
        // days reach 1970-01-01 and 0.5 is noon.
        QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("1970") << 25569.0 << QDateTime(QDate(1970, 1, 1), QTime(0, 0));
        QTest::newRow("noon") << 36340.5 << QDateTime(QDate(1999, 6, 29), QTime(12, 0));
        QTest::newRow("six in the morning")
            << 36340.25 << QDateTime(QDate(1999, 6, 29), QTime(6, 0));
        // For -1.25 the day is 1899-12-29 and the fraction 0.25 is read forward from its midnight,
        // giving 06:00 rather than 18:00 on the day before.
        QTest::newRow("before epoch keeps time positive")
            << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    }
    void conversions()
    {
        QFETCH(double, value);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(DateTimeValue::toDateTime(value), dateTime);
        QCOMPARE(DateTimeValue::fromDateTime(dateTime), value);
        QCOMPARE(DateTimeValue::toDate(value), dateTime.date());
    }

    void timeOfDayRoundsToMillisecond()
    {
        // 1 - 1/86400 is one second short of a whole day; only the time of day is checked here.
        const double oneSecondBeforeMidnight = 1.0 - 1.0 / 86400.0;
        QCOMPARE(DateTimeValue::toTime(oneSecondBeforeMidnight), QTime(23, 59, 59));
        // A fraction that rounds up to a whole day moves to the next midnight.
        QCOMPARE(DateTimeValue::toDateTime(1.0 - 1e-12),
                 QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    }

    void outOfRangeIsInvalid()
    {
        QVERIFY(!DateTimeValue::toDate(1e300).isValid());
        QVERIFY(!DateTimeValue::toDate(std::nan("")).isValid());
    }
};

QTEST_GUILESS_MAIN(TestDateTimeValue)
#include "tst_datetimevalue.moc"
