#include "../grid/LogGridFixture.h"
#include "ModalAnswer.h"
#include "controls/ColorComboBox.h"
#include "controls/ErrorReport.h"
#include "controls/FormPlacement.h"
#include "controls/SpeedBar.h"
#include "filterdialog/FilterDialog.h"
#include "grid/GridCommandReceivers.h"
#include "gridsetup/GridSetupForm.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

// The corner button's command menu, each command chosen as a user would.
class TestGridMenu : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    QTemporaryDir m_config;

    struct Fixture
    {
        std::unique_ptr<TForm1> form;
        TAdDBGrid* grid = nullptr;
        QAction* chosen = nullptr;
        int shown = 0;
        std::unique_ptr<ScopedMenuPopup> popup; // the menu answers with `chosen`
    };

    std::unique_ptr<Fixture> shownGrid()
    {
        auto f = std::make_unique<Fixture>();
        f->form = std::make_unique<TForm1>(m_data.path());
        f->grid = f->form->AdDBGrid1;
        f->form->show();
        if (!QTest::qWaitForWindowExposed(f->form.get()))
            return nullptr;
        Fixture* raw = f.get();
        f->popup = std::make_unique<ScopedMenuPopup>([raw](QMenu*, const QPoint&) {
            ++raw->shown;
            return raw->chosen;
        });
        return f;
    }

    // Releases a mouse button over the corner with the command chosen in the menu.
    static void choose(Fixture& f, const char* caption, Qt::MouseButton button = Qt::LeftButton)
    {
        f.chosen = nullptr;
        for (QAction* a : f.grid->Menu()->actions()) {
            if (a->text() == QString::fromUtf8(caption))
                f.chosen = a;
        }
        const QPoint corner = f.grid->CellRect(0, 0).center();
        QTest::mousePress(f.grid->viewport(), button, {}, corner);
        QTest::mouseRelease(f.grid->viewport(), button, {}, corner);
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        createLogTable(m_data.path());
        installGridSetup();
        installFilterDialog();
    }

    // Every mouse button opens the menu over the corner; a veto stops both
    // the menu and the click event, which comes after the menu, before the
    // chosen command runs.
    void cornerButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("allow");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << true;
        QTest::newRow("middle") << int(Qt::MiddleButton) << true;
        QTest::newRow("left, vetoed") << int(Qt::LeftButton) << false;
        QTest::newRow("right, vetoed") << int(Qt::RightButton) << false;
    }
    void cornerButton()
    {
        QFETCH(int, button);
        QFETCH(bool, allow);
        auto f = shownGrid();
        QVERIFY(f);
        TAdDBGrid* g = f->grid;
        g->Columns()->Items(1)->Title()->SetCaption(QStringLiteral("изменён"));
        QStringList events;
        g->OnCornerBtnEnabled = [&](QObject* sender, bool& allowClick) {
            QCOMPARE(sender, static_cast<QObject*>(g));
            events << QStringLiteral("enabled");
            allowClick = allow;
        };
        g->OnCornerBtnClick = [&](QObject* sender) {
            QCOMPARE(sender, static_cast<QObject*>(g));
            events << QStringLiteral("click, title ") + g->Columns()->Items(1)->Title()->Caption();
        };
        choose(*f, "Заголовки", Qt::MouseButton(button));
        QCOMPARE(f->shown, allow ? 1 : 0);
        if (allow) {
            QCOMPARE(events, QStringList({"enabled", "click, title изменён"}));
            QCOMPARE(g->Columns()->Items(1)->Title()->Caption(), QStringLiteral("TYPE"));
        } else {
            QCOMPARE(events, QStringList({"enabled"}));
            QCOMPARE(g->Columns()->Items(1)->Title()->Caption(), QStringLiteral("изменён"));
        }

        // Without an indicator column there is no corner to release over.
        g->SetOptions(g->Options() & ~dgIndicator);
        events.clear();
        choose(*f, "Заголовки", Qt::MouseButton(button));
        QCOMPARE(f->shown, allow ? 1 : 0);
        QVERIFY(events.isEmpty());
    }

    // "Настройка" docks one toolbar; later it only shows it again.
    void setupCommand()
    {
        auto f = shownGrid();
        QVERIFY(f);
        TAdDBGrid* g = f->grid;
        QCOMPARE(g->FSetupForm, nullptr);
        choose(*f, "Настройка");
        QVERIFY(g->FSetupForm);
        TAdGridSetupForm* form = g->FSetupForm;
        QTRY_VERIFY(g->FSetupBar->isVisible());
        choose(*f, "Настройка");
        QCOMPARE(g->FSetupForm, form);
        QCOMPARE(f->form->findChildren<TSpeedBar*>().size(), 1);
        form->PHideClick();
        QVERIFY(!g->FSetupBar->isVisible());
        choose(*f, "Настройка");
        QTRY_VERIFY(g->FSetupBar->isVisible());
        QCOMPARE(g->FSetupForm, form);
    }

    // "По умолчанию", changes with the toolbar, "Восстановить": the columns,
    // titles, widths, fonts and alignment come back, background colours not.
    void defaultAndRestore()
    {
        auto f = shownGrid();
        QVERIFY(f);
        TAdDBGrid* g = f->grid;
        auto* store = new TFormPlacement(f->form.get());
        store->setActive(false);
        store->SetUseRegistry(false);
        store->SetIniFileName(m_config.filePath(QStringLiteral("menu.ini")));
        g->SetIniAdStorage(store);

        const QStringList original = describeColumns(*g);
        choose(*f, "Восстановить"); // no snapshot yet
        QCOMPARE(describeColumns(*g), original);

        choose(*f, "По умолчанию");
        QCOMPARE(describeColumns(*g), original);

        choose(*f, "Настройка");
        TAdGridSetupForm* setup = g->FSetupForm;
        QVERIFY(setup);
        g->setFocus();
        g->SetSelectedIndex(2);
        QTest::mouseClick(setup->SBBold, Qt::LeftButton);
        QTest::mouseClick(setup->SBAlignRight, Qt::LeftButton);
        setup->BoxSize->setCurrentIndex(setup->BoxSize->findText(QStringLiteral("14")));
        setup->BoxFontColor->SetColorValue(clRed);
        QTest::keyClick(g, Qt::Key_Right, Qt::ControlModifier);
        whileModal([&] { QTest::keyClick(g, Qt::Key_T, Qt::ControlModifier); },
                   [](QWidget* window) {
                       auto* input = qobject_cast<QInputDialog*>(window);
                       input->setTextValue(QStringLiteral("Адрес"));
                       input->accept();
                   });
        g->Columns()->Items(2)->SetColor(clYellow);
        g->Columns()->Delete(5);
        QVERIFY(describeColumns(*g) != original);

        choose(*f, "Восстановить");
        QCOMPARE(describeColumns(*g), original);
        QVERIFY(!g->Columns()->Items(2)->ColorAssigned());
    }

    // "Заголовки" undoes title changes; a column without a field keeps its title.
    void titlesCommand()
    {
        auto f = shownGrid();
        QVERIFY(f);
        TAdDBGrid* g = f->grid;
        choose(*f, "Настройка");
        g->SetSelectedIndex(8);
        whileModal([&] { QTest::mouseClick(g->FSetupForm->SBtnHeader, Qt::LeftButton); },
                   [](QWidget* window) {
                       auto* input = qobject_cast<QInputDialog*>(window);
                       input->setTextValue(QStringLiteral("Адрес"));
                       input->accept();
                   });
        QCOMPARE(g->Columns()->Items(8)->Title()->Caption(), QStringLiteral("Адрес"));
        f->form->Query1->FieldByName(QStringLiteral("IP_NUMBER"))
            ->SetDisplayLabel(QStringLiteral("IP-адрес"));
        TColumn* loose = g->Columns()->Add();
        loose->SetFieldName(QStringLiteral("NOPE"));
        loose->Title()->SetCaption(QStringLiteral("Без поля"));
        choose(*f, "Заголовки");
        QCOMPARE(g->Columns()->Items(8)->Title()->Caption(), QStringLiteral("DESC"));
        QCOMPARE(g->Columns()->Items(2)->Title()->Caption(), QStringLiteral("IP-адрес"));
        QCOMPARE(loose->Title()->Caption(), QStringLiteral("Без поля"));
    }

    // "Фильтр" opens the filter dialog on the grid's dataset.
    void filterCommand()
    {
        auto f = shownGrid();
        QVERIFY(f);
        TDataSet* seen = nullptr;
        QString title;
        whileModal([&] { choose(*f, "Фильтр"); },
                   [&](QWidget* window) {
                       if (auto* dialog = qobject_cast<TFormFltr*>(window)) {
                           seen = dialog->FDataSet;
                           title = dialog->windowTitle();
                           dialog->reject();
                       }
                   });
        QCOMPARE(seen, static_cast<TDataSet*>(f->form->Query1));
        QCOMPARE(title, QStringLiteral("Установка фильтра"));

        // A grid without a dataset has nothing to filter.
        f->grid->SetDataSource(nullptr);
        bool opened = false;
        whileModal([&] { choose(*f, "Фильтр"); }, [&](QWidget*) { opened = true; });
        QVERIFY(!opened);
    }
};

QTEST_MAIN(TestGridMenu)
#include "tst_gridmenu.moc"
