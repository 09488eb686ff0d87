#include "controls/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

// Qt's own texts, such as the buttons of standard dialogs, read in Russian
// like the rest of the program, whatever the system's language.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("LANG", "C.UTF-8");
        QVERIFY(loadQtTranslations(*qApp));
    }

    void standardButtonsReadRussian_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Отмена");
        QTest::newRow("Close") << int(QDialogButtonBox::Close) << QStringLiteral("Закрыть");
        QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Да");
        QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("Нет");
    }
    void standardButtonsReadRussian()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto which = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox box(which);
        QCOMPARE(box.button(which)->text().remove(QLatin1Char('&')), text);
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
