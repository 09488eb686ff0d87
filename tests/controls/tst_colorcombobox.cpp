#include "controls/ColorComboBox.h"

#include <QtTest>

class TestColorComboBox : public QObject
{
    Q_OBJECT

private slots:
    void standardColours()
    {
        TColorComboBox box;
        const TColor expected[] = {clBlack, clMaroon,  clGreen,  clOlive, clNavy, clPurple,
                                   clTeal,  clGray,    clSilver, clRed,   clLime, clYellow,
                                   clBlue,  clFuchsia, clAqua,   clWhite};
        QCOMPARE(box.count(), 16);
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(TColor(box.itemData(i).toInt()), expected[i]);
            // Each swatch shows its colour.
            const QImage swatch = box.itemIcon(i).pixmap(box.iconSize()).toImage();
            QCOMPARE(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2),
                     toQColor(expected[i]));
        }
        QCOMPARE(box.itemText(1), QStringLiteral("Maroon"));
        box.SetDisplayNames(false);
        QCOMPARE(box.itemText(1), QString());
        box.SetDisplayNames(true);
        QCOMPARE(box.itemText(1), QStringLiteral("Maroon"));
    }

    // Setting a colour chooses it; another colour becomes one more swatch.
    // OnChange runs whenever the chosen colour changes.
    void chosenColour_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("count");
        QTest::newRow("standard") << int(clNavy) << 16;
        QTest::newRow("other") << int(0x123456) << 17;
    }
    void chosenColour()
    {
        QFETCH(int, color);
        QFETCH(int, count);
        TColorComboBox box;
        int changes = 0;
        box.OnChange = [&] { ++changes; };
        box.SetColorValue(TColor(color));
        QCOMPARE(box.ColorValue(), TColor(color));
        QCOMPARE(box.count(), count);
        QCOMPARE(changes, 1);
        box.SetColorValue(TColor(color));
        QCOMPARE(box.count(), count);
        QCOMPARE(changes, 1);
        box.setCurrentIndex(box.findData(int(clRed))); // as the user chooses
        QCOMPARE(box.ColorValue(), clRed);
        QCOMPARE(changes, 2);
    }
};

QTEST_MAIN(TestColorComboBox)
#include "tst_colorcombobox.moc"
