#include "controls/FormPlacement.h"
#include "controls/SpeedBar.h"
#include "controls/SpeedBarSetup.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

// The toolbar panel and its flat buttons.
class TestSpeedBar : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

    static TSpeedItem* button(TSpeedBar& bar, const char* name, int group, bool allowAllUp,
                              int left)
    {
        auto* item = new TSpeedItem;
        item->setObjectName(QString::fromLatin1(name));
        item->SetGroupIndex(group);
        item->SetAllowAllUp(allowAllUp);
        QPixmap glyph(16, 16);
        glyph.fill(Qt::blue);
        item->SetGlyph(glyph);
        bar.AddItem(0, item, left, 8);
        return item;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    // Buttons of a group stay down and release each other; AllowAllUp lets
    // a press release the one that is down; OnClick sees the new state.
    void groups_data()
    {
        QTest::addColumn<bool>("allowAllUp");
        QTest::newRow("may all be up") << true;
        QTest::newRow("one always down") << false;
    }
    void groups()
    {
        QFETCH(bool, allowAllUp);
        TSpeedBar bar;
        bar.AddSection(QStringLiteral("S"));
        TSpeedItem* a = button(bar, "A", 4, allowAllUp, 3);
        TSpeedItem* b = button(bar, "B", 4, allowAllUp, 26);
        TSpeedItem* other = button(bar, "C", 5, allowAllUp, 49);
        TSpeedItem* plain = button(bar, "D", 0, allowAllUp, 72);
        QStringList clicks;
        for (TSpeedItem* i : {a, b, other, plain})
            i->OnClick = [&clicks, i] {
                clicks << i->objectName() + (i->Down() ? QStringLiteral("+") : QStringLiteral("-"));
            };
        other->SetDown(true);
        QTest::mouseClick(a, Qt::LeftButton);
        QVERIFY(a->Down() && !b->Down() && other->Down());
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(!a->Down() && b->Down() && other->Down());
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(b->Down(), !allowAllUp);
        QTest::mouseClick(plain, Qt::LeftButton);
        QVERIFY(!plain->Down());
        plain->SetDown(true); // a button without a group never stays down
        QVERIFY(!plain->Down());
        QCOMPARE(clicks, QStringList({"A+", "B+", allowAllUp ? "B-" : "B+", "D-"}));
        // SetDown changes the look without a click.
        a->SetDown(true);
        QCOMPARE(clicks.size(), 4);
        QVERIFY(a->Down() && !b->Down());
    }

    void hintAndSize()
    {
        TSpeedBar bar;
        bar.AddSection(QStringLiteral("S"));
        TSpeedItem* a = button(bar, "A", 0, false, 3);
        a->SetHint(QStringLiteral("Полужирный|длинная подсказка"));
        QCOMPARE(a->toolTip(), QStringLiteral("Полужирный"));
        QCOMPARE(a->Hint(), QStringLiteral("Полужирный|длинная подсказка"));
        a->SetHint(QStringLiteral("По левому краю"));
        QCOMPARE(a->toolTip(), QStringLiteral("По левому краю"));
        QCOMPARE(a->size(), QSize(23, 22));
        QCOMPARE(a->pos(), QPoint(3, 8));
        QCOMPARE(bar.BtnOffsetHorz(), 3);
        QCOMPARE(bar.BtnOffsetVert(), 8);
    }

    // Down looks sunken; the panel has etched lines along top and bottom.
    void painting()
    {
        TSpeedBar bar;
        bar.resize(200, 61);
        bar.AddSection(QStringLiteral("S"));
        TSpeedItem* a = button(bar, "A", 1, true, 3);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage up = a->grab().toImage();
        a->SetDown(true);
        const QImage down = a->grab().toImage();
        QVERIFY(up != down);
        QVERIFY(down.pixelColor(10, 0).lightness() < up.pixelColor(10, 0).lightness());
        // The glyph moves one pixel when down.
        QCOMPARE(up.pixelColor(4, 3), down.pixelColor(5, 4));

        const QImage panel = bar.grab().toImage();
        QVERIFY(panel.pixelColor(100, 0).lightness() < panel.pixelColor(100, 1).lightness());
        QVERIFY(panel.pixelColor(100, 59).lightness() < panel.pixelColor(100, 60).lightness());
        bar.SetBoundLines(false);
        const QImage plainPanel = bar.grab().toImage();
        QVERIFY(plainPanel.pixelColor(100, 1) != panel.pixelColor(100, 1));
    }

    // In a box layout the panel goes directly above the control.
    void dockAboveInALayout()
    {
        QWidget container;
        auto* layout = new QVBoxLayout(&container);
        auto* header = new QLabel(QStringLiteral("header"));
        auto* control = new QLabel(QStringLiteral("control"));
        layout->addWidget(header);
        layout->addWidget(control, 1);
        container.resize(300, 300);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        auto* bar = new TSpeedBar;
        bar->setFixedHeight(61);
        bar->DockAbove(control);
        QCOMPARE(bar->parentWidget(), &container);
        QCOMPARE(layout->indexOf(bar), 1);
        QTRY_VERIFY(bar->geometry().bottom() < control->geometry().top());
        QVERIFY(bar->geometry().top() > header->geometry().bottom());
    }

    void popupMenu()
    {
        TSpeedBar bar;
        bar.resize(200, 61);
        QMenu menu;
        menu.addAction(QStringLiteral("Убрать"));
        bar.SetPopupMenu(&menu);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                bar.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&bar, &event);
        QTRY_VERIFY(menu.isVisible());
        menu.hide();
    }

    // The arrangement of the buttons goes to the store and comes back.
    void arrangementInTheStore()
    {
        const QString path = m_config.filePath(QStringLiteral("bar.ini"));
        QWidget form;
        auto* store = new TFormPlacement(&form);
        store->setActive(false);
        store->SetUseRegistry(false);
        store->SetIniFileName(path);
        store->SetIniSection(QStringLiteral("Root"));
        auto* bar = new TSpeedBar(&form);
        bar->setObjectName(QStringLiteral("GridSpeedBar"));
        bar->AddSection(QStringLiteral("S"));
        TSpeedItem* a = button(*bar, "SBBold", 1, true, 3);
        TSpeedItem* b = button(*bar, "SBItalic", 2, true, 26);
        bar->SetIniStorage(store);
        QCOMPARE(bar->StorageSection(), QStringLiteral("Root\\QWidgetGridSpeedBar"));
        b->hide();
        a->move(100, 30);
        store->save();
        QCOMPARE(SettingsFile(false, path).readString(bar->StorageSection(), "SBItalic", {}),
                 QStringLiteral("0,26,8"));

        a->move(3, 8);
        b->show();
        store->restore();
        QCOMPARE(a->pos(), QPoint(100, 30));
        QVERIFY(b->isHidden());
        bar->SetIniStorage(nullptr);
        QCOMPARE(bar->IniStorage(), nullptr);
    }

    // The customisation window lists the sections and their buttons; an
    // unticked button leaves the panel.
    void customizeWindow()
    {
        TSpeedBar bar;
        bar.AddSection(QStringLiteral("Настройки"));
        bar.AddSection(QStringLiteral("Другое"));
        TSpeedItem* a = button(bar, "A", 0, false, 3);
        a->SetCaption(QStringLiteral("Полужирный"));
        auto* b = new TSpeedItem;
        b->SetCaption(QStringLiteral("Вторая"));
        bar.AddItem(1, b, 26, 8);
        bar.show();
        bar.Customize();
        QWidget* window = bar.CustomizeWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!window->isModal());
        auto* sections = window->findChild<QListWidget*>("SectionList");
        auto* buttons = window->findChild<QListWidget*>("ButtonList");
        QCOMPARE(sections->count(), 2);
        QCOMPARE(buttons->count(), 1);
        QCOMPARE(buttons->item(0)->text(), QStringLiteral("Полужирный"));
        buttons->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(a->isHidden());
        sections->setCurrentRow(1);
        QCOMPARE(buttons->item(0)->text(), QStringLiteral("Вторая"));
        QCOMPARE(buttons->item(0)->checkState(), Qt::Checked);
        bar.Customize(); // one window
        QCOMPARE(bar.findChildren<TSpeedBarSetupWindow*>().size(), 1);
    }

    // The customisation window opens centred over the window that holds
    // the toolbar, wherever that window is.
    void customizeWindowOpensCentredOverItsOwner_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::newRow("near the screen's corner") << QRect(20, 30, 500, 400);
        QTest::newRow("away from it") << QRect(300, 200, 700, 500);
    }
    void customizeWindowOpensCentredOverItsOwner()
    {
        QFETCH(QRect, owner);
        QWidget window;
        window.setGeometry(owner);
        auto* bar = new TSpeedBar(&window);
        bar->AddSection(QStringLiteral("Настройки"));
        button(*bar, "A", 0, false, 3);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->Customize();
        QWidget* customize = bar->CustomizeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(customize));
        // Up to the frames' margins, which the window learns when shown.
        const QPoint offset = customize->frameGeometry().center() - window.frameGeometry().center();
        QVERIFY2(
            offset.manhattanLength() <= 4,
            qPrintable(QStringLiteral("%1,%2 off the centre").arg(offset.x()).arg(offset.y())));
    }
};

QTEST_MAIN(TestSpeedBar)
#include "tst_speedbar.moc"
