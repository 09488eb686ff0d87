#include "../grid/LogGridFixture.h"
#include "ModalAnswer.h"
#include "controls/DualListForm.h"
#include "controls/SpeedBar.h"
#include "gridsetup/GridSetupForm.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// The toolbar's column chooser: which fields are columns, in which order.
class TestColumnChooser : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    struct Fixture
    {
        std::unique_ptr<TForm1> form;
        TAdDBGrid* grid = nullptr;
        TAdGridSetupForm* setup = nullptr;
    };

    Fixture attached(bool columns = true)
    {
        Fixture f;
        f.form = std::make_unique<TForm1>(m_data.path(), columns);
        f.grid = f.form->AdDBGrid1;
        f.form->show();
        if (QTest::qWaitForWindowExposed(f.form.get()))
            f.setup = AttachGridSetup(f.grid);
        return f;
    }

    static QStringList texts(const TStringEntries& entries)
    {
        QStringList out;
        for (const TStringEntry& e : entries)
            out << e.text;
        return out;
    }

    static QStringList fieldsOf(const TStringEntries& entries)
    {
        QStringList out;
        for (const TStringEntry& e : entries)
            out << (e.object ? static_cast<TField*>(e.object)->FieldName() : QString());
        return out;
    }

    static QStringList titles(const TAdDBGrid* grid)
    {
        QStringList out;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            out << grid->Columns()->Items(i)->Title()->Caption();
        return out;
    }

    static QStringList fieldNames(const TAdDBGrid* grid)
    {
        QStringList out;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            out << grid->Columns()->Items(i)->FieldName();
        return out;
    }

    static QListWidgetItem* entry(QListWidget* list, const QString& text)
    {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Runs the chooser; act works on its open window; then OK or Cancel.
    // Returns whether the window showed up.
    static bool runChooser(TAdGridSetupForm* setup, std::function<void(TDualListForm*)> act,
                           bool ok, QString* title = nullptr)
    {
        bool shown = false;
        whileModal([&] { QTest::mouseClick(setup->SBtnSetup, Qt::LeftButton); },
                   [&](QWidget* window) {
                       auto* form = qobject_cast<TDualListForm*>(window);
                       if (!form)
                           return;
                       shown = true;
                       if (title)
                           *title = form->windowTitle();
                       act(form);
                       QPushButton* button =
                           form->findChild<QPushButton*>(ok ? "OkBtn" : "CancelBtn");
                       QTest::mouseClick(button, Qt::LeftButton);
                   });
        return shown;
    }

    // Labels and titles of the log grid as the chooser sees them: a blank
    // title, a labelled field, an invisible one, a column without a field.
    static void prepare(TForm1& form)
    {
        TAdDBGrid* g = form.AdDBGrid1;
        g->Columns()->Items(0)->Title()->SetCaption(QStringLiteral("N п/п"));
        g->Columns()->Items(2)->Title()->SetCaption(QStringLiteral("  "));
        g->Columns()->Items(2)->SetWidth(99);
        form.Query1->FieldByName(QStringLiteral("SITE"))->SetDisplayLabel(QStringLiteral("Сайт"));
        form.Query1->FieldByName(QStringLiteral("USERNAME"))->SetVisible(false);
        // A label that differs only in case from a shown one.
        form.Query1->FieldByName(QStringLiteral("BYTESIN"))
            ->SetDisplayLabel(QStringLiteral("type"));
        g->Columns()->Delete(7); // SITE
        g->Columns()->Delete(5); // BYTESIN
        g->Columns()->Add()->SetFieldName(QStringLiteral("NOPE"));
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        createLogTable(m_data.path());
    }

    void dualListContents()
    {
        Fixture f = attached();
        prepare(*f.form);
        TStringEntries shown, hidden;
        hidden.append({QStringLiteral("old"), nullptr});
        f.setup->GetDualList(shown, hidden);
        QCOMPARE(texts(shown), QStringList({"N п/п", "TYPE", "IP_NUMBER", "DURATION", "BYTESOUT",
                                            "STARTTIME", "Запрошенный адрес"}));
        QCOMPARE(fieldsOf(shown), QStringList({"ID", "TYPE", "IP_NUMBER", "DURATION", "BYTESOUT",
                                               "STARTTIME", "DESC"}));
        QCOMPARE(texts(hidden), QStringList({"Сайт"}));
        QCOMPARE(fieldsOf(hidden), QStringList({"SITE"}));

        // A closed query has no fields: nothing to list.
        f.form->Query1->Close();
        f.setup->GetDualList(shown, hidden);
        QVERIFY(hidden.isEmpty());
        QVERIFY(shown.isEmpty());
    }

    void theDialog()
    {
        Fixture f = attached();
        QString title;
        QStringList labels, left, right;
        bool helpShown = true;
        QVERIFY(runChooser(
            f.setup,
            [&](TDualListForm* form) {
                labels << form->findChild<QLabel*>("SrcLabel")->text()
                       << form->findChild<QLabel*>("DstLabel")->text();
                left = texts(form->LeftEntries());
                right = texts(form->RightEntries());
                helpShown = !form->findChild<QPushButton*>("HelpBtn")->isHidden();
            },
            false, &title));
        QCOMPARE(title, QStringLiteral("Настройка таблицы"));
        QCOMPARE(labels, QStringList({"&Показывать", "&Не показывать"}));
        QCOMPARE(left, QStringList({"ID", "TYPE", "IP_NUMBER", "DURATION", "BYTESOUT", "BYTESIN",
                                    "STARTTIME", "SITE", "Запрошенный адрес"}));
        QCOMPARE(right, QStringList({"USERNAME"}));
        QVERIFY(!helpShown);
    }

    // A field moved to the left list becomes a column titled with its label
    // at its place in the list; one moved to the right list loses its column
    // and that column's formatting; a blank title is re-created.
    void movingFields()
    {
        Fixture f = attached();
        prepare(*f.form);
        TAdDBGrid* g = f.grid;
        g->Columns()->Items(1)->SetWidth(55); // TYPE keeps its formatting
        QVERIFY(runChooser(
            f.setup,
            [](TDualListForm* form) {
                form->DstList()->clearSelection();
                entry(form->DstList(), "Сайт")->setSelected(true);
                QTest::mouseClick(form->findChild<QPushButton*>("ExclBtn"), Qt::LeftButton);
                form->SrcList()->clearSelection();
                entry(form->SrcList(), "DURATION")->setSelected(true);
                entry(form->SrcList(), "BYTESOUT")->setSelected(true);
                QTest::mouseClick(form->findChild<QPushButton*>("IncBtn"), Qt::LeftButton);
            },
            true));
        QCOMPARE(titles(g), QStringList({"N п/п", "TYPE", "IP_NUMBER", "STARTTIME",
                                         "Запрошенный адрес", "Сайт"}));
        QCOMPARE(fieldNames(g),
                 QStringList({"ID", "TYPE", "IP_NUMBER", "STARTTIME", "DESC", "SITE"}));
        QCOMPARE(g->Columns()->Items(1)->Width(), 55);
        // The blank-titled column was re-created with default formatting.
        QVERIFY(!g->Columns()->Items(2)->WidthAssigned());

        // Moving DURATION back brings a fresh column at the end of the list.
        QVERIFY(runChooser(
            f.setup,
            [](TDualListForm* form) {
                form->DstList()->clearSelection();
                entry(form->DstList(), "DURATION")->setSelected(true);
                QTest::mouseClick(form->findChild<QPushButton*>("ExclBtn"), Qt::LeftButton);
            },
            true));
        QCOMPARE(fieldNames(g),
                 QStringList({"ID", "TYPE", "IP_NUMBER", "STARTTIME", "DESC", "SITE", "DURATION"}));
    }

    void cancelLeavesTheGrid()
    {
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        const QStringList before = fieldNames(g);
        QVERIFY(runChooser(
            f.setup,
            [](TDualListForm* form) {
                QTest::mouseClick(form->findChild<QPushButton*>("IncAllBtn"), Qt::LeftButton);
            },
            false));
        QCOMPARE(fieldNames(g), before);
    }

    // Automatic columns become one customised column per visible field.
    void automaticColumnsBecomeCustomised()
    {
        Fixture f = attached(false);
        TAdDBGrid* g = f.grid;
        f.form->Query1->FieldByName(QStringLiteral("STARTTIME"))->SetVisible(false);
        g->Columns()->RebuildColumns();
        QCOMPARE(g->Columns()->State(), csDefault);
        const QStringList before = fieldNames(g);
        QVERIFY(!before.contains(QStringLiteral("STARTTIME")));
        QVERIFY(runChooser(
            f.setup, [](TDualListForm*) {}, true));
        QCOMPARE(g->Columns()->State(), csCustomized);
        QCOMPARE(fieldNames(g), before);
    }

    // Without an open dataset the chooser does not open.
    void closedDatasetDoesNothing()
    {
        Fixture f = attached();
        f.form->Query1->Close();
        const QStringList before = fieldNames(f.grid);
        QVERIFY(!runChooser(
            f.setup, [](TDualListForm*) {}, true));
        QCOMPARE(fieldNames(f.grid), before);
    }

    void deleteAddAndOrder()
    {
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        TDataSet* ds = f.form->Query1;
        TField* desc = ds->FieldByName("DESC");
        TField* user = ds->FieldByName("USERNAME");
        TField* type = ds->FieldByName("TYPE");
        TStringEntries wanted = {
            {"запрошенный АДРЕС", desc}, {"Пользователь", user}, {"type", type}, {"TYPE", type}};
        f.setup->DelColumns(wanted);
        QCOMPARE(fieldNames(g), QStringList({"TYPE", "DESC"}));
        QCOMPARE(texts(wanted), QStringList({"Пользователь", "TYPE"}));
        f.setup->AddColumns(wanted);
        QCOMPARE(fieldNames(g), QStringList({"TYPE", "DESC", "USERNAME", "TYPE"}));
        QCOMPARE(titles(g), QStringList({"TYPE", "Запрошенный адрес", "Пользователь", "TYPE"}));
        f.setup->OrderColumns(
            {{"Пользователь", user}, {"нет такого", nullptr}, {"Запрошенный адрес", desc}});
        QCOMPARE(titles(g), QStringList({"Пользователь", "TYPE", "Запрошенный адрес", "TYPE"}));
    }

    // Titles match with Latin letters in any case; everything else exactly.
    void columnByTitle_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("found");
        QTest::newRow("Latin case") << "Desc"
                                    << "DESC" << true;
        QTest::newRow("mixed") << "IP-адрес"
                               << "ip-адрес" << true;
        QTest::newRow("Cyrillic case") << "Адрес"
                                       << "адрес" << false;
        QTest::newRow("blank differs") << "Адрес "
                                       << "Адрес" << false;
        QTest::newRow("Latin-1 letter") << "é"
                                        << "É" << false;
    }
    void columnByTitle()
    {
        QFETCH(QString, caption);
        QFETCH(QString, wanted);
        QFETCH(bool, found);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        g->Columns()->Items(4)->Title()->SetCaption(caption);
        g->Columns()->Items(6)->Title()->SetCaption(caption);
        TColumn* c = f.setup->ColumnByTitle(wanted);
        QCOMPARE(c, found ? g->Columns()->Items(4) : nullptr);
    }
};

QTEST_MAIN(TestColumnChooser)
#include "tst_columnchooser.moc"
