/*
 * Checks ProgressMeter through two injected callbacks: one collects every chunk of bytes it
 * writes, and one returns a millisecond clock held in a test variable, so timing moves only when a
 * test advances that variable. The tests cover a switched-off meter, throttling to one write per
 * interval, the exact layout of a line, and finish() after no update.
 */
#include "ProgressMeter.h"

#include <QtTest>

// The progress line: written only when on, at most once per interval, the
// last step always, and ended by a line break.
class TestProgressMeter : public QObject
{
    Q_OBJECT

private slots:
    void offWritesNothing()
    {
        QByteArrayList written;
        qint64 now = 0;
        {
            // The meter lives in its own scope so that its destructor also runs before the check:
            // a switched-off meter writes nothing even when it is destroyed.
            ProgressMeter meter(
                false, [&](const QByteArray& text) { written << text; }, [&] { return now; });
            for (int i = 0; i <= 100; ++i) {
                now += 1000;
                meter.update(QStringLiteral("Обработка"), i, 100);
            }
        }
        QVERIFY(written.isEmpty());
    }

    void writesAtMostOncePerInterval()
    {
        QByteArrayList written;
        qint64 now = 0;
        // The last argument, 100, is the interval; the clock starts at 0 and each update advances
        // it by one, so about 9999 ms pass in steps of 1 ms.
        ProgressMeter meter(
            true, [&](const QByteArray& text) { written << text; }, [&] { return now; }, 100);
        // 10000 updates one millisecond apart: 10 seconds of work.
        for (int i = 1; i < 10000; ++i) {
            meter.update(QStringLiteral("Обработка"), i, 10000);
            ++now;
        }
        // Roughly 9999 / 100 ≈ 100 writes are expected; the band from 99 to 101 leaves room for
        // where the interval boundaries fall.
        QVERIFY2(written.size() <= 101 && written.size() >= 99,
                 qPrintable(QString::number(written.size())));
        // Only one millisecond after the previous update, but the final step (done == total) is
        // written anyway, with a full bar of 30 '#'.
        meter.update(QStringLiteral("Обработка"), 10000, 10000);
        QVERIFY(written.last().contains("10000 из 10000"));
        QVERIFY(written.last().contains("[##############################]"));
        meter.finish();
        QCOMPARE(written.last(), QByteArray("\n"));
    }

    void lineShowsDoneOfTotalWithBar()
    {
        QByteArrayList written;
        ProgressMeter meter(
            true, [&](const QByteArray& text) { written << text; }, [] { return qint64(0); });
        meter.update(QStringLiteral("Обработка"), 250, 1000);
        QCOMPARE(written.size(), 1);
        // With a 30-cell bar, 250 of 1000 fills 30 × 250 / 1000 = 7.5 cells, shown as 7 '#' and 23
        // '.'; the line begins with "\r" to overwrite the line in place and ends with ESC [K,
        // which clears any leftover characters from a longer previous line.
        QCOMPARE(QString::fromUtf8(written[0]),
                 QStringLiteral("\rОбработка [#######.......................] 250 из 1000\x1b[K"));
    }

    void finishEndsTheLineOnlyWhenOneWasWritten()
    {
        QByteArrayList written;
        {
            ProgressMeter meter(
                true, [&](const QByteArray& text) { written << text; }, [] { return qint64(0); });
            // Without any update there is no open line, so neither finish() nor the destructor
            // writes the "\n".
            meter.finish();
        }
        QVERIFY(written.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestProgressMeter)
#include "tst_progressmeter.moc"
