#include "KeyInput.h"
#include "ReportedErrors.h"
#include "StaffTablesFixture.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// The staff grid of the program: the Name column over the staff table, its
// navigator, and a plain edit to move the focus to.
class StaffGridWindow : public QWidget
{
public:
    explicit StaffGridWindow(TDataSource* source)
    {
        auto* layout = new QVBoxLayout(this);
        grid = new TDBGrid(this);
        grid->SetDataSource(source);
        TColumn* name = grid->Columns()->Add();
        name->SetFieldName(QStringLiteral("Name"));
        name->SetWidth(207);
        navigator = new TDBNavigator(this);
        navigator->SetDataSource(source);
        navigator->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel});
        other = new QLineEdit(this);
        layout->addWidget(grid);
        layout->addWidget(navigator);
        layout->addWidget(other);
        resize(260, 240);
    }
    TDBGrid* grid;
    TDBNavigator* navigator;
    QLineEdit* other;
};

class TestDBGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<StaffTables> m_tables;
    std::unique_ptr<ReportedErrors> m_reports;

    static void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    static QLineEdit* editor(TDBGrid* grid)
    {
        return grid->findChild<QLineEdit*>(QStringLiteral("InplaceEditor"));
    }
    // Types as a user does: the first character opens the editor, which
    // takes the rest.
    static void typeAtFocus(const QString& text)
    {
        for (const QChar c : text)
            typeText(QApplication::focusWidget(), QString(c));
    }
    QString currentName() const
    {
        return m_tables->users->FieldByName(QStringLiteral("Name"))->AsString();
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void init()
    {
        m_tables = std::make_unique<StaffTables>(
            QStringList{QStringLiteral("Иванов"), QStringLiteral("Петров")}, QList<IpEntry>{});
        m_reports = std::make_unique<ReportedErrors>();
    }
    void cleanup()
    {
        m_reports.reset();
        m_tables.reset();
    }

    // A post or cancel that does not come from the grid closes its editor:
    // the text went into the record or was dropped with it, and the next
    // key opens a fresh editor on the record that is current then.
    void postOrCancelElsewhereClosesTheEditor_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<QString>("stored");
        QTest::newRow("post") << true << "Петрова";
        QTest::newRow("cancel") << false << "Петров";
    }
    void postOrCancelElsewhereClosesTheEditor()
    {
        QFETCH(bool, post);
        QFETCH(QString, stored);
        StaffGridWindow w(m_tables->usersSource);
        showActive(w);
        m_tables->users->Next();
        w.grid->setFocus();
        QTest::keyClick(w.grid, Qt::Key_F2);
        QVERIFY(w.grid->EditorMode());
        QTest::keyClick(editor(w.grid), Qt::Key_End);
        typeText(editor(w.grid), QStringLiteral("а"));
        QTest::mouseClick(w.navigator->button(post ? nbPost : nbCancel), Qt::LeftButton);
        QCOMPARE(m_tables->users->State(), dsBrowse);
        QCOMPARE(currentName(), stored);
        QVERIFY(!w.grid->EditorMode());
        QVERIFY(w.grid->hasFocus());

        typeAtFocus(QStringLiteral("Сидоров"));
        QCOMPARE(editor(w.grid)->text(), QStringLiteral("Сидоров"));
        QTest::keyClick(editor(w.grid), Qt::Key_Return);
        QCOMPARE(currentName(), QStringLiteral("Сидоров"));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The vertical bar follows the records at once, without a resize: it
    // shows when the dataset is reopened with more records than fit and
    // goes when the dataset closes.
    void scrollBarFollowsAReopenedDataSet()
    {
        StaffGridWindow w(m_tables->usersSource);
        showActive(w);
        QScrollBar* bar = w.grid->verticalScrollBar();
        QVERIFY(!bar->isVisible());
        const int visible = w.grid->VisibleRowCount();
        QVERIFY(visible > 2);

        m_tables->users->Close();
        {
            auto users = openTableFile(m_tables->path() + QStringLiteral("/users.db"), false);
            for (int i = 0; i < 3 * visible; ++i)
                users->appendRecord({QVariant(), QStringLiteral("Сотрудник %1").arg(i)});
        }
        m_tables->users->Open();
        QCoreApplication::sendPostedEvents(); // the scroll area's own follow-up calls
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 2 + 3 * visible - visible);

        m_tables->users->Close();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!bar->isVisible());
    }

    // An editor closed while another control has the focus leaves it there.
    void closingTheEditorLeavesTheFocusWhereItIs()
    {
        StaffGridWindow w(m_tables->usersSource);
        showActive(w);
        w.grid->setFocus();
        QTest::keyClick(w.grid, Qt::Key_Insert);
        typeAtFocus(QStringLiteral("Новиков"));
        w.other->setFocus();
        QVERIFY(w.grid->EditorMode());
        m_tables->users->Post();
        QVERIFY(!w.grid->EditorMode());
        QVERIFY(w.other->hasFocus());
        QCOMPARE(currentName(), QStringLiteral("Новиков"));
        QCOMPARE(m_tables->users->RecordCount(), 3);
    }

    // Ctrl+Delete asks through the program's messages first: OK and Cancel,
    // and Cancel keeps the record.
    void ctrlDeleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("Cancel keeps the record") << false << 2;
        QTest::newRow("OK deletes it") << true << 1;
    }
    void ctrlDeleteAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(int, left);
        struct Asked : MessageReceivers
        {
            QStringList questions;
            QList<Answers> answers;
            bool answer = false;
            bool confirm(QWidget*, const QString& question, Answers kind, const QString&) override
            {
                questions << question;
                answers << kind;
                return answer;
            }
        } asked;
        asked.answer = answer;
        TestEnvironment environment;
        environment.setPart<UserMessages>(&asked);
        StaffGridWindow w(m_tables->usersSource);
        w.grid->SetOptions(w.grid->Options() | dgEditing | dgConfirmDelete);
        showActive(w);
        w.grid->setFocus();
        QTest::keyClick(w.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(asked.questions, QStringList{QStringLiteral("Удалить запись?")});
        QCOMPARE(asked.answers, QList<UserMessages::Answers>{UserMessages::Answers::OkCancel});
        QCOMPARE(m_tables->users->RecordCount(), left);
    }
};

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
