#include "app/LogDerivation.h"

#include <QtTest>

using namespace LogDerivation;

class TestLogDerivation : public QObject
{
    Q_OBJECT

private slots:
    void localTime_data()
    {
        QTest::addColumn<QVariant>("startTime");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // Seconds are UTC and local time runs 14400 seconds ahead, so 0 shows as 04:00, and 86400
        // - 14400 falls exactly on local midnight of January 2.
        QTest::newRow("zero") << QVariant(0.0) << QDate(1970, 1, 1) << QTime(4, 0);
        QTest::newRow("null counts as zero") << QVariant() << QDate(1970, 1, 1) << QTime(4, 0);
        QTest::newRow("local midnight")
            << QVariant(86400.0 - 14400) << QDate(1970, 1, 2) << QTime(0, 0);
        QTest::newRow("second before local midnight")
            << QVariant(86400.0 - 14400 - 1) << QDate(1970, 1, 1) << QTime(23, 59, 59);
        QTest::newRow("N days less 4 hours")
            << QVariant(20000.0 * 86400 - 14400) << QDate(1970, 1, 1).addDays(20000) << QTime(0, 0);
        // Halves round to the even second: 0.5 gives 0 and 1.5 gives 2, hence 04:00:02.
        QTest::newRow("half rounds to even, down")
            << QVariant(0.5) << QDate(1970, 1, 1) << QTime(4, 0, 0);
        QTest::newRow("half rounds to even, up")
            << QVariant(1.5) << QDate(1970, 1, 1) << QTime(4, 0, 2);
        QTest::newRow("a real one")
            << QVariant(1790000000.0) << QDate(2026, 9, 21) << QTime(18, 13, 20);
        // Local midnight of 1970-01-01 is -14400, so -14401 is the last second of the day before.
        QTest::newRow("before 1970 local time")
            << QVariant(-14401.0) << QDate(1969, 12, 31) << QTime(23, 59, 59);
    }
    void localTime()
    {
        QFETCH(QVariant, startTime);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        const LocalTime t = LogDerivation::localTime(startTime);
        QCOMPARE(t.date, date);
        QCOMPARE(t.time, time);
    }

    void serverAddress_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("site");
        QTest::newRow("4: word 4") << 4 << "a b c d e"
                                   << "Map://d";
        QTest::newRow("4: three words") << 4 << "a b c"
                                        << "Map://";
        QTest::newRow("4: empty") << 4 << ""
                                  << "Map://";
        // Runs of spaces count as one separator and leading spaces are skipped, so the third word
        // is "three".
        QTest::newRow("14: word 3 past blanks") << 14 << "  one two  three four"
                                                << "Socks://three";
        // Only spaces split words, so "one\ttwo" is a single word and the third word becomes
        // "four".
        QTest::newRow("14: tab is no separator") << 14 << "one\ttwo three four"
                                                 << "Socks://four";
        QTest::newRow("5: before third slash") << 5 << "x://y/z"
                                               << "x://y";
        QTest::newRow("5: url") << 5 << "http://www.ru/a/b.html"
                                << "http://www.ru";
        QTest::newRow("5: no slash") << 5 << "abc"
                                     << "";
        QTest::newRow("5: exactly two slashes") << 5 << "http://host"
                                                << "";
        // The third slash is at index 2, leaving the two slashes before it.
        QTest::newRow("5: third slash first") << 5 << "///abc"
                                              << "//";
        QTest::newRow("other type") << 9 << "a b c d"
                                    << "";
        QTest::newRow("cut to 40") << 5 << "http://" + QString(50, 'a') + "/x"
                                   << "http://" + QString(33, 'a');
        QTest::newRow("4: cut to 40")
            << 4 << "a b c " + QString(60, 'h') << "Map://" + QString(34, 'h');
    }
    void serverAddress()
    {
        QFETCH(int, type);
        QFETCH(QString, desc);
        QFETCH(QString, site);
        QCOMPARE(LogDerivation::serverAddress(type, desc), site);
    }
};

QTEST_GUILESS_MAIN(TestLogDerivation)
#include "tst_logderivation.moc"
