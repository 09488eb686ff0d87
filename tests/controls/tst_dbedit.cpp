/*
 * Tests for TDBEdit bound to the staff tables. Each slot builds an EditWindow over the users or ip
 * data source, usually shows and focuses it, types or pastes text, then checks the edit's text and
 * the dataset's state and field values. init builds fresh tables before every slot and cleanup
 * drops them after, so no slot sees another's edits. m_reports collects reported error texts, and
 * several slots expect it to stay empty. Data-driven slots take their rows from the matching _data
 * slot.
 */
#include "KeyInput.h"
#include "ReportedErrors.h"
#include "StaffTablesFixture.h"
#include "controls/DBEdit.h"
#include "controls/ErrorReport.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

// A window with a bound edit and a plain edit to move the focus to.
class EditWindow : public QWidget
{
public:
    // The edit is bound to the source and field before the window is shown, so it already displays
    // the current record's value. The second QLineEdit exists only as a place to move the focus
    // to.
    EditWindow(TDataSource* source, const QString& field)
    {
        auto* layout = new QVBoxLayout(this);
        edit = new TDBEdit(this);
        edit->SetDataSource(source);
        edit->SetDataField(field);
        other = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addWidget(other);
    }
    TDBEdit* edit;
    QLineEdit* other;
};

class TestDBEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<StaffTables> m_tables;
    std::unique_ptr<ReportedErrors> m_reports;

    // The window must be active before setFocus can land. QTRY_VERIFY keeps processing events
    // until the edit reports the focus.
    static void showAndFocus(EditWindow& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edit->setFocus();
        QTRY_VERIFY(w.edit->hasFocus());
    }
    // Selecting everything first makes the typed text replace the shown value instead of being
    // inserted into it.
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        typeText(edit, text);
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:

    void init()
    {
        // Three users, and two ip entries whose user codes 1 and 2 point at the first two users.
        m_tables = std::make_unique<StaffTables>(
            QStringList{QStringLiteral("Иванов Иван"), QStringLiteral("Петров Пётр"),
                        QStringLiteral("Сидоров")},
            QList<IpEntry>{{QStringLiteral("192.168.0.1"), 1}, {QStringLiteral("10.0.0.5"), 2}});
        m_reports = std::make_unique<ReportedErrors>();
    }
    void cleanup()
    {
        m_reports.reset();
        m_tables.reset();
    }

    // Runs without showing the window. The edit follows Next, Last, Close and Open of the table. A
    // closed table leaves it empty and read-only, and switching to the Code field re-reads the
    // current record.
    void showsTheCurrentRecordAndFollowsTheDataSet()
    {
        EditWindow w(m_tables->usersSource, QStringLiteral("Name"));
        TDBEdit* edit = w.edit;
        QCOMPARE(edit->text(), QStringLiteral("Иванов Иван"));
        QVERIFY(!edit->isReadOnly());
        m_tables->users->Next();
        QCOMPARE(edit->text(), QStringLiteral("Петров Пётр"));
        m_tables->users->Last();
        QCOMPARE(edit->text(), QStringLiteral("Сидоров"));
        m_tables->users->Close();
        QCOMPARE(edit->text(), QString());
        QVERIFY(edit->isReadOnly());
        m_tables->users->Open();
        QCOMPARE(edit->text(), QStringLiteral("Иванов Иван"));
        edit->SetDataField(QStringLiteral("Code"));
        QCOMPARE(edit->text(), QStringLiteral("1"));
        QVERIFY(edit->Field());
        QCOMPARE(edit->Field()->FieldName(), QStringLiteral("Code"));
    }

    void typingEditsAndPostWritesTheText()
    {
        EditWindow w(m_tables->usersSource, QStringLiteral("Name"));
        showAndFocus(w);
        TTable* users = m_tables->users;
        retype(w.edit, QStringLiteral("Кузнецов"));
        // Typing alone switches the table to dsEdit, while the field keeps its old value until
        // Post.
        QCOMPARE(users->State(), dsEdit);
        QCOMPARE(users->FieldByName(QStringLiteral("Name"))->AsString(),
                 QStringLiteral("Иванов Иван")); // not written before it has to be
        users->Post();
        QCOMPARE(users->State(), dsBrowse);
        QCOMPARE(users->FieldByName(QStringLiteral("Name"))->AsString(),
                 QStringLiteral("Кузнецов"));
        // Refresh re-reads the record, showing the posted text was stored and not only displayed.
        users->Refresh();
        QCOMPARE(w.edit->text(), QStringLiteral("Кузнецов"));
    }

    void acceptsOnlyWhatTheFieldTakes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The integer field drops keys that cannot belong to a number but takes a sign. The text
        // field keeps only as many characters as its size allows: of the 20 typed here, the first
        // 15 remain.
        QTest::newRow("integer: letters refused") << "UserCode"
                                                  << "1a2b"
                                                  << "12";
        QTest::newRow("integer: signs taken") << "UserCode"
                                              << "-3"
                                              << "-3";
        QTest::newRow("text: cut at the field's size") << "IP"
                                                       << "192.168.100.200:8080"
                                                       << "192.168.100.200";
        QTest::newRow("text: anything") << "IP"
                                        << "хост-1"
                                        << "хост-1";
    }
    void acceptsOnlyWhatTheFieldTakes()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        EditWindow w(m_tables->ipSource, field);
        showAndFocus(w);
        retype(w.edit, typed);
        QCOMPARE(w.edit->text(), shown);
    }

    // Enter and leaving the edit write the text into the record being
    // edited; the record is posted later.
    void enterAndLeavingWriteTheField_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Enter") << true;
        QTest::newRow("focus leaves") << false;
    }
    // The same check runs twice, once by Enter and once by moving the focus to the plain edit with
    // Tab as the reason.
    void enterAndLeavingWriteTheField()
    {
        QFETCH(bool, byEnter);
        EditWindow w(m_tables->ipSource, QStringLiteral("UserCode"));
        showAndFocus(w);
        retype(w.edit, QStringLiteral("3"));
        TField* userCode = m_tables->ip->FieldByName(QStringLiteral("UserCode"));
        // Typing alone has not yet written the field, so it still holds the record's original code
        // 1.
        QCOMPARE(userCode->AsInteger(), 1);
        if (byEnter)
            QTest::keyClick(w.edit, Qt::Key_Return);
        else
            w.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(userCode->AsInteger(), 3);
        QCOMPARE(m_tables->ip->State(), dsEdit);
        // The lookup field follows its key at once.
        QCOMPARE(m_tables->ip->FieldByName(QStringLiteral("UserName"))->AsString(),
                 QStringLiteral("Сидоров"));
        QVERIFY(m_reports->texts.isEmpty());
    }

    void escapeTakesBackTheUnwrittenText()
    {
        EditWindow w(m_tables->usersSource, QStringLiteral("Name"));
        showAndFocus(w);
        retype(w.edit, QStringLiteral("Опечатка"));
        // Escape restores the field's value while the record is still in edit mode. The following
        // Post therefore stores the original name.
        QTest::keyClick(w.edit, Qt::Key_Escape);
        QCOMPARE(w.edit->text(), QStringLiteral("Иванов Иван"));
        m_tables->users->Post();
        QCOMPARE(m_tables->users->FieldByName(QStringLiteral("Name"))->AsString(),
                 QStringLiteral("Иванов Иван"));
    }

    void cancelShowsTheFieldAgain()
    {
        EditWindow w(m_tables->usersSource, QStringLiteral("Name"));
        showAndFocus(w);
        retype(w.edit, QStringLiteral("Опечатка"));
        // Cancel on the table, not in the edit, also puts the field's value back into the edit.
        m_tables->users->Cancel();
        QCOMPARE(w.edit->text(), QStringLiteral("Иванов Иван"));
        QCOMPARE(m_tables->users->State(), dsBrowse);
    }

    // A text the field refuses is reported when the focus leaves, and the
    // focus stays for the user to mend it.
    void refusedTextIsReportedAndKeepsTheFocus()
    {
        EditWindow w(m_tables->ipSource, QStringLiteral("UserCode"));
        showAndFocus(w);
        // Every character of "1-2" passes the key filter, since digits and a sign are taken, but
        // the whole text is not a valid integer.
        retype(w.edit, QStringLiteral("1-2"));
        w.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_reports->texts,
                 QStringList{
                     QStringLiteral("'1-2' не является допустимым значением для поля 'UserCode'")});
        QTRY_VERIFY(w.edit->hasFocus());
        QCOMPARE(w.edit->text(), QStringLiteral("1-2"));
        // Posting reports the same refusal; the record stays in edit mode.
        m_reports->texts.clear();
        // The post fails, so guarded returns false. Exactly one refusal is reported, and the table
        // stays in dsEdit.
        QVERIFY(!guarded(nullptr, [&] { m_tables->ip->Post(); }));
        QCOMPARE(m_reports->texts.size(), 1);
        QCOMPARE(m_tables->ip->State(), dsEdit);
    }

    void readOnlyEditChangesNothing_data()
    {
        QTest::addColumn<bool>("tableReadOnly");
        QTest::newRow("edit read-only") << false;
        QTest::newRow("table read-only") << true;
    }
    void readOnlyEditChangesNothing()
    {
        QFETCH(bool, tableReadOnly);
        // The table's read-only flag is changed only while it is closed, then the table is
        // reopened.
        if (tableReadOnly) {
            m_tables->users->Close();
            m_tables->users->SetReadOnly(true);
            m_tables->users->Open();
        }
        EditWindow w(m_tables->usersSource, QStringLiteral("Name"));
        if (!tableReadOnly)
            w.edit->SetReadOnly(true);
        showAndFocus(w);
        QVERIFY(w.edit->isReadOnly());
        // Key presses on a read-only edit change neither the text nor the table's state, and
        // report nothing.
        retype(w.edit, QStringLiteral("Кузнецов"));
        QCOMPARE(w.edit->text(), QStringLiteral("Иванов Иван"));
        QCOMPARE(m_tables->users->State(), dsBrowse);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void typingIntoAnEmptyTableAddsARecord()
    {
        // A fixture with no users and no ip entries, so the edit starts empty.
        StaffTables empty({}, {});
        EditWindow w(empty.usersSource, QStringLiteral("Name"));
        showAndFocus(w);
        QCOMPARE(w.edit->text(), QString());
        typeText(w.edit, QStringLiteral("Новиков"));
        // The first typed character appends a record, putting the table in dsInsert.
        QCOMPARE(empty.users->State(), dsInsert);
        QCOMPARE(w.edit->text(), QStringLiteral("Новиков"));
        empty.users->Post();
        QCOMPARE(empty.users->RecordCount(), 1);
        QCOMPARE(empty.users->FieldByName(QStringLiteral("Name"))->AsString(),
                 QStringLiteral("Новиков"));
        // Code is never typed, yet it is not null after the post.
        QVERIFY(!empty.users->FieldByName(QStringLiteral("Code"))->IsNull());
    }

    void pasteFromTheMenuEditsToo()
    {
        EditWindow w(m_tables->usersSource, QStringLiteral("Name"));
        showAndFocus(w);
        w.edit->selectAll();
        // What the context menu's paste does: an edit without a key press.
        w.edit->insert(QStringLiteral("Вставлено"));
        emit w.edit->textEdited(w.edit->text());
        QCOMPARE(m_tables->users->State(), dsEdit);
        m_tables->users->Post();
        QCOMPARE(m_tables->users->FieldByName(QStringLiteral("Name"))->AsString(),
                 QStringLiteral("Вставлено"));
    }
};

// QTEST_MAIN supplies main for the test. The moc include is needed because TestDBEdit uses
// Q_OBJECT inside this .cpp file.
QTEST_MAIN(TestDBEdit)
#include "tst_dbedit.moc"
