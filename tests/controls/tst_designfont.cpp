#include "controls/DesignFont.h"
#include "controls/Graphics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

// Where "MS Sans Serif" is missing, the forms' fonts come out in a face of
// its proportions, without the program doing anything at its start: the
// first design font made puts the stand-in in place.
class TestDesignFont : public QObject
{
    Q_OBJECT

private slots:
    void designFontsUseAFaceOfTheOriginalsProportions_data()
    {
        QTest::addColumn<bool>("componentFont");
        QTest::newRow("a component's font") << true;
        QTest::newRow("a form's font") << false;
    }
    void designFontsUseAFaceOfTheOriginalsProportions()
    {
        QFETCH(bool, componentFont);
        if (QFontDatabase::families().contains(designFontFamily()))
            QSKIP("the design font itself is installed");
        if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            QSKIP("Liberation Sans is not installed");
        const QFont font = componentFont ? TFont().font() : designFont();
        QCOMPARE(font.family(), designFontFamily());
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    }
};

QTEST_MAIN(TestDesignFont)
#include "tst_designfont.moc"
