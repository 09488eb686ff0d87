#include "controls/Panel.h"

#include <QtTest>

class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    void edgesTakeTheirWidth_data()
    {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("margin");
        QTest::newRow("raised") << int(bvRaised) << int(bvNone) << 1 << 1;
        QTest::newRow("none") << int(bvNone) << int(bvNone) << 1 << 0;
        QTest::newRow("raised and lowered") << int(bvRaised) << int(bvLowered) << 2 << 4;
    }
    void edgesTakeTheirWidth()
    {
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(int, width);
        QFETCH(int, margin);
        TPanel panel;
        panel.SetBevelOuter(TPanelBevel(outer));
        panel.SetBevelInner(TPanelBevel(inner));
        panel.SetBevelWidth(width);
        QCOMPARE(panel.contentsMargins(), QMargins(margin, margin, margin, margin));
    }

    // Raised and sunken edges look different, and so do two captions.
    void paintsEdgesAndCaption()
    {
        auto image = [](TPanelBevel bevel, const QString& caption) {
            TPanel panel(caption);
            panel.SetBevelOuter(bevel);
            panel.resize(89, 18);
            return panel.grab().toImage();
        };
        const QString ip = QStringLiteral("IP-адрес");
        QCOMPARE(image(bvRaised, ip), image(bvRaised, ip));
        QVERIFY(image(bvRaised, ip) != image(bvLowered, ip));
        QVERIFY(image(bvRaised, ip) != image(bvRaised, QStringLiteral("Владелец")));
        QVERIFY(image(bvNone, QString()) != image(bvRaised, QString()));
    }

    void sizeHintFitsTheCaption()
    {
        TPanel shortCaption(QStringLiteral("IP"));
        TPanel longCaption(QStringLiteral("Фамилия, имя сотрудника"));
        QVERIFY(longCaption.sizeHint().width() > shortCaption.sizeHint().width());
        QVERIFY(shortCaption.sizeHint().height() >= shortCaption.fontMetrics().height());
    }
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
