#include "controls/LongWork.h"
#include "data/DatabaseError.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <chrono>
#include <thread>

// Long work in a window: its progress in the status bar, "Прервать" and
// Esc, the input held back meanwhile, and the events that keep going.
class TestLongWork : public QObject
{
    Q_OBJECT

    // A window with a button that work must keep from being pressed, and
    // the work's indicator.
    struct Window
    {
        QWidget widget;
        QPushButton* other = nullptr;
        LongWork* work = nullptr;
        int otherClicks = 0;

        Window()
        {
            auto* layout = new QVBoxLayout(&widget);
            other = new QPushButton(QStringLiteral("Другое"), &widget);
            work = new LongWork(&widget);
            layout->addWidget(other);
            layout->addWidget(work);
            QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
            widget.show();
            QVERIFY(QTest::qWaitForWindowExposed(&widget));
        }
    };

    // Work on a thread that has done half of its 1000 records and waits
    // for a stop request (20 s at most), then stops as a statement does.
    static void halfDoneUntilStopped(WorkProgress& progress)
    {
        progress.setTotal(1000);
        progress.advance(500);
        QElapsedTimer waited;
        waited.start();
        while (!progress.stopRequested() && waited.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (progress.stopRequested())
            throw EAbort();
    }

private slots:
    // While work runs on its thread, the window's events go on (a timer
    // ticks), the indicator shows what runs and how far it got, a click
    // elsewhere is held back, and the button or Esc stops the work, which
    // ends with EAbort; then the indicator goes.
    void threadWorkShowsProgressAndStops_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Прервать") << false;
        QTest::newRow("Esc") << true;
    }
    void threadWorkShowsProgressAndStops()
    {
        QFETCH(bool, byEscape);
        Window w;
        w.work->setShowDelay(0);
        QVERIFY(w.work->isHidden());
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        QString shownLabel, shownBar;
        // Acts once the indicator shows the half done.
        QTimer act;
        connect(&act, &QTimer::timeout, [&] {
            if (w.work->isHidden() || w.work->bar()->value() != 500)
                return;
            act.stop();
            shownLabel = w.work->label()->text();
            shownBar = w.work->bar()->text();
            QTest::mouseClick(w.other, Qt::LeftButton);
            if (byEscape)
                QTest::keyClick(w.other, Qt::Key_Escape);
            else
                QTest::mouseClick(w.work->stopButton(), Qt::LeftButton);
        });
        act.start(10);
        QVERIFY_THROWS_EXCEPTION(EAbort,
                                 w.work->run(QStringLiteral("Отчёт:"), halfDoneUntilStopped));
        QCOMPARE(shownLabel, QStringLiteral("Отчёт:"));
        QCOMPARE(shownBar, QStringLiteral("500 из 1000"));
        QCOMPARE(w.otherClicks, 0);
        QVERIFY(ticks > 0);
        QVERIFY(!w.work->running());
        QVERIFY(w.work->isHidden());
        // Input goes through again once the work has ended.
        QTest::mouseClick(w.other, Qt::LeftButton);
        QCOMPARE(w.otherClicks, 1);
    }

    // Work that ends by itself gives its result; one that fails rethrows
    // its error on the window's thread. Quick work never shows.
    void threadWorkEndsOrFails()
    {
        Window w;
        int shown = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] { shown += w.work->isVisible() ? 1 : 0; });
        watch.start(1);
        int result = 0;
        w.work->run(QStringLiteral("Отчёт:"), [&](WorkProgress&) { result = 42; });
        QCOMPARE(result, 42);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 w.work->run(QStringLiteral("Отчёт:"), [](WorkProgress&) {
                                     throw EDatabaseError(QStringLiteral("Таблица не найдена"));
                                 }));
        QCOMPARE(shown, 0);
        QVERIFY(!w.work->running());
    }

    // Work on the window's thread lets the events through between its
    // steps, and a stop request (Esc) ends it at the next step.
    void stepsLetEventsThroughAndStop()
    {
        Window w;
        w.work->setShowDelay(0);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(1);
        QTimer::singleShot(0, w.other, [&] { QTest::keyClick(w.other, Qt::Key_Escape); });
        const int total = 1000000;
        int done = 0;
        bool stopped = false;
        try {
            LongWork::Steps steps(*w.work, QStringLiteral("Обработка журнала:"));
            for (; done < total; ++done) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                steps.step(done + 1, total);
            }
        } catch (const EAbort&) {
            stopped = true;
        }
        QVERIFY(stopped);
        QVERIFY(done < total);
        QVERIFY(ticks > 0);
        QVERIFY(!w.work->running());
        QVERIFY(w.work->isHidden());
    }
};

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
