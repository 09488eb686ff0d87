#include "MainWindowFixture.h"

// The staff tab: the staff list and the IP map edited through the window,
// and their files kept safe.
class TestStaffTab : public QObject, protected MainWindowFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // An empty view: nothing is written, and the label says so.
    // A staff table deleted while the window is open is not made again from
    // memory without a word: the next edit asks, and "Нет" writes nothing.
    void deletedStaffTableIsNotMadeAgainUnasked()
    {
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        writeStaff({{1, QStringLiteral("Иванов Иван")}}, {{"10.0.0.1", 1}});
        MessageReceivers messages;
        QStringList questions;
        bool answer = false;
        messages.onConfirm = [&](const QString& question) {
            questions << question;
            return answer;
        };
        messages.onError = [this](QWidget*, const QString& text) { m_reports->texts << text; };
        TestEnvironment environment;
        environment.setPart<UserMessages>(&messages);
        TForm1 form;
        QVERIFY(form.Table2->Active() && form.Table3->Active());
        const QString users = m_dir->filePath("users.db");
        const QString ip = m_dir->filePath("ip.db");
        QVERIFY(QFile::remove(users));
        QVERIFY(QFile::remove(ip));

        // Declined: nothing is created, the new name stays in the editor.
        form.Table2->Append();
        form.Table2->FieldByName("Name")->SetAsString(QStringLiteral("Петров Пётр"));
        QVERIFY(!guarded(&form, [&] { form.Table2->Post(); }));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QDir::toNativeSeparators(users)) &&
                     questions[0].contains("не найден"),
                 qPrintable(questions[0]));
        QVERIFY(m_reports->texts.isEmpty()); // declining is no error
        QVERIFY(!QFileInfo::exists(users));
        QCOMPARE(form.Table2->State(), dsInsert);
        QCOMPARE(form.Table2->FieldByName("Name")->AsString(), QStringLiteral("Петров Пётр"));

        // Deleting an address asks too.
        form.Table3->First();
        QVERIFY(!guarded(&form, [&] { form.Table3->Delete(); }));
        QCOMPARE(questions.size(), 2);
        QVERIFY(questions[1].contains(QDir::toNativeSeparators(ip)));
        QVERIFY(!QFileInfo::exists(ip));
        QCOMPARE(form.Table3->RecordCount(), 1);

        // Accepted: the file is made again with the records shown and the edit.
        answer = true;
        QVERIFY(guarded(&form, [&] { form.Table2->Post(); }));
        QCOMPARE(questions.size(), 3);
        QCOMPARE(fileRows(users), QStringList({"1|Иванов Иван", "2|Петров Пётр"}));
        // The file is there again: no further question.
        form.Table2->Edit();
        form.Table2->FieldByName("Name")->SetAsString(QStringLiteral("Петров Пётр Петрович"));
        QVERIFY(guarded(&form, [&] { form.Table2->Post(); }));
        QCOMPARE(questions.size(), 3);
        QCOMPARE(fileRows(users).last(), QStringLiteral("2|Петров Пётр Петрович"));
    }

    void staffAndIpMapAreEditedThroughTheWindow()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        {
            // Codes out of order in the file, as another program may leave them.
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            users->appendRecord({5, QStringLiteral("Петров Пётр")});
            users->appendRecord({2, QStringLiteral("Сидоров Сидор")});
            users->appendRecord({9, QStringLiteral("Алексеев Алексей")});
        }
        TForm1 form;
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        showActive(form);

        // A new staff member: insert, type the name into the staff grid, post.
        QTest::mouseClick(form.DBNavigator1->button(nbInsert), Qt::LeftButton);
        QCOMPARE(form.Table2->State(), dsInsert);
        form.DBGrid1->setFocus();
        typeAtFocus(QStringLiteral("Иванов Иван"));
        QTest::mouseClick(form.DBNavigator1->button(nbPost), Qt::LeftButton);
        QCOMPARE(form.Table2->State(), dsBrowse);
        QCOMPARE(fileRows("users.db"), QStringList({"5|Петров Пётр", "2|Сидоров Сидор",
                                                    "9|Алексеев Алексей", "10|Иванов Иван"}));

        // The owner box lists the staff in Code order.
        QStringList owners;
        for (int i = 0; i < form.DBLookupComboBox2->count(); ++i)
            owners << form.DBLookupComboBox2->itemText(i);
        QCOMPARE(owners,
                 QStringList({"Сидоров Сидор", "Петров Пётр", "Алексеев Алексей", "Иванов Иван"}));

        // A new address in the control grid: its edit, then its owner box.
        QTest::mouseClick(form.DBNavigator2->button(nbInsert), Qt::LeftButton);
        QCOMPARE(form.Table3->State(), dsInsert);
        form.DBEdit1->setFocus();
        QVERIFY(form.Table2->ControlsDisabled()); // inside the control grid
        typeText(form.DBEdit1, QStringLiteral("10.0.0.7"));
        form.DBLookupComboBox2->setFocus();
        QTest::keyClick(form.DBLookupComboBox2, Qt::Key_Down);
        QTest::keyClick(form.DBLookupComboBox2, Qt::Key_Down);
        QCOMPARE(form.DBLookupComboBox2->currentText(), QStringLiteral("Петров Пётр"));
        QTest::mouseClick(form.DBNavigator2->button(nbPost), Qt::LeftButton);
        QCOMPARE(form.Table3->State(), dsBrowse);
        QCOMPARE(form.Table3->FieldByName("UserName")->AsString(), QStringLiteral("Петров Пётр"));
        QCOMPARE(fileRows("ip.db"), QStringList{"1|10.0.0.7|5"});

        // Leaving the control grid gives the staff grid its display back.
        form.DBGrid1->setFocus();
        QVERIFY(!form.Table2->ControlsDisabled());

        // Delete asks first; Cancel keeps the record, OK removes it.
        QStringList questions;
        bool answer = false;
        form.DBNavigator2->setConfirmation([&](QWidget*, const QString& q) {
            questions << q;
            return answer;
        });
        QTest::mouseClick(form.DBNavigator2->button(nbDelete), Qt::LeftButton);
        QCOMPARE(fileRows("ip.db").size(), 1);
        answer = true;
        QTest::mouseClick(form.DBNavigator2->button(nbDelete), Qt::LeftButton);
        QCOMPARE(questions, QStringList(2, QStringLiteral("Удалить запись?")));
        QCOMPARE(fileRows("ip.db"), QStringList());
        QVERIFY(m_reports->texts.isEmpty());
    }

    // A staff member renamed in the staff list is renamed in the IP map at
    // once: in the current entry's owner, in the other entries' owners, and
    // on the screen.
    void ipMapFollowsARenameInTheStaffList()
    {
        writeStaff({{1, QStringLiteral("Иванов Иван")}, {2, QStringLiteral("Петров Пётр")}},
                   {{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.3", 1}});
        auto form = openStaffTab();
        TField* owner = form->Table3->FieldByName("UserName");
        QCOMPARE(owner->AsString(), QStringLiteral("Иванов Иван"));
        QCOMPARE(form->DBLookupComboBox2->currentText(), QStringLiteral("Иванов Иван"));
        int paints = 0;
        PaintCounter counter(form->DBCtrlGrid1, paints);
        QApplication::processEvents();
        paints = 0;

        form->DBGrid1->setFocus();
        QCOMPARE(form->Table2->FieldByName("Name")->AsString(), QStringLiteral("Иванов Иван"));
        typeAtFocus(QStringLiteral("Сидоров"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(form->DBGrid1, Qt::Key_Down);
        QCOMPARE(form->Table2->State(), dsBrowse);
        QCOMPARE(fileRows("users.db"), QStringList({"1|Сидоров", "2|Петров Пётр"}));

        QCOMPARE(owner->AsString(), QStringLiteral("Сидоров"));
        QCOMPARE(form->Table3->ViewValue(2, owner).toString(), QStringLiteral("Сидоров"));
        QCOMPARE(form->DBLookupComboBox2->currentText(), QStringLiteral("Сидоров"));
        QTRY_VERIFY(paints > 0);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Members added one after another in the staff grid: each insertion
    // starts a row of its own, with an editor of its own; the one before is
    // posted first.
    void staffMembersAddedInARow_data()
    {
        QTest::addColumn<bool>("byNavigator");
        QTest::newRow("Insert key, Down posts") << false;
        QTest::newRow("navigator's insert and post") << true;
    }

    void staffMembersAddedInARow()
    {
        QFETCH(bool, byNavigator);
        writeStaff({{5, QStringLiteral("Петров Пётр")}});
        auto form = openStaffTab();
        form->DBGrid1->setFocus();
        for (const QString& name :
             {QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")}) {
            if (byNavigator)
                QTest::mouseClick(form->DBNavigator1->button(nbInsert), Qt::LeftButton);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
            QCOMPARE(form->Table2->State(), dsInsert);
            typeAtFocus(name);
            QVERIFY(editorOnCurrentRow(*form));
            QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), name);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (byNavigator)
            QTest::mouseClick(form->DBNavigator1->button(nbPost), Qt::LeftButton);
        else
            QTest::keyClick(form->DBGrid1, Qt::Key_Down);
        QCOMPARE(form->Table2->State(), dsBrowse);
        QCOMPARE(fileRows("users.db"),
                 QStringList({"5|Петров Пётр", "6|Альфа", "7|Бета", "8|Гамма"}));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Entries added one after another in the IP map: address typed into its
    // edit, owner chosen in its box, then the next insertion.
    void ipEntriesAddedInARow()
    {
        writeStaff({{2, QStringLiteral("Сидоров Сидор")}, {5, QStringLiteral("Петров Пётр")}});
        auto form = openStaffTab();
        const struct
        {
            const char* address;
            int downs; // presses of Down in the empty owner box: 1 is the first in Code order
        } entries[] = {{"10.0.0.1", 2}, {"10.0.0.2", 1}, {"10.0.0.3", 2}};
        for (const auto& e : entries) {
            QTest::mouseClick(form->DBNavigator2->button(nbInsert), Qt::LeftButton);
            QCOMPARE(form->Table3->State(), dsInsert);
            QTest::mouseClick(form->DBEdit1, Qt::LeftButton);
            QVERIFY(form->DBEdit1->hasFocus());
            QCOMPARE(form->DBEdit1->text(), QString());
            typeText(form->DBEdit1, QLatin1String(e.address));
            form->DBLookupComboBox2->setFocus();
            QCOMPARE(form->DBLookupComboBox2->currentIndex(), -1);
            for (int i = 0; i < e.downs; ++i)
                QTest::keyClick(form->DBLookupComboBox2, Qt::Key_Down);
        }
        QTest::mouseClick(form->DBNavigator2->button(nbPost), Qt::LeftButton);
        QCOMPARE(form->Table3->State(), dsBrowse);
        QCOMPARE(fileRows("ip.db"), QStringList({"1|10.0.0.1|5", "2|10.0.0.2|2", "3|10.0.0.3|5"}));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // A new row is stored when the user typed into it and dropped when he
    // left it as it was, whichever way he leaves it.
    void newRowIsStoredOnlyWhenChanged_data()
    {
        QTest::addColumn<QString>("table"); // "staff", "map" (the IP map) or "logins"
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("typed");
        for (const char* table : {"staff", "map", "logins"}) {
            for (const char* leave : {"Up", "Down", "click another row", "insert again", "post"}) {
                for (const bool typed : {false, true})
                    QTest::addRow("%s, %s, %s", table, leave, typed ? "typed" : "untouched")
                        << QString::fromLatin1(table) << QString::fromLatin1(leave) << typed;
            }
            for (const bool typed : {false, true})
                QTest::addRow("%s, close, %s", table, typed ? "typed" : "untouched")
                    << QString::fromLatin1(table) << QStringLiteral("close") << typed;
        }
    }

    void newRowIsStoredOnlyWhenChanged()
    {
        QFETCH(QString, table);
        QFETCH(QString, leave);
        QFETCH(bool, typed);
        writeStaff({{5, QStringLiteral("Петров Пётр")}, {2, QStringLiteral("Сидоров Сидор")}},
                   {{"10.0.0.1", 5}, {"10.0.0.2", 2}}, {{"petrov", 5}, {"sidorov", 2}});
        const bool staff = table == "staff";
        const bool logins = table == "logins";
        const QString file = staff ? "users.db" : logins ? "login.db" : "ip.db";
        QStringList expected = fileRows(file);
        auto form = openStaffTab();
        StaffTab* tab = form->staffTab();
        TDBNavigator* navigator = staff    ? form->DBNavigator1
                                  : logins ? tab->LoginNavigator
                                           : form->DBNavigator2;
        TTable* dataSet = staff ? form->Table2 : logins ? tab->LoginTable : form->Table3;
        TDBCtrlGrid* ctrlGrid = logins ? tab->LoginGrid : form->DBCtrlGrid1;
        QWidget* focus = staff    ? static_cast<QWidget*>(form->DBGrid1)
                         : logins ? tab->LoginEdit
                                  : form->DBEdit1;
        focus->setFocus();
        QTest::mouseClick(navigator->button(nbInsert), Qt::LeftButton);
        QCOMPARE(dataSet->State(), dsInsert);
        QCOMPARE(dataSet->CurrentPosition(), 0);
        if (typed) {
            typeAtFocus(staff    ? QStringLiteral("Новиков Ной")
                        : logins ? QStringLiteral("novikov")
                                 : QStringLiteral("10.0.0.9"));
            expected << (staff ? "6|Новиков Ной" : logins ? "3|novikov|" : "3|10.0.0.9|");
        }
        if (leave == "Up" || leave == "Down") {
            QTest::keyClick(QApplication::focusWidget(), leave == "Up" ? Qt::Key_Up : Qt::Key_Down);
        } else if (leave == "click another row") {
            if (staff)
                QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, {},
                                  form->DBGrid1->CellRect(1, 2).center());
            else
                QTest::mouseClick(ctrlGrid, Qt::LeftButton, {}, ctrlGrid->rowRect(1).center());
        } else if (leave == "insert again") {
            QTest::mouseClick(navigator->button(nbInsert), Qt::LeftButton);
            QCOMPARE(dataSet->State(), dsInsert);
        } else if (leave == "post") {
            QTest::mouseClick(navigator->button(nbPost), Qt::LeftButton);
        }
        if (leave != "close" && leave != "insert again")
            QCOMPARE(dataSet->State(), dsBrowse);
        if (leave != "close")
            QCOMPARE(fileRows(file), expected);
        form->close();
        QCOMPARE(fileRows(file), expected);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void failedStaffWritesAreReportedAndLoseNothing()
    {
        // The disk fills up: a new staff member, a renamed one and a deleted
        // one all fail to reach users.db. Each failure is reported once, the
        // file keeps every byte, and the grid's table keeps its records.
        writeLog({});
        writeSetting("LogDirectory", logDir());
        ensureStaffTables(m_dir->path());
        {
            auto users = openTableFile("users.db", false);
            users->appendRecord({QVariant(), QStringLiteral("Петров Пётр")});
            users->appendRecord({QVariant(), QStringLiteral("Сидоров Сидор")});
        }
        const QStringList staff = {"1|Петров Пётр", "2|Сидоров Сидор"};
        QFile file(m_dir->filePath("users.db"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const auto unchanged = [&] {
            QFile f(m_dir->filePath("users.db"));
            return f.open(QIODevice::ReadOnly) && f.readAll() == before;
        };

        TForm1 form;
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        showActive(form);
        form.DBNavigator1->setConfirmation([](QWidget*, const QString&) { return true; });
        ScopedFileFault full([](FileReplacement::Step step) {
            return step == FileReplacement::Step::Write ? QStringLiteral("нет места на диске")
                                                        : QString();
        });
        const auto reportedOnce = [&] {
            QCOMPARE(m_reports->texts.size(), 1);
            QVERIFY2(m_reports->texts[0].contains("users.db") &&
                         m_reports->texts[0].contains(QStringLiteral("нет места на диске")),
                     qPrintable(m_reports->texts[0]));
            m_reports->texts.clear();
        };

        // Insert: the post fails, the record stays in insert until cancelled.
        QTest::mouseClick(form.DBNavigator1->button(nbInsert), Qt::LeftButton);
        form.DBGrid1->setFocus();
        typeAtFocus(QStringLiteral("Иванов Иван"));
        QTest::mouseClick(form.DBNavigator1->button(nbPost), Qt::LeftButton);
        reportedOnce();
        QCOMPARE(form.Table2->State(), dsInsert);
        QVERIFY(unchanged());
        QTest::mouseClick(form.DBNavigator1->button(nbCancel), Qt::LeftButton);
        QCOMPARE(form.Table2->State(), dsBrowse);
        QCOMPARE(form.Table2->RecordCount(), 2);

        // Edit in place: the old name comes back on cancel.
        form.Table2->First();
        form.DBGrid1->setFocus();
        typeAtFocus(QStringLiteral("Кузнецов"));
        QCOMPARE(form.Table2->State(), dsEdit);
        QTest::mouseClick(form.DBNavigator1->button(nbPost), Qt::LeftButton);
        reportedOnce();
        QVERIFY(unchanged());
        QTest::mouseClick(form.DBNavigator1->button(nbCancel), Qt::LeftButton);
        QCOMPARE(form.Table2->FieldByName("Name")->AsString(), QStringLiteral("Петров Пётр"));

        // Delete: the record stays.
        QTest::mouseClick(form.DBNavigator1->button(nbDelete), Qt::LeftButton);
        reportedOnce();
        QVERIFY(unchanged());
        QCOMPARE(form.Table2->RecordCount(), 2);
        QCOMPARE(form.Table2->FieldByName("Name")->AsString(), QStringLiteral("Петров Пётр"));
        QCOMPARE(fileRows("users.db"), staff);
    }

    // The login map sits below the staff list, inside the tab at the
    // window's design size, covering neither of the other two boxes; its
    // headers stand over its columns.
    void loginMapHasARoomOfItsOwn()
    {
        auto form = openStaffTab();
        StaffTab* tab = form->staffTab();
        form->resize(815, 589);
        QApplication::processEvents();
        QVERIFY(form->width() <= 815 && form->height() <= 589);
        const QRect login = tab->LoginMapBox->geometry();
        QCOMPARE(tab->LoginMapBox->title(), QStringLiteral(" Карта логинов "));
        QVERIFY2(tab->rect().contains(login),
                 qPrintable(QStringLiteral("right %1, bottom %2 in %3x%4")
                                .arg(login.right())
                                .arg(login.bottom())
                                .arg(tab->width())
                                .arg(tab->height())));
        QVERIFY(!login.intersects(form->GroupBox1->geometry()));
        QVERIFY(!login.intersects(form->GroupBox2->geometry()));
        QCOMPARE(login.left(), form->GroupBox1->geometry().left());
        QCOMPARE(tab->HeaderLogin->width(), tab->LoginEdit->width());
        QCOMPARE(tab->HeaderLogin->Caption(), QStringLiteral("Логин"));
        QCOMPARE(tab->HeaderLoginOwner->Caption(), QStringLiteral("Владелец"));
        QCOMPARE(tab->HeaderLoginOwner->x(), tab->LoginGrid->x() + tab->LoginOwnerBox->x());
        const QRect grid = tab->LoginGrid->geometry();
        QVERIFY(tab->LoginMapBox->rect().contains(grid));
        QVERIFY(tab->LoginMapBox->rect().contains(tab->LoginNavigator->geometry()));
        QVERIFY(tab->LoginNavigator->y() > grid.bottom());
    }

    // Logins entered through the window: the login edit, the owner box
    // (which lists a member added to the staff list at once), the
    // navigator; the staff grid's display waits while the focus is in the
    // map, also when it comes straight from the IP map.
    void loginMapIsEditedThroughTheWindow()
    {
        writeStaff({{5, QStringLiteral("Петров Пётр")}, {2, QStringLiteral("Сидоров Сидор")}},
                   {{"10.0.0.1", 5}});
        auto form = openStaffTab();
        StaffTab* tab = form->staffTab();
        QVERIFY(tab->LoginTable->Active());
        QCOMPARE(tab->LoginTable->RecordCount(), 0);

        QTest::mouseClick(form->DBNavigator1->button(nbInsert), Qt::LeftButton);
        form->DBGrid1->setFocus();
        typeAtFocus(QStringLiteral("Иванов Иван"));
        QTest::mouseClick(form->DBNavigator1->button(nbPost), Qt::LeftButton);
        QCOMPARE(fileRows("users.db").last(), QStringLiteral("6|Иванов Иван"));
        QStringList owners;
        for (int i = 0; i < tab->LoginOwnerBox->count(); ++i)
            owners << tab->LoginOwnerBox->itemText(i);
        QCOMPARE(owners, QStringList({"Сидоров Сидор", "Петров Пётр", "Иванов Иван"}));

        const struct
        {
            const char* login;
            int downs; // presses of Down in the empty owner box
        } entries[] = {{"OFFICE\\petrov", 2}, {"Иванов", 3}, {"guest", 1}};
        for (const auto& e : entries) {
            QTest::mouseClick(tab->LoginNavigator->button(nbInsert), Qt::LeftButton);
            QCOMPARE(tab->LoginTable->State(), dsInsert);
            QTest::mouseClick(tab->LoginEdit, Qt::LeftButton);
            QVERIFY(tab->LoginEdit->hasFocus());
            QVERIFY(form->Table2->ControlsDisabled()); // inside the login map
            QCOMPARE(tab->LoginEdit->text(), QString());
            typeText(tab->LoginEdit, QString::fromUtf8(e.login));
            tab->LoginOwnerBox->setFocus();
            QCOMPARE(tab->LoginOwnerBox->currentIndex(), -1);
            for (int i = 0; i < e.downs; ++i)
                QTest::keyClick(tab->LoginOwnerBox, Qt::Key_Down);
        }
        QTest::mouseClick(tab->LoginNavigator->button(nbPost), Qt::LeftButton);
        QCOMPARE(tab->LoginTable->State(), dsBrowse);
        QCOMPARE(tab->LoginTable->FieldByName("UserName")->AsString(),
                 QStringLiteral("Сидоров Сидор"));
        QCOMPARE(fileRows("login.db"),
                 QStringList({"1|OFFICE\\petrov|5", "2|Иванов|6", "3|guest|2"}));
        QCOMPARE(fileRows("ip.db"), QStringList{"1|10.0.0.1|5"});

        // From the login map to the IP map and back, then out: one wait each time.
        form->DBEdit1->setFocus();
        QVERIFY(form->Table2->ControlsDisabled());
        tab->LoginEdit->setFocus();
        QVERIFY(form->Table2->ControlsDisabled());
        form->DBGrid1->setFocus();
        QVERIFY(!form->Table2->ControlsDisabled());

        // Delete asks first; Cancel keeps the entry, OK removes it.
        QStringList questions;
        bool answer = false;
        tab->LoginNavigator->setConfirmation([&](QWidget*, const QString& q) {
            questions << q;
            return answer;
        });
        QTest::mouseClick(tab->LoginNavigator->button(nbDelete), Qt::LeftButton);
        QCOMPARE(fileRows("login.db").size(), 3);
        answer = true;
        QTest::mouseClick(tab->LoginNavigator->button(nbDelete), Qt::LeftButton);
        QCOMPARE(questions, QStringList(2, QStringLiteral("Удалить запись?")));
        QCOMPARE(fileRows("login.db"), QStringList({"1|OFFICE\\petrov|5", "2|Иванов|6"}));
        QVERIFY(m_reports->texts.isEmpty());

        // Closed with the window, opened with the next one.
        form->close();
        QVERIFY(!tab->LoginTable->Active());
        TForm1 again;
        QCOMPARE(again.staffTab()->LoginTable->RecordCount(), 2);
    }

    // The login map's file deleted while the window has it open, or a disk
    // that fills up: the edit asks before making the file again, and a
    // failed write is said once and leaves the file as it was.
    void loginMapWritesAreKeptSafe()
    {
        writeStaff({{1, QStringLiteral("Иванов Иван")}}, {}, {{"ivanov", 1}});
        MessageReceivers messages;
        QStringList questions;
        messages.onConfirm = [&](const QString& question) {
            questions << question;
            return false;
        };
        messages.onError = [this](QWidget*, const QString& text) { m_reports->texts << text; };
        TestEnvironment environment;
        environment.setPart<UserMessages>(&messages);
        auto form = openStaffTab();
        TTable* map = form->staffTab()->LoginTable;
        const QString path = m_dir->filePath("login.db");
        const QByteArray before = readAll(path);

        // A full disk: the new entry is not written, and says so.
        {
            ScopedFileFault full([](FileReplacement::Step step) {
                return step == FileReplacement::Step::Write ? QStringLiteral("нет места на диске")
                                                            : QString();
            });
            map->Append();
            map->FieldByName("Login")->SetAsString(QStringLiteral("petrov"));
            QVERIFY(!guarded(form.get(), [&] { map->Post(); }));
            QCOMPARE(m_reports->texts.size(), 1);
            QVERIFY2(m_reports->texts[0].contains("login.db") &&
                         m_reports->texts[0].contains(QStringLiteral("нет места на диске")),
                     qPrintable(m_reports->texts[0]));
            m_reports->texts.clear();
            QCOMPARE(readAll(path), before);
            map->Cancel();
        }

        // The file deleted: declining writes nothing.
        QVERIFY(QFile::remove(path));
        map->Append();
        map->FieldByName("Login")->SetAsString(QStringLiteral("petrov"));
        QVERIFY(!guarded(form.get(), [&] { map->Post(); }));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QDir::toNativeSeparators(path)) &&
                     questions[0].contains("не найден"),
                 qPrintable(questions[0]));
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(map->State(), dsInsert);
    }
};

QTEST_MAIN(TestStaffTab)
#include "tst_stafftab.moc"
