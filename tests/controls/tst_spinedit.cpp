#include "controls/SpinEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <limits>

class TestSpinEdit : public QObject
{
    Q_OBJECT

    static void typeText(TSpinEdit& spin, const QString& text)
    {
        spin.findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(&spin, Qt::Key_Backspace);
        QTest::keyClicks(&spin, text);
    }

private slots:
    void limits_data()
    {
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("value");
        const int big = std::numeric_limits<int>::max();
        const int small = std::numeric_limits<int>::min();
        QTest::newRow("no limit: large") << 0 << 0 << big << big;
        QTest::newRow("no limit: negative") << 0 << 0 << small << small;
        QTest::newRow("range: inside") << 1 << 3 << 2 << 2;
        QTest::newRow("range: above") << 1 << 3 << 7 << 3;
        QTest::newRow("range: below") << 1 << 3 << -2 << 1;
        QTest::newRow("year range") << 1999 << 3000 << 1999 << 1999;
        QTest::newRow("only a maximum") << 0 << 10 << -4 << 0;
    }
    void limits()
    {
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(int, set);
        QFETCH(int, value);
        TSpinEdit spin;
        spin.SetMinValue(minValue);
        spin.SetMaxValue(maxValue);
        spin.SetValue(set);
        QCOMPARE(spin.Value(), value);
        QCOMPARE(spin.findChild<QLineEdit*>()->text(), QString::number(value));
    }

    // The value is the shown text read as a decimal integer, 0 when it is none.
    void valueIsTheShownText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << "1000"
                                << "1000" << 1000;
        QTest::newRow("negative") << "-12"
                                  << "-12" << -12;
        QTest::newRow("lone sign") << "-"
                                   << "-" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
        QTest::newRow("letters are refused") << "1a2"
                                             << "12" << 12;
    }
    void valueIsTheShownText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, value);
        TSpinEdit spin;
        spin.SetValue(300);
        spin.show();
        typeText(spin, typed);
        QCOMPARE(spin.findChild<QLineEdit*>()->text(), shown);
        QCOMPARE(spin.Value(), value);
    }

    void setValueReplacesAnUnfinishedText()
    {
        TSpinEdit spin;
        spin.show();
        spin.SetValue(0);
        typeText(spin, QStringLiteral("-"));
        spin.SetValue(0);
        QCOMPARE(spin.findChild<QLineEdit*>()->text(), QStringLiteral("0"));
    }

    void arrowsStepByTheIncrement()
    {
        TSpinEdit spin;
        spin.SetMinValue(1);
        spin.SetMaxValue(3);
        spin.SetValue(1);
        spin.SetIncrement(1);
        spin.show();
        QTest::keyClick(&spin, Qt::Key_Up);
        QCOMPARE(spin.Value(), 2);
        QTest::keyClick(&spin, Qt::Key_Up);
        QTest::keyClick(&spin, Qt::Key_Up);
        QCOMPARE(spin.Value(), 3);

        TSpinEdit free;
        free.SetIncrement(5);
        free.SetValue(10);
        free.show();
        QTest::keyClick(&free, Qt::Key_Down);
        QCOMPARE(free.Value(), 5);
    }

    void changedBySetterAndByTyping()
    {
        TSpinEdit spin;
        spin.show();
        QSignalSpy spy(&spin, &TSpinEdit::changed);
        spin.SetValue(1000);
        QCOMPARE(spy.count(), 1);
        spin.SetValue(1000);
        QCOMPARE(spy.count(), 1);
        typeText(spin, QStringLiteral("5"));
        QVERIFY(spy.count() >= 2);
        QCOMPARE(spin.Value(), 5);
    }
};

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
