#include "KeyInput.h"
#include "ReportedErrors.h"
#include "StaffTablesFixture.h"
#include "controls/DBEdit.h"
#include "controls/DBNavigator.h"
#include "controls/ErrorReport.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <stdexcept>

class TestDBNavigator : public QObject
{
    Q_OBJECT

    std::unique_ptr<StaffTables> m_tables;
    std::unique_ptr<ReportedErrors> m_reports;

    static QStringList staff()
    {
        return {QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Сидоров")};
    }
    QString currentName() const
    {
        return m_tables->users->FieldByName(QStringLiteral("Name"))->AsString();
    }
    // The staff navigator of the program: insert, delete, post, cancel.
    std::unique_ptr<TDBNavigator> makeNavigator()
    {
        auto nav = std::make_unique<TDBNavigator>();
        nav->SetDataSource(m_tables->usersSource);
        nav->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel});
        return nav;
    }
    static void click(TDBNavigator& nav, TNavigateBtn which)
    {
        QTest::mouseClick(nav.button(which), Qt::LeftButton);
    }
    static QString enabledButtons(const TDBNavigator& nav)
    {
        const char* names[] = {"first",  "prior", "next", "last",   "insert",
                               "delete", "edit",  "post", "cancel", "refresh"};
        QStringList out;
        for (int i = 0; i < TDBNavigator::kButtonCount; ++i) {
            if (nav.button(TNavigateBtn(i))->isEnabled())
                out << QLatin1String(names[i]);
        }
        return out.join(QLatin1Char(' '));
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void init()
    {
        m_tables = std::make_unique<StaffTables>(staff(), QList<IpEntry>{});
        m_reports = std::make_unique<ReportedErrors>();
    }
    void cleanup()
    {
        m_reports.reset();
        m_tables.reset();
    }

    void buttonsFollowTheDataSet_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("first record") << "first"
                                      << "next last insert delete edit refresh";
        QTest::newRow("middle record") << "middle"
                                       << "first prior next last insert delete edit refresh";
        QTest::newRow("last record") << "last"
                                     << "first prior insert delete edit refresh";
        QTest::newRow("editing") << "edit"
                                 << "next last insert delete post cancel refresh";
        QTest::newRow("inserting") << "insert"
                                   << "next last insert delete post cancel refresh";
        QTest::newRow("empty") << "empty"
                               << "insert edit refresh";
        QTest::newRow("read-only") << "readonly"
                                   << "next last refresh";
        QTest::newRow("closed") << "closed"
                                << "";
    }
    void buttonsFollowTheDataSet()
    {
        QFETCH(QString, state);
        QFETCH(QString, enabled);
        TTable* users = m_tables->users;
        TDBNavigator nav;
        nav.SetDataSource(m_tables->usersSource);
        if (state == QLatin1String("middle")) {
            users->Next();
        } else if (state == QLatin1String("last")) {
            users->Last();
        } else if (state == QLatin1String("edit")) {
            users->Edit();
        } else if (state == QLatin1String("insert")) {
            users->Insert();
        } else if (state == QLatin1String("empty")) {
            while (!users->IsEmpty())
                users->Delete();
        } else if (state == QLatin1String("readonly")) {
            users->Close();
            users->SetReadOnly(true);
            users->Open();
        } else if (state == QLatin1String("closed")) {
            users->Close();
        }
        QCOMPARE(enabledButtons(nav), enabled);
    }

    void visibleButtons()
    {
        auto nav = makeNavigator();
        const std::vector<TNavigateBtn> four{nbInsert, nbDelete, nbPost, nbCancel};
        QVERIFY(nav->VisibleButtons() == four);
        for (int i = 0; i < TDBNavigator::kButtonCount; ++i) {
            const bool listed = std::find(four.begin(), four.end(), TNavigateBtn(i)) != four.end();
            QCOMPARE(nav->button(TNavigateBtn(i))->isVisibleTo(nav.get()), listed);
            // The buttons leave the focus where it is.
            QCOMPARE(nav->button(TNavigateBtn(i))->focusPolicy(), Qt::NoFocus);
        }
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("Cancel keeps the record") << false << staff();
        QTest::newRow("OK deletes it")
            << true << QStringList{QStringLiteral("Иванов"), QStringLiteral("Сидоров")};
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, left);
        auto nav = makeNavigator();
        QStringList questions;
        nav->setConfirmation([&](QWidget* parent, const QString& q) {
            questions << q;
            return parent == nav.get() && answer;
        });
        m_tables->users->Next();
        click(*nav, nbDelete);
        QCOMPARE(questions, QStringList{QStringLiteral("Удалить запись?")});
        QStringList names;
        for (m_tables->users->First(); !m_tables->users->Eof(); m_tables->users->Next())
            names << currentName();
        QCOMPARE(names, left);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void deleteWithoutQuestion()
    {
        auto nav = makeNavigator();
        nav->SetConfirmDelete(false);
        int questions = 0;
        nav->setConfirmation([&](QWidget*, const QString&) { return ++questions, false; });
        click(*nav, nbDelete);
        QCOMPARE(questions, 0);
        QCOMPARE(m_tables->users->RecordCount(), 2);
        QCOMPARE(currentName(), QStringLiteral("Петров"));
    }

    // The real question: a message box with OK and Cancel.
    void questionIsAMessageBoxWithOkAndCancel()
    {
        QWidget window;
        auto* nav = new TDBNavigator(&window);
        nav->SetDataSource(m_tables->usersSource);
        window.show();
        QString text;
        QMessageBox::StandardButtons buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            buttons = box->standardButtons();
            box->button(QMessageBox::Cancel)->click();
        });
        click(*nav, nbDelete);
        QCOMPARE(text, QStringLiteral("Удалить запись?"));
        QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(m_tables->users->RecordCount(), 3);
    }

    void insertPostAndCancel()
    {
        auto nav = makeNavigator();
        TTable* users = m_tables->users;
        users->Next();
        click(*nav, nbInsert);
        QCOMPARE(users->State(), dsInsert);
        QCOMPARE(users->RecNo(), 2);
        click(*nav, nbCancel);
        QCOMPARE(users->State(), dsBrowse);
        QCOMPARE(users->RecordCount(), 3);
        QCOMPARE(currentName(), QStringLiteral("Петров"));

        click(*nav, nbInsert);
        users->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Новиков"));
        click(*nav, nbPost);
        QCOMPARE(users->State(), dsBrowse);
        QCOMPARE(users->RecordCount(), 4);
        QCOMPARE(currentName(), QStringLiteral("Новиков"));
        QCOMPARE(users->FieldByName(QStringLiteral("Code"))->AsInteger(), 4);

        users->Edit();
        users->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Опечатка"));
        click(*nav, nbCancel);
        QCOMPARE(currentName(), QStringLiteral("Новиков"));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Post on a new record left untouched drops it, as moving away does:
    // no blank record is stored.
    void postOfAnUntouchedNewRecordDropsIt()
    {
        auto nav = makeNavigator();
        TTable* users = m_tables->users;
        users->Next();
        click(*nav, nbInsert);
        QCOMPARE(users->State(), dsInsert);
        click(*nav, nbPost);
        QCOMPARE(users->State(), dsBrowse);
        QCOMPARE(users->RecordCount(), 3);
        QCOMPARE(currentName(), QStringLiteral("Петров"));
        QCOMPARE(openTableFile(m_tables->path() + QStringLiteral("/users.db"), true)->recordCount(),
                 3);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void movesThroughTheRecords()
    {
        TDBNavigator nav;
        nav.SetDataSource(m_tables->usersSource);
        click(nav, nbLast);
        QCOMPARE(currentName(), QStringLiteral("Сидоров"));
        click(nav, nbPrior);
        QCOMPARE(currentName(), QStringLiteral("Петров"));
        click(nav, nbFirst);
        QCOMPARE(currentName(), QStringLiteral("Иванов"));
        click(nav, nbNext);
        QCOMPARE(currentName(), QStringLiteral("Петров"));
    }

    // Post takes the text the focused edit holds; the edit keeps the focus.
    void postTakesThePendingEdit()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new TDBEdit(&window);
        edit->SetDataSource(m_tables->usersSource);
        edit->SetDataField(QStringLiteral("Name"));
        auto* nav = new TDBNavigator(&window);
        nav->SetDataSource(m_tables->usersSource);
        layout->addWidget(edit);
        layout->addWidget(nav);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        edit->selectAll();
        typeText(edit, QStringLiteral("Кузнецов"));
        click(*nav, nbPost);
        QVERIFY(edit->hasFocus());
        QCOMPARE(m_tables->users->State(), dsBrowse);
        QCOMPARE(currentName(), QStringLiteral("Кузнецов"));
    }

    void errorsAreReported()
    {
        auto nav = makeNavigator();
        nav->BeforeAction = [](TNavigateBtn b) {
            if (b == nbInsert)
                throw std::runtime_error("вставка запрещена");
        };
        QList<TNavigateBtn> done;
        nav->OnClick = [&](TNavigateBtn b) { done << b; };
        click(*nav, nbInsert);
        QCOMPARE(m_reports->texts, QStringList{QStringLiteral("вставка запрещена")});
        QCOMPARE(m_tables->users->State(), dsBrowse);
        QVERIFY(done.isEmpty());

        // A value the field refuses: the post fails, the record stays in edit.
        m_reports->texts.clear();
        QWidget window;
        auto* edit = new TDBEdit(&window);
        edit->SetDataSource(m_tables->ipSource);
        edit->SetDataField(QStringLiteral("UserCode"));
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        typeText(edit, QStringLiteral("1-2"));
        QCOMPARE(m_tables->ip->State(), dsInsert);
        nav->SetDataSource(m_tables->ipSource);
        click(*nav, nbPost);
        QCOMPARE(m_reports->texts,
                 QStringList{
                     QStringLiteral("'1-2' не является допустимым значением для поля 'UserCode'")});
        QCOMPARE(m_tables->ip->State(), dsInsert);
        QVERIFY(done.isEmpty());
        click(*nav, nbCancel);
        QCOMPARE(done, QList<TNavigateBtn>{nbCancel});
        QVERIFY(m_tables->ip->IsEmpty());
    }
};

QTEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
