#include "controls/FontComboBox.h"

#include <QFontDatabase>
#include <QtTest>

class TestFontComboBox : public QObject
{
    Q_OBJECT

private slots:
    void listsInstalledFonts()
    {
        TFontComboBox box;
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        QCOMPARE(items, QFontDatabase::families());
        QVERIFY(!items.isEmpty());
    }

    // An installed name is chosen (its letter case as installed); another
    // name is kept and shown with no entry chosen. OnChange runs on each change.
    void fontName()
    {
        TFontComboBox box;
        int changes = 0;
        box.OnChange = [&] { ++changes; };
        const QString installed = box.itemText(box.count() - 1);
        box.SetFontName(installed.toUpper());
        QCOMPARE(box.FontName(), installed);
        QCOMPARE(box.currentIndex(), box.count() - 1);
        QCOMPARE(changes, 1);
        box.SetFontName(installed);
        QCOMPARE(changes, 1);

        box.SetFontName(QStringLiteral("No Such Font 123"));
        QCOMPARE(box.FontName(), QStringLiteral("No Such Font 123"));
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.placeholderText(), QStringLiteral("No Such Font 123"));
        QCOMPARE(changes, 2);

        box.setCurrentIndex(0); // as the user chooses
        QCOMPARE(box.FontName(), box.itemText(0));
        QCOMPARE(changes, 3);
    }
};

QTEST_MAIN(TestFontComboBox)
#include "tst_fontcombobox.moc"
