#include "DeletionOrders.h"
#include "KeyInput.h"
#include "ReportedErrors.h"
#include "StaffTablesFixture.h"
#include "controls/DBCtrlGrid.h"
#include "controls/DBEdit.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBNavigator.h"
#include "controls/ErrorReport.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

// The IP map of the program's settings tab: a control grid of 8 rows, each
// with an address edit and an owner box, and a staff edit beside it.
class MapWindow : public QWidget
{
public:
    explicit MapWindow(StaffTables& tables)
    {
        auto* layout = new QHBoxLayout(this);
        staffName = new TDBEdit(this);
        staffName->SetDataSource(tables.usersSource);
        staffName->SetDataField(QStringLiteral("Name"));
        grid = new TDBCtrlGrid(this);
        grid->SetRowCount(8);
        grid->SetPanelWidth(321);
        grid->SetPanelHeight(18);
        grid->SetDataSource(tables.ipSource);
        ip = new TDBEdit(grid->panel());
        ip->SetDataSource(tables.ipSource);
        ip->SetDataField(QStringLiteral("IP"));
        ip->setGeometry(0, 0, 89, 18);
        owner = new TDBLookupComboBox(grid->panel());
        owner->SetDataSource(tables.ipSource);
        owner->SetDataField(QStringLiteral("UserName"));
        owner->setGeometry(88, 0, 233, 18);
        layout->addWidget(staffName);
        layout->addWidget(grid);
    }
    TDBEdit* staffName;
    TDBCtrlGrid* grid;
    TDBEdit* ip;
    TDBLookupComboBox* owner;
};

class TestDBCtrlGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<StaffTables> m_tables;
    std::unique_ptr<ReportedErrors> m_reports;

    static QList<IpEntry> entries(int count)
    {
        QList<IpEntry> out;
        for (int i = 0; i < count; ++i)
            out.append({QStringLiteral("10.0.0.%1").arg(i + 1), (i % 3) + 1});
        return out;
    }
    void makeTables(const QList<IpEntry>& map)
    {
        m_tables = std::make_unique<StaffTables>(QStringList{QStringLiteral("Иванов"),
                                                             QStringLiteral("Петров"),
                                                             QStringLiteral("Сидоров")},
                                                 map);
    }
    static void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    QString currentIp() const
    {
        return m_tables->ip->FieldByName(QStringLiteral("IP"))->AsString();
    }
    static QImage rowImage(TDBCtrlGrid* grid, int row)
    {
        return grid->grab(grid->rowRect(row)).toImage();
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void init() { m_reports = std::make_unique<ReportedErrors>(); }
    void cleanup()
    {
        m_reports.reset();
        m_tables.reset();
    }

    void layoutOfRows()
    {
        makeTables(entries(5));
        MapWindow w(*m_tables);
        TDBCtrlGrid* grid = w.grid;
        QCOMPARE(grid->sizeHint().height(), 8 * 18 + 2 * grid->frameWidth());
        QCOMPARE(grid->rowRect(2).size(), QSize(321, 18));
        QCOMPARE(grid->rowRect(3).top() - grid->rowRect(2).top(), 18);
        QCOMPARE(grid->positionAt(grid->rowRect(4).center()), 4);
        QCOMPARE(grid->positionAt(grid->rowRect(5).center()), -1); // no record there
        QCOMPARE(grid->panel()->geometry(), grid->rowRect(0));
    }

    void rowsScrollWithTheDataSet_data()
    {
        QTest::addColumn<QList<int>>("recNos"); // moves, in order
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("panelRow");
        QTest::newRow("first") << QList<int>{1} << 0 << 0;
        QTest::newRow("within the first page") << QList<int>{8} << 0 << 7;
        QTest::newRow("one below the page") << QList<int>{9} << 1 << 7;
        QTest::newRow("last") << QList<int>{20} << 12 << 7;
        QTest::newRow("back up inside the page") << QList<int>{20, 15} << 12 << 2;
        QTest::newRow("back above the page") << QList<int>{20, 3} << 2 << 0;
    }
    void rowsScrollWithTheDataSet()
    {
        QFETCH(QList<int>, recNos);
        QFETCH(int, top);
        QFETCH(int, panelRow);
        makeTables(entries(20));
        MapWindow w(*m_tables);
        for (int recNo : recNos)
            m_tables->ip->SetRecNo(recNo);
        QCOMPARE(w.grid->topPosition(), top);
        QCOMPARE(w.grid->PanelIndex(), panelRow);
        QCOMPARE(w.grid->panel()->geometry(), w.grid->rowRect(panelRow));
        // The live controls show the current record.
        QCOMPARE(w.ip->text(), QStringLiteral("10.0.0.%1").arg(recNos.last()));
        QScrollBar* bar = w.grid->findChild<QScrollBar*>();
        QCOMPARE(bar->maximum(), 19);
        QCOMPARE(bar->value(), recNos.last() - 1);
    }

    void clickingARowMovesToItsRecord()
    {
        makeTables(entries(12));
        MapWindow w(*m_tables);
        showActive(w);
        TDBCtrlGrid* grid = w.grid;
        // The row becomes current, and the control under the click in the now
        // live row takes the focus.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->rowRect(3).topLeft() + QPoint(200, 9));
        QCOMPARE(m_tables->ip->RecNo(), 4);
        QCOMPARE(grid->PanelIndex(), 3);
        QVERIFY(w.owner->hasFocus());
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->rowRect(6).topLeft() + QPoint(40, 9));
        QCOMPARE(m_tables->ip->RecNo(), 7);
        QVERIFY(w.ip->hasFocus());
        QCOMPARE(w.ip->text(), QStringLiteral("10.0.0.7"));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Beside the controls (here: a row without any) the grid takes the focus.
    void clickBesideTheControlsFocusesTheGrid()
    {
        makeTables(entries(4));
        TDBCtrlGrid grid;
        grid.SetDataSource(m_tables->ipSource);
        grid.SetRowCount(4);
        showActive(grid);
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.rowRect(2).center());
        QCOMPARE(m_tables->ip->RecNo(), 3);
        QVERIFY(grid.hasFocus());
        QTest::mouseClick(grid.panel(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(grid.hasFocus());
        QCOMPARE(m_tables->ip->RecNo(), 3);
    }

    void keysMoveTheDataSet()
    {
        makeTables(entries(20));
        MapWindow w(*m_tables);
        showActive(w);
        w.grid->setFocus();
        QTest::keyClick(w.grid, Qt::Key_Down);
        QCOMPARE(m_tables->ip->RecNo(), 2);
        QTest::keyClick(w.grid, Qt::Key_PageDown);
        QCOMPARE(m_tables->ip->RecNo(), 10);
        QTest::keyClick(w.grid, Qt::Key_End);
        QCOMPARE(m_tables->ip->RecNo(), 20);
        QTest::keyClick(w.grid, Qt::Key_PageUp);
        QCOMPARE(m_tables->ip->RecNo(), 12);
        // Inside the address edit: up and down still move the records, Home
        // stays the edit's own, Ctrl+Home goes to the first record.
        w.ip->setFocus();
        QTest::keyClick(w.ip, Qt::Key_Up);
        QCOMPARE(m_tables->ip->RecNo(), 11);
        QVERIFY(w.ip->hasFocus());
        QTest::keyClick(w.ip, Qt::Key_Home);
        QCOMPARE(m_tables->ip->RecNo(), 11);
        QCOMPARE(w.ip->cursorPosition(), 0);
        QTest::keyClick(w.ip, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(m_tables->ip->RecNo(), 1);
    }

    void wheelAndScrollBarMoveTheDataSet()
    {
        makeTables(entries(20));
        MapWindow w(*m_tables);
        showActive(w);
        QWheelEvent down(QPointF(10, 10), w.grid->mapToGlobal(QPointF(10, 10)), QPoint(),
                         QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.grid, &down);
        QCOMPARE(m_tables->ip->RecNo(), 3);
        QScrollBar* bar = w.grid->findChild<QScrollBar*>();
        bar->setValue(15);
        QCOMPARE(m_tables->ip->RecNo(), 16);
        QCOMPARE(w.grid->PanelIndex(), 7);
    }

    // Typing in a row and moving to another row posts the edit.
    void editingInTheLiveRowPostsOnMove()
    {
        makeTables(entries(5));
        MapWindow w(*m_tables);
        showActive(w);
        TDBCtrlGrid* grid = w.grid;
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->rowRect(2).topLeft() + QPoint(40, 9));
        QVERIFY(w.ip->hasFocus());
        w.ip->selectAll();
        typeText(w.ip, QStringLiteral("192.168.1.10"));
        QCOMPARE(m_tables->ip->State(), dsEdit);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->rowRect(0).topLeft() + QPoint(40, 9));
        QCOMPARE(m_tables->ip->State(), dsBrowse);
        QCOMPARE(m_tables->ip->RecNo(), 1);
        m_tables->ip->SetRecNo(3);
        QCOMPARE(currentIp(), QStringLiteral("192.168.1.10"));
    }

    // A row whose edit the field refuses keeps the row: one report, and the
    // edit keeps the focus.
    void refusedEditKeepsTheRow()
    {
        makeTables(entries(5));
        MapWindow w(*m_tables);
        auto* code = new TDBEdit(w.grid->panel());
        code->SetDataSource(m_tables->ipSource);
        code->SetDataField(QStringLiteral("UserCode"));
        code->setGeometry(0, 0, 40, 18);
        code->raise();
        showActive(w);
        code->setFocus();
        code->selectAll();
        typeText(code, QStringLiteral("1-2"));
        QTest::mouseClick(w.grid, Qt::LeftButton, {}, w.grid->rowRect(3).center());
        QCOMPARE(m_reports->texts.size(), 1);
        QCOMPARE(m_tables->ip->RecNo(), 1);
        QCOMPARE(m_tables->ip->State(), dsEdit);
        QVERIFY(code->hasFocus());
    }

    void escapeUndoesTheTextThenTheRecord()
    {
        makeTables(entries(3));
        MapWindow w(*m_tables);
        showActive(w);
        w.ip->setFocus();
        w.ip->selectAll();
        typeText(w.ip, QStringLiteral("1.2.3.4"));
        w.owner->setFocus(); // the address is written into the record
        QCOMPARE(currentIp(), QStringLiteral("1.2.3.4"));
        w.ip->setFocus();
        QTest::keyClick(w.ip, Qt::Key_Escape);
        QCOMPARE(m_tables->ip->State(), dsBrowse);
        QCOMPARE(currentIp(), QStringLiteral("10.0.0.1"));
        QCOMPARE(w.ip->text(), QStringLiteral("10.0.0.1"));
    }

    // Rows that are not current draw their records: equal records look the
    // same, different ones differ.
    void rowsDrawTheirRecords()
    {
        makeTables({{QStringLiteral("10.0.0.1"), 1},
                    {QStringLiteral("10.0.0.2"), 2},
                    {QStringLiteral("10.0.0.2"), 2},
                    {QStringLiteral("10.0.0.2"), 3},
                    {QStringLiteral("10.0.0.3"), 3}});
        MapWindow w(*m_tables);
        showActive(w);
        TDBCtrlGrid* grid = w.grid;
        QCOMPARE(rowImage(grid, 1), rowImage(grid, 2));
        QVERIFY(rowImage(grid, 2) != rowImage(grid, 3)); // another owner
        QVERIFY(rowImage(grid, 3) != rowImage(grid, 4)); // another address
        QVERIFY(rowImage(grid, 4) != rowImage(grid, 5)); // no record below
        // Changing a record redraws its row.
        const QImage before = rowImage(grid, 2);
        m_tables->ip->SetRecNo(3);
        m_tables->ip->Edit();
        m_tables->ip->FieldByName(QStringLiteral("IP"))->SetAsString(QStringLiteral("10.0.0.3"));
        m_tables->ip->Post();
        m_tables->ip->SetRecNo(5);
        QVERIFY(rowImage(grid, 2) != before);
    }

    void insertAndDeleteMoveTheRows()
    {
        makeTables(entries(10));
        MapWindow w(*m_tables);
        m_tables->ip->SetRecNo(3);
        m_tables->ip->Insert();
        QCOMPARE(w.grid->PanelIndex(), 2);
        QCOMPARE(w.ip->text(), QString());
        QCOMPARE(w.grid->findChild<QScrollBar*>()->maximum(), 10);
        m_tables->ip->Cancel();
        QCOMPARE(w.ip->text(), QStringLiteral("10.0.0.3"));

        m_tables->ip->Last();
        QCOMPARE(w.grid->topPosition(), 2);
        m_tables->ip->Delete();
        // The rows stay filled: the page moves up with the last record.
        QCOMPARE(w.grid->topPosition(), 1);
        QCOMPARE(w.grid->PanelIndex(), 7);
        m_tables->ip->Close();
        QCOMPARE(w.grid->PanelIndex(), 0);
        QCOMPARE(w.ip->text(), QString());
    }

    // Entering the grid suspends the staff table's display and leaving it
    // resumes it: the two always pair, whatever the focus does in between.
    void enterAndExitPair()
    {
        makeTables(entries(4));
        MapWindow w(*m_tables);
        TTable* users = m_tables->users;
        QStringList events;
        w.grid->OnEnter = [&](QObject* sender) {
            QCOMPARE(sender, w.grid);
            events << QStringLiteral("enter");
            users->DisableControls();
        };
        w.grid->OnExit = [&](QObject* sender) {
            QCOMPARE(sender, w.grid);
            events << QStringLiteral("exit");
            users->EnableControls();
        };
        showActive(w);
        w.staffName->setFocus();
        QTRY_VERIFY(w.staffName->hasFocus());
        QVERIFY(events.isEmpty());

        w.ip->setFocus(); // into the grid
        QCOMPARE(events, QStringList{QStringLiteral("enter")});
        // Inside the grid the staff display stands still.
        users->Next();
        QCOMPARE(w.staffName->text(), QStringLiteral("Иванов"));

        w.owner->setFocus(); // moving inside: nothing
        w.grid->setFocus();
        w.owner->showPopup(); // a drop-down list: still inside
        w.owner->hidePopup();
        QCOMPARE(events, QStringList{QStringLiteral("enter")});

        w.staffName->setFocus(); // out again: the staff display is live
        QCOMPARE(events, (QStringList{QStringLiteral("enter"), QStringLiteral("exit")}));
        QVERIFY(!users->ControlsDisabled());
        QCOMPARE(w.staffName->text(), QStringLiteral("Петров"));

        QTest::mouseClick(w.grid, Qt::LeftButton, {}, w.grid->rowRect(2).center());
        w.grid->hide(); // the focus leaves a hidden grid
        QCOMPARE(events.size(), 4);
        QCOMPARE(events.count(QStringLiteral("enter")), events.count(QStringLiteral("exit")));
        QVERIFY(!users->ControlsDisabled());
    }

    void enterHandlerErrorsAreReported()
    {
        makeTables(entries(2));
        MapWindow w(*m_tables);
        w.grid->OnEnter = [](QObject*) { throw std::runtime_error("нельзя"); };
        showActive(w);
        w.staffName->setFocus();
        w.ip->setFocus();
        QCOMPARE(m_reports->texts, QStringList{QStringLiteral("нельзя")});
    }

    // The control grid (with the controls of its rows), the address edit of
    // its rows, a navigator, the IP map's data source and the map itself
    // each go when their owner decides, in any order. After each deletion
    // the survivors are used: they paint, take keys, a click and a new data
    // source; the dataset moves. A pointer left dangling is followed (and
    // the address sanitizer of the test build stops the test).
    void partsGoInAnyOrder_data()
    {
        QTest::addColumn<QString>("order");
        // parts: control grid, edit, IP map, navigator, source
        for (const QString& order : deletionOrders(QStringLiteral("ceins")))
            QTest::newRow(qPrintable(order)) << order;
    }
    void partsGoInAnyOrder()
    {
        QFETCH(QString, order);
        makeTables(entries(4));
        StaffTables spare({QStringLiteral("Кузнецов")}, entries(2));
        MapWindow window(*m_tables);
        QPointer<TDBNavigator> navigator = new TDBNavigator(&window);
        navigator->SetDataSource(m_tables->ipSource);
        window.layout()->addWidget(navigator);
        showActive(window);
        QPointer<TDBCtrlGrid> grid = window.grid;
        QPointer<TDBEdit> edit = window.ip;
        QPointer<TTable> ip = m_tables->ip;
        QPointer<TDataSource> source = m_tables->ipSource;

        auto useSurvivors = [&] {
            if (ip) {
                ip->Next();
                ip->First();
            }
            if (source) {
                source->SetDataSet(spare.ip);
                source->SetDataSet(ip);
            }
            if (grid) {
                QVERIFY(grid->DataSource() == source);
                grid->grab();
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_Down);
                QTest::keyClick(grid, Qt::Key_Up);
                grid->SetDataSource(spare.ipSource);
                grid->grab();
                grid->SetDataSource(source);
            }
            if (edit) {
                QVERIFY(edit->DataSource() == source);
                edit->grab();
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_1);
                QTest::keyClick(edit, Qt::Key_Escape);
                QTest::keyClick(edit, Qt::Key_Escape);
                edit->SetDataSource(spare.ipSource);
                edit->SetDataSource(source);
            }
            if (navigator) {
                QVERIFY(navigator->DataSource() == source);
                navigator->grab();
                QTest::mouseClick(navigator->button(nbNext), Qt::LeftButton);
                navigator->SetDataSource(spare.ipSource);
                navigator->SetDataSource(source);
            }
            if (ip && ip->State() != dsBrowse)
                ip->Cancel();
        };
        for (const QChar part : order) {
            switch (part.toLatin1()) {
            case 'c':
                delete grid;
                break;
            case 'e':
                delete edit;
                break;
            case 'i':
                delete ip;
                break;
            case 'n':
                delete navigator;
                break;
            case 's':
                delete source;
                break;
            }
            useSurvivors();
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(!grid && !edit && !ip && !navigator && !source);
        QVERIFY(m_reports->texts.isEmpty());
    }
};

QTEST_MAIN(TestDBCtrlGrid)
#include "tst_dbctrlgrid.moc"
