#include "controls/WaitCursor.h"

#include <QApplication>
#include <QtTest>
#include <stdexcept>

class TestWaitCursor : public QObject
{
    Q_OBJECT

    static bool waiting()
    {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c && c->shape() == Qt::WaitCursor;
    }

private slots:
    void showsTheHourglassWhileItLives()
    {
        QVERIFY(!QGuiApplication::overrideCursor());
        {
            WaitCursor wait;
            QVERIFY(waiting());
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void nestedGuardsRestoreInTurn()
    {
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        {
            WaitCursor outer;
            {
                WaitCursor inner;
                QVERIFY(waiting());
            }
            QVERIFY(waiting());
        }
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void anErrorRestoresTheCursorToo()
    {
        try {
            WaitCursor wait;
            throw std::runtime_error("open failed");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestWaitCursor)
#include "tst_waitcursor.moc"
