#include "DeletionOrders.h"
#include "KeyInput.h"
#include "ReportedErrors.h"
#include "StaffTablesFixture.h"
#include "controls/DBLookupComboBox.h"
#include "controls/ErrorReport.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QtTest>
#include <algorithm>

class TestDBLookupComboBox : public QObject
{
    Q_OBJECT

    std::unique_ptr<StaffTables> m_tables;
    std::unique_ptr<ReportedErrors> m_reports;

    // Staff in the order of their Code, which is not the order of the names.
    static QStringList staff()
    {
        return {QStringLiteral("Петров Пётр"), QStringLiteral("Иванов Иван"),
                QStringLiteral("Сидоров Сидор")};
    }
    static QStringList items(const QComboBox& box)
    {
        QStringList out;
        for (int i = 0; i < box.count(); ++i)
            out << box.itemText(i);
        return out;
    }
    TField* field(const char* name) const { return m_tables->ip->FieldByName(QLatin1String(name)); }
    // The box on the IP map, bound to the lookup field or to the key with
    // an explicit list.
    std::unique_ptr<TDBLookupComboBox> makeBox(bool explicitList = false)
    {
        auto box = std::make_unique<TDBLookupComboBox>();
        box->SetDataSource(m_tables->ipSource);
        if (explicitList) {
            box->SetListSource(m_tables->usersSource);
            box->SetKeyField(QStringLiteral("Code"));
            box->SetListField(QStringLiteral("Name"));
            box->SetDataField(QStringLiteral("UserCode"));
        } else {
            box->SetDataField(QStringLiteral("UserName"));
        }
        box->resize(233, 22);
        return box;
    }
    static void showAndFocus(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->setFocus();
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void init()
    {
        m_tables = std::make_unique<StaffTables>(
            staff(), QList<IpEntry>{{QStringLiteral("192.168.0.1"), 1},
                                    {QStringLiteral("192.168.0.2"), 2},
                                    {QStringLiteral("192.168.0.3"), QVariant()},
                                    {QStringLiteral("192.168.0.4"), 9}});
        m_reports = std::make_unique<ReportedErrors>();
    }
    void cleanup()
    {
        m_reports.reset();
        m_tables.reset();
    }

    void listsTheNamesInTheOrderOfTheirCode_data()
    {
        QTest::addColumn<bool>("explicitList");
        QTest::newRow("lookup field") << false;
        QTest::newRow("key field with a list") << true;
    }
    void listsTheNamesInTheOrderOfTheirCode()
    {
        QFETCH(bool, explicitList);
        auto box = makeBox(explicitList);
        QCOMPARE(items(*box), staff());
        QCOMPARE(box->itemData(0), QVariant(1));
        QCOMPARE(box->itemData(2), QVariant(3));
    }

    // An entry shows its owner's name; no owner, or one who is gone, shows
    // an empty box.
    void showsTheOwnerOfTheCurrentEntry()
    {
        auto box = makeBox();
        const QStringList shown{staff()[0], staff()[1], QString(), QString()};
        for (int i = 0; i < shown.size(); ++i) {
            m_tables->ip->SetRecNo(i + 1);
            QCOMPARE(box->currentText(), shown[i]);
            QCOMPARE(box->currentIndex() >= 0, !shown[i].isEmpty());
        }
    }

    void choosingStoresTheMembersCode_data()
    {
        QTest::addColumn<bool>("explicitList");
        QTest::addColumn<QString>("how");
        QTest::newRow("arrow key") << false << "down";
        QTest::newRow("typing the name") << false << "type";
        QTest::newRow("drop-down list") << false << "popup";
        QTest::newRow("drop-down list, key field") << true << "popup";
    }
    void choosingStoresTheMembersCode()
    {
        QFETCH(bool, explicitList);
        QFETCH(QString, how);
        auto box = makeBox(explicitList);
        showAndFocus(box.get());
        QCOMPARE(box->currentText(), staff()[0]);
        QString chosen;
        if (how == QLatin1String("down")) {
            QTest::keyClick(box.get(), Qt::Key_Down);
            chosen = staff()[1];
        } else if (how == QLatin1String("type")) {
            typeText(box.get(), QStringLiteral("С"));
            chosen = staff()[2];
        } else {
            box->showPopup();
            QAbstractItemView* view = box->view();
            QTRY_VERIFY(view->isVisible());
            const QRect r = view->visualRect(view->model()->index(2, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
            chosen = staff()[2];
        }
        const int code = staff().indexOf(chosen) + 1;
        QCOMPARE(m_tables->ip->State(), dsEdit);
        QCOMPARE(field("UserCode")->AsInteger(), code);
        QCOMPARE(box->currentText(), chosen);
        QCOMPARE(box->KeyValue(), QVariant(code));
        m_tables->ip->Post();
        m_tables->ip->Refresh();
        QCOMPARE(field("UserCode")->AsInteger(), code);
        QCOMPARE(field("UserName")->AsString(), chosen);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void choosingForAnEntryWithoutOwner()
    {
        auto box = makeBox();
        showAndFocus(box.get());
        m_tables->ip->SetRecNo(3);
        QCOMPARE(box->currentIndex(), -1);
        QTest::keyClick(box.get(), Qt::Key_Down);
        QCOMPARE(field("UserCode")->AsInteger(), 1);
        QCOMPARE(box->currentText(), staff()[0]);
    }

    // The list follows the staff table: added, renamed and deleted members.
    void followsTheStaffList()
    {
        auto box = makeBox();
        TTable* users = m_tables->users;
        users->Append();
        users->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Новиков Ной"));
        QCOMPARE(box->count(), 3); // not posted: no Code yet
        users->Post();
        QCOMPARE(items(*box), staff() << QStringLiteral("Новиков Ной"));

        users->First();
        users->Edit();
        users->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Петрова Анна"));
        users->Post();
        QCOMPARE(box->itemText(0), QStringLiteral("Петрова Анна"));
        QCOMPARE(box->currentText(), QStringLiteral("Петрова Анна"));

        users->Delete(); // the owner of the current entry
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(field("UserCode")->AsInteger(), 1); // the entry keeps its code
    }

    void suspendedStaffListCatchesUpWhenResumed()
    {
        auto box = makeBox();
        TTable* users = m_tables->users;
        users->DisableControls();
        users->Append();
        users->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Новиков Ной"));
        users->Post();
        QCOMPARE(box->count(), 3);
        users->EnableControls();
        QCOMPARE(box->count(), 4);
    }

    void closedListIsEmpty()
    {
        auto box = makeBox(true);
        m_tables->users->Close();
        QCOMPARE(box->count(), 0);
        m_tables->users->Open();
        QCOMPARE(items(*box), staff());
        QCOMPARE(box->currentText(), staff()[0]);
    }

    void readOnlyBoxKeepsTheOwner_data()
    {
        QTest::addColumn<bool>("tableReadOnly");
        QTest::newRow("box read-only") << false;
        QTest::newRow("map read-only") << true;
    }
    void readOnlyBoxKeepsTheOwner()
    {
        QFETCH(bool, tableReadOnly);
        if (tableReadOnly) {
            m_tables->ip->Close();
            m_tables->ip->SetReadOnly(true);
            m_tables->ip->Open();
        }
        auto box = makeBox();
        box->SetReadOnly(!tableReadOnly);
        showAndFocus(box.get());
        QTest::keyClick(box.get(), Qt::Key_Down);
        QCOMPARE(box->currentText(), staff()[0]);
        QCOMPARE(field("UserCode")->AsInteger(), 1);
        QCOMPARE(m_tables->ip->State(), dsBrowse);
    }

    // The box, the staff list it shows (the lookup dataset, or the list
    // source with its dataset), the IP map it is bound to and the map's data
    // source each go when their owner decides, in any order. After each
    // deletion the survivors are used: the box paints its record and a row
    // of a control grid, takes a key and a new data source; the datasets
    // move and the sources change their dataset. A pointer left dangling is
    // followed (and the address sanitizer of the test build stops the test).
    void partsGoInAnyOrder_data()
    {
        QTest::addColumn<bool>("explicitList");
        QTest::addColumn<QString>("order");
        // parts: box, ip, list source, ip source, users
        for (const QString& order : deletionOrders(QStringLiteral("bilsu"))) {
            QTest::addRow("lookup field, %s", qPrintable(order)) << false << order;
            QTest::addRow("key field with a list, %s", qPrintable(order)) << true << order;
        }
    }
    void partsGoInAnyOrder()
    {
        QFETCH(bool, explicitList);
        QFETCH(QString, order);
        StaffTables spare(staff(), {{QStringLiteral("10.0.0.1"), 2}});
        QPointer<TTable> users = m_tables->users;
        QPointer<TTable> ip = m_tables->ip;
        QPointer<TDataSource> listSource = m_tables->usersSource;
        QPointer<TDataSource> ipSource = m_tables->ipSource;
        QPointer<TDBLookupComboBox> box = makeBox(explicitList).release();
        showAndFocus(box);

        auto useSurvivors = [&] {
            if (users) {
                users->Next();
                users->First();
            }
            if (ip) {
                ip->Next();
                ip->First();
            }
            if (listSource) {
                listSource->SetDataSet(spare.users);
                listSource->SetDataSet(users);
            }
            if (ipSource) {
                ipSource->SetDataSet(spare.ip);
                ipSource->SetDataSet(ip);
            }
            if (box) {
                QVERIFY(box->DataSource() == ipSource);
                box->grab();
                QImage row(box->size(), QImage::Format_ARGB32);
                QPainter painter(&row);
                box->paintRecord(painter, box->rect(), 0);
                painter.end();
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Down);
                box->SetDataSource(spare.ipSource);
                box->SetListSource(spare.usersSource);
                box->grab();
                box->SetDataSource(ipSource);
                box->SetListSource(listSource);
                QTest::keyClick(box, Qt::Key_Up);
            }
            if (ip && ip->State() == dsEdit)
                ip->Cancel();
        };
        for (const QChar part : order) {
            switch (part.toLatin1()) {
            case 'b':
                delete box;
                break;
            case 'i':
                delete ip;
                break;
            case 'l':
                delete listSource;
                break;
            case 's':
                delete ipSource;
                break;
            case 'u':
                delete users;
                break;
            }
            useSurvivors();
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(!box && !ip && !listSource && !ipSource && !users);
    }
};

QTEST_MAIN(TestDBLookupComboBox)
#include "tst_dblookupcombobox.moc"
