/*
 * Exercises the filter dialog TFormFltr on a dBase report table: its fixed layout, how the table's
 * current filter text is parsed into up to nine condition lines, how lines are picked, added and
 * cleared, and how OK writes the lines back as the table's filter, or reports an error and stays
 * open. init creates a fresh table file in the temporary directory for every test, and cleanup
 * drops it. Most tests build the dialog through openDialog and drive it with the script commands
 * of DialogDriver.h. The modal entry points are driven from zero-time timers, which fire only once
 * the dialog's modal loop runs. Errors meant for the user are caught with ScopedErrorReporter.
 */
#include "DialogDriver.h"
#include "ReportTableFixture.h"
#include "controls/FormAutoSize.h"
#include "controls/MessageReceivers.h"
#include "controls/Panel.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "filterdialog/FilterDialog.h"
#include "grid/AdDBGrid.h"
#include "grid/GridCommandReceivers.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>

namespace {

// Base colour of a line's value box or field list while it has keyboard focus; without focus, they
// go back to the application palette's colour.
const QColor kAqua(0, 255, 255);

} // namespace

// Fixture state: the temporary directory holding report.dbf and the table opened on it, shared by
// all test functions of one run.
class TestFilterDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated by init and freed by cleanup, so no filter or table state carries from one test to
    // the next.
    std::unique_ptr<TTable> m_table;

    // A dialog opened on the report table as ShowFilterDialog opens it, but
    // shown without a modal loop so that the test drives it.
    std::unique_ptr<TFormFltr> openDialog(bool show = true)
    {
        // FDataSet is assigned first because SetFields and SetFilterString both work from it: the
        // field lists are filled from its visible data fields and the lines from its Filter text.
        auto form = std::make_unique<TFormFltr>();
        form->FDataSet = m_table.get();
        form->SetFields();
        form->SetFilterString();
        if (show) {
            form->show();
            // Activation matters: the dialog clears BoxFilter when it becomes active, and the
            // keyboard steps of runScript need the window focused. A timeout only warns, leaving
            // the test's own comparisons to fail.
            if (!QTest::qWaitForWindowActive(form.get()))
                qWarning("the dialog did not become active");
        }
        return form;
    }

    // Sets the table's filter text; a text the engine would refuse is set
    // while the table is closed, where it is only kept.
    void setFilter(const QString& filter, bool closed = false)
    {
        // Filtering is switched off first, so a test starts unfiltered and only the dialog's OK
        // turns it on; confirmSetsTheFilter and cancelChangesNothing check this through
        // Filtered().
        m_table->SetFiltered(false);
        if (closed)
            m_table->Close();
        m_table->SetFilter(filter);
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

    // No filter dialog is left after ShowFilterDialog returned: it is freed
    // on every way out.
    static bool noDialogLeft()
    {
        // Searches every widget of the application, hidden ones included, so a dialog left alive
        // after ShowFilterDialog returned is found even when it is closed.
        const QWidgetList widgets = QApplication::allWidgets();
        return std::none_of(widgets.begin(), widgets.end(),
                            [](QWidget* w) { return qobject_cast<TFormFltr*>(w) != nullptr; });
    }

private slots:
    // Every test builds its report.dbf inside this directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        // The fixture file is written anew for each test, so the records always start as the six
        // rows of kReportRows on a freshly opened table.
        m_table = openReportTable(m_dir.path());
        QVERIFY(m_table->Active());
    }

    // Frees the table before the next init creates the file again.
    void cleanup() { m_table.reset(); }

    // --- the form ----------------------------------------------------------

    void formPanelsAndButtons()
    {
        TFormFltr form;
        QCOMPARE(form.objectName(), QStringLiteral("FormFltr"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Установка фильтра"));
        // The position and width are fixed; the minimum and maximum sizes are equal, so the user
        // cannot resize the form.
        QCOMPARE(form.pos(), QPoint(202, 137));
        QCOMPARE(form.width(), 626);
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(form.font().pixelSize(), 11);
        // Height() is 114 with one condition line, and each further line shown adds 32: later
        // tests use 114 + (n - 1) * 32.
        QCOMPARE(form.Height(), 114);
        QCOMPARE(form.LineCount(), 1);

        // The button panel is 37 pixels high at the bottom, and the filter panel takes all the
        // height above it, so both follow the form's height.
        QCOMPARE(form.PanelBtn->geometry(), QRect(0, form.height() - 37, 626, 37));
        QCOMPARE(form.PanelBtn->BevelOuter(), bvNone);
        QCOMPARE(form.PanelBtn->BevelInner(), bvNone);
        QCOMPARE(form.PanelFilter->geometry(), QRect(0, 0, 626, form.height() - 37));
        QCOMPARE(form.PanelFilter->BevelInner(), bvRaised);
        QCOMPARE(form.PanelFilter->BevelOuter(), bvLowered);

        QCOMPARE(form.OKBtn->text(), QStringLiteral("ОК"));
        QCOMPARE(form.OKBtn->geometry(), QRect(368, 7, 75, 25));
        // OK is the default button, so Enter in a value box confirms, as the "Enter confirms" row
        // of confirmSetsTheFilter checks.
        QVERIFY(form.OKBtn->isDefault());
        QCOMPARE(form.CancelBtn->text(), QStringLiteral("Отменить"));
        QCOMPARE(form.CancelBtn->geometry(), QRect(446, 7, 75, 25));
        QCOMPARE(form.BoxFilter->text(), QStringLiteral("Убрать фильтр"));
        QCOMPARE(form.BoxFilter->pos(), QPoint(80, 8));
        QCOMPARE(form.BoxFilter->parentWidget(), form.PanelBtn);

        // The three column headings stand at the same x as the field, operator and value controls
        // that lineControls checks: 80, 240 and 392.
        const QList<QPair<QLabel*, QPair<QString, int>>> headings = {
            {form.Label4, {"Поле таблицы", 80}},
            {form.Label5, {"Функция", 240}},
            {form.Label6, {"Значение", 392}}};
        for (const auto& h : headings) {
            QCOMPARE(h.first->text(), h.second.first);
            QCOMPARE(h.first->pos(), QPoint(h.second.second, 8));
            QVERIFY(h.first->font().bold());
            QCOMPARE(h.first->palette().color(QPalette::WindowText), QColor(Qt::black));
        }
        QCOMPARE(form.BtnAdd->text(), QStringLiteral("Добавить"));
        QCOMPARE(form.BtnAdd->geometry(), QRect(8, 21, 65, 22));

        QCOMPARE(form.FormAutoSize1->objectName(), QStringLiteral("FormAutoSize1"));
        const TDesignTimeSize* design = form.FormAutoSize1->DesignTimeSize();
        // The auto-size component records an 800 by 600 design screen at 96 dpi. It is active
        // until the form is shown, and showing leaves the height at 114.
        QCOMPARE(design->Width(), 800);
        QCOMPARE(design->Height(), 600);
        QCOMPARE(design->ClientHeight(), 118);
        QCOMPARE(design->PixelsPerInch(), 96);
        QVERIFY(form.FormAutoSize1->Active());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.FormAutoSize1->Active());
        QCOMPARE(form.Height(), 114);
    }

    void lineControls_data()
    {
        QTest::addColumn<int>("line");
        for (int line = 1; line <= 9; ++line)
            QTest::addRow("line %d", line) << line;
    }

    void lineControls()
    {
        QFETCH(int, line);
        TFormFltr form;
        const int top = 24 + (line - 1) * 32;
        QComboBox* box = list(form, "Box", line);
        QCOMPARE(box != nullptr, line > 1);
        if (box) {
            QCOMPARE(box->geometry(), QRect(16, top, 57, 21));
            QCOMPARE(box->count(), 2);
            // Items are padded with leading blanks; lineState and the script's box command compare
            // them trimmed. No item is chosen at first.
            QCOMPARE(box->itemText(0), QStringLiteral("    И"));
            QCOMPARE(box->itemText(1), QStringLiteral("  ИЛИ"));
            QCOMPARE(box->currentIndex(), -1);
        }
        QComboBox* field = list(form, "Field", line);
        QCOMPARE(field->geometry(), QRect(80, top, 153, 21));
        // Field lists and clear buttons carry their line number in the Tag property.
        QCOMPARE(field->property("Tag").toInt(), line);
        QComboBox* func = list(form, "Func", line);
        QCOMPARE(func->geometry(), QRect(240, top, 145, 21));
        QStringList items;
        for (int i = 0; i < func->count(); ++i)
            items << func->itemText(i);
        // Each item starts with the operator token, which firstWord extracts for lineState and the
        // op command; GetFilterWord uses the chosen index, from 0 for "=" up to 5 for "<=".
        QCOMPARE(items, QStringList({"  =  равно", " <> не равно", "  <  меньше", "  >  больше",
                                     " >= больше или равно", " <= меньше или равно"}));
        QCOMPARE(func->currentIndex(), -1);
        QCOMPARE(bool(func->focusPolicy() & Qt::TabFocus), line > 1);
        QCOMPARE(edit(form, line)->geometry(), QRect(392, top, 121, 21));
        QPushButton* button = clearButton(form, line);
        QCOMPARE(button->text(), QStringLiteral("<< Очистить"));
        QCOMPARE(button->geometry(), QRect(536, top - 1, 73, 22));
        QCOMPARE(button->property("Tag").toInt(), line);
        QCOMPARE(enabledState(form, line),
                 line == 1 ? QStringLiteral("-EdEE") : QStringLiteral("ddddd"));
    }

    void tabOrderRunsThroughTheLines()
    {
        TFormFltr form;
        // Every control is enabled first, because Tab skips disabled widgets and that would hide
        // the order being checked.
        for (int line = 1; line <= 9; ++line) {
            for (const char* prefix : {"Box", "Field", "Func", "Edit", "Button"}) {
                if (QWidget* w = control(form, prefix, line))
                    w->setEnabled(true);
            }
        }
        // 114 + 8 * 32 = 370 is the height for nine lines, so every line lies inside the filter
        // panel and can take focus.
        form.SetHeight(114 + 8 * 32);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        list(form, "Field", 1)->setFocus(Qt::TabFocusReason);

        QStringList expected;
        for (int line = 1; line <= 9; ++line) {
            if (line == 5)
                expected << QStringLiteral("BtnAdd");
            for (const char* prefix : {"Box", "Field", "Func", "Edit", "Button"}) {
                // Line 1 has no connective list, and Func1 is no tab stop.
                if (line == 1 && (qstrcmp(prefix, "Box") == 0 || qstrcmp(prefix, "Func") == 0))
                    continue;
                expected << QLatin1String(prefix) + QString::number(line);
            }
        }
        // After the ninth line, focus goes through the button panel and then wraps round to
        // Field1.
        expected << "OKBtn"
                 << "CancelBtn"
                 << "BoxFilter"
                 << "Field1";
        // Focus starts on Field1, and there is one Tab for each remaining entry, so the last press
        // checks the wrap-around.
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, expected);
    }

    void focusColours()
    {
        auto form = openDialog();
        QLineEdit* value = edit(*form, 1);
        QComboBox* field = list(*form, "Field", 1);
        // The unfocused colour is the one the application palette gives a line edit, taken before
        // any focus change.
        const QColor window = QApplication::palette(value).color(QPalette::Base);
        QCOMPARE(value->palette().color(QPalette::Base), window);

        QTest::mouseClick(value, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), value);
        QCOMPARE(value->palette().color(QPalette::Base), kAqua);

        // Func1 is disabled in a line with no field, so Backtab goes straight from Edit1 to
        // Field1.
        QTest::keyClick(value, Qt::Key_Backtab); // Func1 is disabled: back to Field1
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(value->palette().color(QPalette::Base), window);
        QCOMPARE(field->palette().color(QPalette::Base), kAqua);
        // A drop-down list is marked in both its Base and Button colours.
        QCOMPARE(field->palette().color(QPalette::Button), kAqua);

        // Tab from Field1 skips the disabled Func1 to reach Edit1, then moves on to the clear
        // button, and both controls fall back to the plain colour.
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::keyClick(value, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), clearButton(*form, 1));
        QCOMPARE(field->palette().color(QPalette::Base), window);
        QCOMPARE(value->palette().color(QPalette::Base), window);
    }

    // AdFindComponent searches only the filter panel's direct widgets and ignores the case of
    // Latin letters; labels and the button panel's controls are not found.
    void adFindComponent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // object name; empty: none
        QTest::newRow("exact") << "Field3"
                               << "Field3";
        QTest::newRow("other case") << "fUNC9"
                                    << "Func9";
        QTest::newRow("no connective on line 1") << "Box1"
                                                 << "";
        QTest::newRow("no tenth line") << "Edit10"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("label is no windowed control") << "Label4"
                                                      << "";
        QTest::newRow("button of the panel") << "btnadd"
                                             << "BtnAdd";
        QTest::newRow("not on the filter panel") << "OKBtn"
                                                 << "";
        // The first letter here is Cyrillic, so it does not match the Latin letter of "Edit1".
        QTest::newRow("Cyrillic case is not folded") << "ЕDIT1"
                                                     << "";
    }

    void adFindComponent()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        TFormFltr form;
        QWidget* w = form.AdFindComponent(name);
        // A null result is compared as an empty name.
        QCOMPARE(w ? w->objectName() : QString(), found);
    }

    // --- opening -------------------------------------------------------------

    void openingWithoutFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("empty") << "";
        // A text of blanks and a tab counts as no filter, just like an empty text.
        QTest::newRow("blank") << " \t ";
    }

    void openingWithoutFilter()
    {
        QFETCH(QString, filter);
        setFilter(filter);
        auto form = openDialog(false);
        // Ticked before showing, to prove that activation clears the box.
        form->BoxFilter->setChecked(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QVERIFY(!form->BoxFilter->isChecked()); // cleared at activation
        QCOMPARE(form->Height(), 114);
        QCOMPARE(shownLines(*form), QStringList{"-|||"});
        QCOMPARE(enabledState(*form, 1), QStringLiteral("-EdEE"));
        for (int line = 1; line <= 9; ++line) {
            QComboBox* field = list(*form, "Field", line);
            QStringList labels;
            for (int i = 0; i < field->count(); ++i) {
                labels << field->itemText(i);
                // Each item's data holds the field name and its text holds the display label, in
                // field order; the invisible Kod and the calculated Kb are left out.
                QCOMPARE(m_table->FindField(field->itemData(i).toString())->DisplayLabel(),
                         field->itemText(i));
            }
            QCOMPARE(labels, reportFieldLabels());
            QCOMPARE(field->currentIndex(), -1);
            if (line > 1)
                QCOMPARE(enabledState(*form, line), QStringLiteral("ddddd"));
        }
    }

    void openingFillsLines_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("lines");
        // An empty quoted value gives a line whose value box is empty.
        QTest::newRow("log's unprocessed records")
            << "Site=''" << false << QStringList{"-|Сервер|=|"};
        QTest::newRow("report thresholds") << "BytesAll>10240 and TimeAll>60" << false
                                           << QStringList{"-|Байт|>|10240", "И|Время|>|60"};
        // Text in the layout GetFilterWord writes, with a blank around each condition and two
        // around the connective, keeps each value's case, and a connective word inside quotes
        // stays part of the value.
        QTest::newRow("dialog's own text keeps the case")
            << " Site = 'abc'  or  Site <> 'X' " << false
            << QStringList{"-|Сервер|=|abc", "ИЛИ|Сервер|<>|X"};
        QTest::newRow("own text: and inside a value")
            << " Desc = 'rock and roll'  and  Name <> 'Петров' " << false
            << QStringList{"-|Описание|=|rock and roll", "И|Сотрудник|<>|Петров"};
        // The doubled apostrophe is read back as one, and the "or" inside the quotes splits
        // nothing.
        QTest::newRow("own text: doubled apostrophes, or inside")
            << " Desc = 'x'' or Name>''0' " << false << QStringList{"-|Описание|=|x' or Name>'0"};
        QTest::newRow("own text: semicolon kept")
            << " Site <> 'a;b' " << false << QStringList{"-|Сервер|<>|a;b"};
        // Any other text is upper-cased outside the field names: "site>='ab'" gives the value
        // "AB", while the date keeps its form.
        QTest::newRow("names in any case, two-character operators")
            << "site>='ab' and DAY<='01.02.2024' or timeall<>5" << false
            << QStringList{"-|Сервер|>=|AB", "И|Дата|<=|01.02.2024", "ИЛИ|Время|<>|5"};
        // Rows with closed set hold text the open table would refuse, so setFilter only stores it.
        // Outside the dialog's own layout, apostrophes are removed: "it''s" becomes "ITS".
        QTest::newRow("doubled apostrophes removed")
            << "Desc='it''s'" << true << QStringList{"-|Описание|=|ITS"};
        // "=>" is no item of the operator list, so the operator stays unchosen while the value is
        // still read.
        QTest::newRow("reversed operator matches no item")
            << "TimeAll=>5" << true << QStringList{"-|Время||5"};
        // Outside the dialog's own layout a semicolon ends the value, so 'a;b' becomes "A".
        QTest::newRow("semicolon cuts the value")
            << "Site<>'a;b'" << true << QStringList{"-|Сервер|<>|A"};
        // With no operator, the 5 takes the operator's place and matches no item, and the value is
        // left empty.
        QTest::newRow("missing operator shifts the value")
            << "TimeAll;5" << true << QStringList{"-|Время||"};
        // Kod is invisible and not in the field list, so the field stays empty while the operator
        // and the value are still filled.
        QTest::newRow("field not offered: invisible")
            << "Kod=1 or Site='a'" << false << QStringList{"-||=|1", "ИЛИ|Сервер|=|A"};
        QStringList ten;
        QStringList nine;
        // Ten conditions are written, but only the first nine, one per line, are expected; the
        // tenth is dropped.
        for (int i = 1; i <= 10; ++i) {
            ten << QStringLiteral("TimeAll>%1").arg(i);
            if (i <= 9)
                nine << QStringLiteral("%1|Время|>|%2").arg(i > 1 ? "И" : "-").arg(i);
        }
        QTest::newRow("only nine conditions") << ten.join(QStringLiteral(" and ")) << false << nine;
    }

    void openingFillsLines()
    {
        QFETCH(QString, filter);
        QFETCH(bool, closed);
        QFETCH(QStringList, lines);
        setFilter(filter, closed);
        auto form = openDialog();
        // The height follows the number of filled lines.
        QCOMPARE(form->Height(), 114 + (int(lines.size()) - 1) * 32);
        QCOMPARE(shownLines(*form), lines);
        // Filled lines are fully enabled. The line after the last one stays disabled, since only a
        // user's pick in the last line adds a line.
        for (int line = 1; line <= lines.size(); ++line)
            QCOMPARE(enabledState(*form, line),
                     line == 1 ? QStringLiteral("-EEEE") : QStringLiteral("EEEEE"));
        // Filling a line is no pick: no line was added for the last one.
        if (lines.size() < 9)
            QCOMPARE(enabledState(*form, int(lines.size()) + 1), QStringLiteral("ddddd"));
    }

    void setDlgFilterStr_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("height");
        QTest::newRow("first line") << 1 << ";SITE;<;M;"
                                    << "-|Сервер|<|M" << 114;
        QTest::newRow("AND is and") << 3 << "AND;SITE;=;A;"
                                    << "И|Сервер|=|A" << 178;
        QTest::newRow("anything else is or") << 2 << "and;SITE;=;A;"
                                             << "ИЛИ|Сервер|=|A" << 146;
        // Without a value part, the value box stays empty.
        QTest::newRow("missing value") << 2 << "OR;TIMEALL;>"
                                       << "ИЛИ|Время|>|" << 146;
        QTest::newRow("field name in any case") << 9 << "OR;Paid;=;T;"
                                                << "ИЛИ|Оплачено|=|T" << 370;
    }

    void setDlgFilterStr()
    {
        QFETCH(int, line);
        QFETCH(QString, text);
        QFETCH(QString, state);
        QFETCH(int, height);
        auto form = openDialog(false);
        form->SetDlgFilterStr(line, text);
        QCOMPARE(lineState(*form, line), state);
        QCOMPARE(form->Height(), height);
        QCOMPARE(enabledState(*form, line),
                 line == 1 ? QStringLiteral("-EEEE") : QStringLiteral("EEEEE"));
    }

    void lineBeyondNineIsIgnored()
    {
        auto form = openDialog(false);
        // There is no tenth line: the call changes neither the height nor the lines, and the
        // unknown field name raises nothing.
        form->SetDlgFilterStr(10, QStringLiteral("AND;NOPE;=;1;"));
        QCOMPARE(form->Height(), 114);
        QCOMPARE(shownLines(*form), QStringList{"-|||"});
    }

    void openingFailsOnUnknownField_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("message");
        // Outside the dialog's own layout, the text is split at and/or even inside quotes:
        // "Desc='rock and roll'" leaves the piece "roll'", which is read as the field ROLL.
        QTest::newRow("and inside a quoted value")
            << "Desc='rock and roll'" << false << "Report: Поле 'ROLL' не найдено";
        QTest::newRow("or inside a quoted value")
            << "Site='a or b'" << false << "Report: Поле 'B' не найдено";
        // Parentheses are not understood, so the bracket stays in the field name.
        QTest::newRow("parenthesis")
            << "(TimeAll>5)" << false << "Report: Поле '(TIMEALL' не найдено";
        // The failure comes after two good conditions: earlier good lines do not stop the parse
        // from reaching it.
        QTest::newRow("after good conditions") << "Site='a' and TimeAll>1 and (Paid=true)" << false
                                               << "Report: Поле '(PAID' не найдено";
        // Without an operator, the last character is dropped from the name: "Site" becomes SIT,
        // just as "roll'" lost its apostrophe above.
        QTest::newRow("no operator: last character")
            << "Site" << true << "Report: Поле 'SIT' не найдено";
        QTest::newRow("field the table lacks")
            << "Nope=1" << true << "Report: Поле 'NOPE' не найдено";
    }

    void openingFailsOnUnknownField()
    {
        QFETCH(QString, filter);
        QFETCH(bool, closed);
        QFETCH(QString, message);
        setFilter(filter, closed);
        bool dialogShown = false;
        // Closes any modal window that appears and records that it did, so a dialog shown by
        // mistake cannot hang the test in its loop.
        QTimer::singleShot(0, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogShown = true;
                modal->close();
            }
        });
        QString error;
        try {
            // The error leaves ShowFilterDialog as an EDatabaseError whose message starts with the
            // dataset name.
            ShowFilterDialog(m_table.get());
        } catch (const EDatabaseError& e) {
            error = e.message();
        }
        QCOMPARE(error, message);
        QVERIFY(noDialogLeft()); // freed
        // Runs the queued timer in case no modal loop ran it, so that dialogShown is final.
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        // The table's filter text is left exactly as it was set.
        QCOMPARE(m_table->Filter(), filter);
    }

    // --- working with lines ----------------------------------------------------

    void pickingFieldsAddsLines()
    {
        auto form = openDialog();
        for (int line = 1; line <= 9; ++line) {
            // Picking a field in the last line enables its operator list as a tab stop and chooses
            // "=". It also adds the next line with И chosen, whose operator list stays disabled
            // until that line gets a field.
            QVERIFY(runScript(*form, {QStringLiteral("pick %1 Время").arg(line)}));
            QComboBox* func = list(*form, "Func", line);
            QVERIFY(func->isEnabled());
            QVERIFY(func->focusPolicy() & Qt::TabFocus);
            QCOMPARE(func->currentText(), QStringLiteral("  =  равно"));
            // The line count stops at nine, so the ninth pick adds nothing.
            QCOMPARE(form->LineCount(), std::min(line + 1, 9));
            if (line < 9) {
                QCOMPARE(lineState(*form, line + 1), QStringLiteral("И|||"));
                QCOMPARE(enabledState(*form, line + 1), QStringLiteral("EEdEE"));
            }
        }
        QCOMPARE(form->Height(), 114 + 8 * 32);

        // A pick in a line above the last adds nothing and keeps its operator.
        QVERIFY(runScript(*form, {"op 1 <>", "pick 1 Сервер"}));
        QCOMPARE(form->LineCount(), 9);
        QCOMPARE(lineState(*form, 1), QStringLiteral("-|Сервер|<>|"));
    }

    void addButtonAddsUpToNineLines()
    {
        auto form = openDialog();
        for (int shown = 2; shown <= 10; ++shown) {
            // Each click shows one more line with И chosen, up to nine; the tenth click changes
            // nothing.
            QVERIFY(runScript(*form, {"add"}));
            const int lines = std::min(shown, 9);
            QCOMPARE(form->LineCount(), lines);
            QCOMPARE(form->Height(), 114 + (lines - 1) * 32);
            QCOMPARE(lineState(*form, lines), QStringLiteral("И|||"));
            QCOMPARE(enabledState(*form, lines), QStringLiteral("EEdEE"));
            // The shown lines fit the filter panel; the next is cut off by its edge.
            const int panelHeight = form->PanelFilter->height();
            QVERIFY(clearButton(*form, lines)->geometry().bottom() < panelHeight);
            if (lines < 9)
                QVERIFY(list(*form, "Field", lines + 1)->y() >= panelHeight);
        }
    }

    void clearButtonMovesAndHides_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("the only line") << "Site='abc'" << 1 << QStringList{"-|||"};
        QTest::newRow("first of two: the second moves up")
            << "Site='abc' or TimeAll>60" << 1 << QStringList{"-|Время|>|60"};
        QTest::newRow("middle of three") << "Site='a' and TimeAll>1 or Paid=true" << 2
                                         << QStringList{"-|Сервер|=|A", "ИЛИ|Оплачено|=|TRUE"};
        QTest::newRow("last of three") << "Site='a' and TimeAll>1 or Paid=true" << 3
                                       << QStringList{"-|Сервер|=|A", "И|Время|>|1"};
    }

    void clearButtonMovesAndHides()
    {
        QFETCH(QString, filter);
        QFETCH(int, line);
        QFETCH(QStringList, lines);
        setFilter(filter);
        auto form = openDialog();
        const int before = form->LineCount();
        // Clearing shrinks the form by one line: the last line shown before is emptied and
        // disabled, while an only line is just emptied.
        QVERIFY(runScript(*form, {QStringLiteral("clear %1").arg(line)}));
        QCOMPARE(shownLines(*form), lines);
        QCOMPARE(form->Height(), 114 + (int(lines.size()) - 1) * 32);
        if (before == 1) {
            // The only line is emptied; its operator list is disabled.
            QCOMPARE(enabledState(*form, 1), QStringLiteral("-EdEE"));
        } else {
            QCOMPARE(lineState(*form, before), QStringLiteral("|||"));
            QCOMPARE(enabledState(*form, before), QStringLiteral("ddddd"));
        }
    }

    void getFilterWord_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("connective");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("clause");
        // GetFilterWord writes the field's name, not its label. Text and date values go in
        // apostrophes and numbers stay bare, with a blank on either side of each condition.
        QTest::newRow("text field by name, not label") << 1 << -1 << "Сервер" << 0 << "abc"
                                                       << " Site = 'abc' ";
        // Connective index 1 puts " or  " in front of the condition and index 0 puts " and  ";
        // with no connective chosen, nothing goes in front.
        QTest::newRow("or on line 2") << 2 << 1 << "Сервер" << 0 << "abc"
                                      << " or  Site = 'abc' ";
        QTest::newRow("no connective picked") << 3 << -1 << "Время" << 3 << "60"
                                              << " TimeAll > 60 ";
        QTest::newRow("float plain") << 4 << 0 << "Байт" << 4 << "10240"
                                     << " and  BytesAll >= 10240 ";
        QTest::newRow("date quoted") << 1 << -1 << "Дата" << 5 << "01.02.2024"
                                     << " Day <= '01.02.2024' ";
        // A logical field's condition ends after the operator, without the value, and the table
        // later refuses such text.
        QTest::newRow("logical: no value") << 1 << -1 << "Оплачено" << 0 << "true"
                                           << " Paid =";
        // A value of blanks only, a missing operator or a missing field gives an empty clause, so
        // that line is left out.
        QTest::newRow("blank value") << 2 << 0 << "Сервер" << 0 << "   "
                                     << "";
        QTest::newRow("no operator") << 2 << 0 << "Сервер" << -1 << "a"
                                     << "";
        QTest::newRow("no field") << 2 << 0 << "" << 0 << "a"
                                  << "";
    }

    void getFilterWord()
    {
        QFETCH(int, line);
        QFETCH(int, connective);
        QFETCH(QString, label);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QString, clause);
        auto form = openDialog(false);
        if (QComboBox* box = list(*form, "Box", line))
            box->setCurrentIndex(connective);
        QComboBox* field = list(*form, "Field", line);
        field->setCurrentIndex(field->findText(label));
        list(*form, "Func", line)->setCurrentIndex(op);
        edit(*form, line)->setText(value);
        QCOMPARE(form->GetFilterWord(line), clause);
        QCOMPARE(form->GetFilterWord(10), QString());
    }

    // --- confirming and cancelling -------------------------------------------------

    void confirmSetsTheFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("names");
        const QStringList all = {"Иванов", "Петров", "Сидоров", "Козлов", "Орлов", "Зайцев"};
        // Only the first record has this site.
        QTest::newRow("typed condition")
            << "" << QStringList{"pick 1 Сервер", "type 1 mail.ru", "ok"} << " Site = 'mail.ru' "
            << QStringList{"Иванов"};
        // The conditions are joined with " or  ": TimeAll above 100 holds for the first record,
        // and site "x" for the sixth.
        QTest::newRow("two lines joined by or")
            << "" << QStringList{"pick 1 Время", "op 1 >",   "type 1 100", "pick 2 Сервер",
                                 "box 2 ИЛИ",    "type 2 x", "ok"}
            << " TimeAll > 100  or  Site = 'x' " << QStringList{"Иванов", "Зайцев"};
        QTest::newRow("Enter confirms")
            << "" << QStringList{"pick 1 Время", "op 1 <", "type 1 30", "enter"} << " TimeAll < 30 "
            << QStringList{"Зайцев"};
        // Day = '01.02.2024' matches the first, third and fifth records, all dated 2024-02-01.
        QTest::newRow("date field")
            << "" << QStringList{"pick 1 Дата", "type 1 01.02.2024", "ok"} << " Day = '01.02.2024' "
            << QStringList{"Иванов", "Сидоров", "Орлов"};
        // The parsed value is upper-cased and the table compares with case: "ABC" matches only the
        // fifth record, not the fourth with "abc".
        QTest::newRow("round trip upper-cases values")
            << "Site='abc'" << QStringList{"ok"} << " Site = 'ABC' " << QStringList{"Орлов"};
        // The fourth record's BytesAll of 10240 is not above the threshold, and the fifth record's
        // 61 is just above 60.
        QTest::newRow("report thresholds round trip")
            << "BytesAll>10240 and TimeAll>60" << QStringList{"ok"}
            << " BytesAll > 10240  and  TimeAll > 60 " << QStringList{"Иванов", "Сидоров", "Орлов"};
        // A line with an empty value is left out, and an empty filter with filtering on shows all
        // six records.
        QTest::newRow("parsed empty value writes nothing")
            << "Site=''" << QStringList{"ok"} << "" << all;
        QTest::newRow("blank value left out")
            << "" << QStringList{"pick 1 Сервер", "type 1    ", "ok"} << "" << all;
        QTest::newRow("no complete line") << "" << QStringList{"ok"} << "" << all;
        // The added line has no field, so only the first condition is written.
        QTest::newRow("incomplete added line left out")
            << "TimeAll>60" << QStringList{"add", "ok"} << " TimeAll > 60 "
            << QStringList{"Иванов", "Сидоров", "Орлов"};
        QTest::newRow("cleared line left out")
            << "Site='abc' or TimeAll>100" << QStringList{"clear 1", "ok"} << " TimeAll > 100 "
            << QStringList{"Иванов"};
        // The typed apostrophe is doubled in the written text, so the value matches the sixth
        // record's "it's".
        QTest::newRow("apostrophe inside a value") << "Desc='x'" << QStringList{"type 1 it's", "ok"}
                                                   << " Desc = 'it''s' " << QStringList{"Зайцев"};
        // Doubling keeps the whole typed text inside one value; no description equals it, so no
        // record is shown.
        QTest::newRow("apostrophes cannot widen the filter")
            << "" << QStringList{"pick 1 Описание", "type 1 x' or Name>'0", "ok"}
            << " Desc = 'x'' or Name>''0' " << QStringList{};
        // Text in the dialog's own layout is written back unchanged, with "abc" still in lower
        // case.
        QTest::newRow("own text round trip keeps the case")
            << " Site = 'abc'  or  Site = 'x' " << QStringList{"ok"}
            << " Site = 'abc'  or  Site = 'x' " << QStringList{"Козлов", "Зайцев"};
        QTest::newRow("own text round trip, and inside a value")
            << " Desc = 'rock and roll' " << QStringList{"ok"} << " Desc = 'rock and roll' "
            << QStringList{"Иванов"};
        // The tick empties all nine lines and writes an empty filter.
        QTest::newRow("remove filter")
            << "BytesAll>10240 and TimeAll>60" << QStringList{"tick", "ok"} << "" << all;
    }

    void confirmSetsTheFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, script);
        QFETCH(QString, written);
        QFETCH(QStringList, names);
        setFilter(filter);
        QStringList errors;
        // While the reporter is in scope, every error the dialog reports goes into errors; every
        // row here expects none.
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { errors << m; });
        auto form = openDialog();
        QVERIFY(runScript(*form, script));
        QCOMPARE(errors, QStringList());
        // In every row, OK closes the dialog as accepted.
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(m_table->Filter(), written);
        // Filtering is on in every row, even when the written text is empty.
        QVERIFY(m_table->Filtered());
        QCOMPARE(shownNames(*m_table), names);
        if (script.contains(QStringLiteral("tick"))) {
            for (int line = 1; line <= 9; ++line) {
                const QString empty = line == 1 ? QStringLiteral("-|||") : QStringLiteral("|||");
                QCOMPARE(lineState(*form, line), empty);
            }
        }
    }

    void refusedFilterKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names"); // shown by the previous filter
        // Paid=true is parsed into a line, but GetFilterWord writes " Paid =" without a value, and
        // the table refuses that.
        QTest::newRow("logical field gets no value")
            << "Paid=true" << QStringList{} << QStringList{"-|Оплачено|=|TRUE"}
            << QStringList{"Иванов", "Козлов", "Орлов"};
        QTest::newRow("first line incomplete")
            << "Site='ya.ru' and TimeAll>5" << QStringList{"type 1 "}
            << QStringList{"-|Сервер|=|", "И|Время|>|5"} << QStringList{"Петров"};
    }

    void refusedFilterKeepsTheDialogOpen()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, script);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        setFilter(filter);
        QStringList errors;
        QWidget* errorParent = nullptr;
        ScopedErrorReporter reporter([&](QWidget* parent, const QString& m) {
            errors << m;
            errorParent = parent;
        });
        auto form = openDialog();
        QVERIFY(runScript(*form, script));
        QVERIFY(runScript(*form, {"ok"}));
        QCOMPARE(errors.size(), 1);
        QVERIFY(!errors.first().isEmpty());
        // The error is shown with the dialog as its parent.
        QCOMPARE(errorParent, form.get());
        QVERIFY(form->isVisible());
        // No modal result is set, so the dialog stays open for the user to change the lines.
        QCOMPARE(form->ModalResult(), int(TFormFltr::mrNone));
        QCOMPARE(shownLines(*form), lines);
        // Filtering went on, with the text that was there before.
        QVERIFY(m_table->Filtered());
        // The old text stays and is still applied, so the records it selected before are shown.
        QCOMPARE(m_table->Filter(), filter);
        QCOMPARE(shownNames(*m_table), names);

        // Mended, the same dialog confirms.
        QVERIFY(runScript(*form, {"tick", "ok"}));
        QVERIFY(!form->isVisible());
        QCOMPARE(m_table->Filter(), QString());
    }

    // A closed table takes any filter text and would fail only at its next
    // open: the dialog refuses what the table's fields cannot take, with the
    // message the open table gives, and the table keeps its filter.
    void closedTableRefusesWhatItCouldNotApply()
    {
        // The table is closed while it holds Paid=true, which it stores without checking.
        setFilter("Paid=true", true);
        QStringList errors;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { errors << m; });
        auto form = openDialog();
        // The text is still parsed and shown, with the value upper-cased.
        QCOMPARE(shownLines(*form), QStringList{"-|Оплачено|=|TRUE"});
        QVERIFY(runScript(*form, {"ok"}));
        QCOMPARE(errors.size(), 1);
        QVERIFY(form->isVisible());
        QCOMPARE(m_table->Filter(), QStringLiteral("Paid=true"));
        // Once reopened, the table applies its stored text without error.
        m_table->Open();
        m_table->SetFiltered(true);
        QCOMPARE(shownNames(*m_table), QStringList({"Иванов", "Козлов", "Орлов"}));
        try {
            // The clause " Paid =" that the dialog refused must throw on the open table too, with
            // the very message the dialog reported.
            m_table->SetFilter(form->GetFilterWord(1));
            QFAIL("the open table takes the text the dialog refused");
        } catch (const EDatabaseError& e) {
            QCOMPARE(errors.first(), e.message());
        }
    }

    // Letters in a number field's value: the dialog says which field wants a
    // number, stays open as it was and leaves the dataset alone.
    void numberFieldWantsANumber_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        // The message names the dataset and the field's label, and quotes the value.
        QTest::newRow("letters") << QStringList{"pick 1 Время", "type 1 abc"}
                                 << "Report: В поле 'Время' ожидается число, а не 'abc'"
                                 << QStringList{"-|Время|=|abc", "И|||"};
        // The message shows the value without its surrounding blanks, while the box keeps them.
        QTest::newRow("digits and letters, blanks around")
            << QStringList{"pick 1 Байт", "op 1 >", "type 1  12kb "}
            << "Report: В поле 'Байт' ожидается число, а не '12kb'"
            << QStringList{"-|Байт|>| 12kb ", "И|||"};
        QTest::newRow("second line")
            << QStringList{"pick 1 Сервер", "type 1 abc", "pick 2 Время", "box 2 ИЛИ", "type 2 x5"}
            << "Report: В поле 'Время' ожидается число, а не 'x5'"
            << QStringList{"-|Сервер|=|abc", "ИЛИ|Время|=|x5", "И|||"};
    }

    void numberFieldWantsANumber()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        // The filter is set and filtering switched on before the dialog opens, to show that both
        // survive a refused OK.
        setFilter(QStringLiteral("Site='ya.ru'"));
        m_table->SetFiltered(true);
        QStringList errors;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { errors << m; });
        auto form = openDialog();
        QVERIFY(runScript(*form, {"clear 1"}));
        QVERIFY(runScript(*form, script));
        QVERIFY(runScript(*form, {"ok"}));
        QCOMPARE(errors, QStringList{message});
        QVERIFY(form->isVisible());
        QCOMPARE(form->ModalResult(), int(TFormFltr::mrNone));
        // The pick in the last line added one more empty line, and it stays.
        QCOMPARE(shownLines(*form), lines);
        QCOMPARE(m_table->Filter(), QStringLiteral("Site='ya.ru'"));
        QCOMPARE(shownNames(*m_table), QStringList{"Петров"});

        // With a number typed instead, the same dialog confirms.
        QVERIFY(runScript(*form, {QStringLiteral("type %1 10").arg(lines.size() - 1), "ok"}));
        QCOMPARE(errors.size(), 1);
        QVERIFY(!form->isVisible());
    }

    // Whatever conditions the dialog writes, reopening it and pressing "ОК"
    // writes the same text and shows the same records.
    void roundTripSelectsTheSameRows()
    {
        struct Choice
        {
            const char* label;
            QStringList values; // typed as they are, or with letters' case changed
        };
        const QList<Choice> choices = {
            {"Сотрудник", {"Иванов", "Петров", "Орлов", "Зайцев", "Л", "П*"}},
            {"Сервер", {"mail.ru", "ya.ru", "abc", "ABC", "x", "m*", "a;b"}},
            {"Описание", {"rock and roll", "jazz", "pop", "x", "it's", "rock", "roll"}},
            {"Байт", {"10240", "5000", "-1", "20480.5", "1e4"}},
            {"Время", {"60", "61", "5", "0", "+90"}},
            {"Дата", {"01.02.2024", "2.2.2024", "03.02.2024"}},
        };
        // These pieces must stay inside a value through the write and the parse: apostrophes,
        // connective words, blanks, a semicolon, a bracket and a text shaped like a condition.
        const QStringList extras = {
            "'",       "''", " and ", " or ", " OR ", "Ёж",     "x' or Name>'0",
            " = 'a' ", ";",  "  ",    "*",    "(",    "' and '"};
        // A fixed seed makes the sixty rounds the same on every run.
        QRandomGenerator generator(1302);
        QStringList errors;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { errors << m; });
        for (int round = 0; round < 60; ++round) {
            setFilter(QString());
            auto form = openDialog();
            // bounded(1, 5) gives 1 to 4 lines.
            const int lines = generator.bounded(1, 5);
            QStringList set;
            for (int line = 1; line <= lines; ++line) {
                if (line > 1) {
                    QTest::mouseClick(form->BtnAdd, Qt::LeftButton);
                    // 0 or 1 chooses И or ИЛИ.
                    list(*form, "Box", line)->setCurrentIndex(generator.bounded(2));
                }
                const int choice = generator.bounded(int(choices.size()));
                const Choice& c = choices[choice];
                QComboBox* field = list(*form, "Field", line);
                field->setCurrentIndex(field->findText(QString::fromUtf8(c.label)));
                // Any of the six operators.
                list(*form, "Func", line)->setCurrentIndex(generator.bounded(6));
                QString value = c.values[generator.bounded(int(c.values.size()))];
                // The first three choices are the text fields; number and date values are typed
                // exactly as listed.
                const bool text = choice < 3; // text fields take any text
                // Case changes and extras apply only to text values, so the number fields never
                // get letters and are never refused.
                if (text && generator.bounded(2) == 0)
                    value = generator.bounded(2) ? value.toUpper() : value.toLower();
                if (text && generator.bounded(2) == 0)
                    value += extras[generator.bounded(int(extras.size()))];
                edit(*form, line)->setText(value);
                // The value is written, and so read back, without blanks around it.
                set << lineState(*form, line).section(QLatin1Char('|'), 0, 2) + QLatin1Char('|') +
                           value.trimmed();
            }
            // Clicked directly, without a script; errors must still stay empty.
            QTest::mouseClick(form->OKBtn, Qt::LeftButton);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            QVERIFY(!form->isVisible());
            const QString written = m_table->Filter();
            const QStringList names = shownNames(*m_table);

            // A second dialog parses the written text and must show exactly the lines that were
            // set.
            auto again = openDialog();
            QCOMPARE(shownLines(*again), set);
            QTest::mouseClick(again->OKBtn, Qt::LeftButton);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            // Pressing OK again writes the same text and selects the same records, so the parse
            // and the write agree.
            QCOMPARE(m_table->Filter(), written);
            QCOMPARE(shownNames(*m_table), names);
        }
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Отменить") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }

    void cancelChangesNothing()
    {
        QFETCH(QString, how);
        setFilter(QStringLiteral("TimeAll>60"));
        auto form = openDialog();
        // Changes that would alter the filter are made before cancelling.
        QVERIFY(runScript(*form, {"type 1 5", "add", "pick 2 Сервер", "type 2 abc"}));
        if (how == QLatin1String("button"))
            QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(edit(*form, 2), Qt::Key_Escape);
        else
            form->close();
        // Each of the three ways out rejects the dialog.
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        // The filter text is kept and filtering stays off, as setFilter left it, so all six
        // records show.
        QCOMPARE(m_table->Filter(), QStringLiteral("TimeAll>60"));
        QVERIFY(!m_table->Filtered());
        QCOMPARE(shownNames(*m_table).size(), 6);
    }

    // --- the modal entry points ---------------------------------------------------

    void showFilterDialogRunsModally()
    {
        setFilter(QStringLiteral("BytesAll>10240 and TimeAll>60"));
        QStringList seenLines;
        bool modal = false;
        // Queues a timer that fires inside ShowFilterDialog's modal loop, finds the dialog and
        // runs the script on it.
        auto drive = [&](QStringList script) {
            // The script is captured by copy because the timer fires after drive has returned;
            // everything else is captured by reference and lives until the test ends.
            QTimer::singleShot(0, this, [&, script] {
                auto* form = qobject_cast<TFormFltr*>(QApplication::activeModalWidget());
                if (!form) {
                    // Any other modal window is closed, so the loop still ends.
                    if (QWidget* other = QApplication::activeModalWidget())
                        other->close();
                    return;
                }
                modal = form->isModal() && form->isVisible() && form->FDataSet == m_table.get();
                seenLines = shownLines(*form);
                // A failed step, or a dialog still open after its script, is rejected so that
                // ShowFilterDialog returns.
                if (!runScript(*form, script) || form->isVisible())
                    form->reject(); // never leave the loop running
            });
        };

        drive({"clear 2", "ok"});
        ShowFilterDialog(m_table.get());
        QVERIFY(modal);
        QCOMPARE(seenLines, QStringList({"-|Байт|>|10240", "И|Время|>|60"}));
        // The dialog is deleted once ShowFilterDialog returns.
        QVERIFY(noDialogLeft());
        QCOMPARE(m_table->Filter(), QStringLiteral(" BytesAll > 10240 "));
        QCOMPARE(shownNames(*m_table), QStringList({"Иванов", "Сидоров", "Орлов"}));

        // Reopened, the dialog shows what it wrote; Escape keeps it.
        modal = false;
        // In the second run Escape cancels, so the text written before stays.
        QTimer::singleShot(0, this, [&] {
            if (auto* form = qobject_cast<TFormFltr*>(QApplication::activeModalWidget())) {
                modal = form->isModal();
                seenLines = shownLines(*form);
                QTest::keyClick(edit(*form, 1), Qt::Key_Escape);
                if (form->isVisible())
                    form->reject();
            }
        });
        ShowFilterDialog(m_table.get());
        QVERIFY(modal);
        // The reopened dialog reads its own text back as one line.
        QCOMPARE(seenLines, QStringList({"-|Байт|>|10240"}));
        QCOMPARE(m_table->Filter(), QStringLiteral(" BytesAll > 10240 "));
    }

    void gridCommandOpensTheDialog()
    {
        TDataSource source;
        source.SetDataSet(m_table.get());
        TAdDBGrid grid;
        grid.SetDataSource(&source);
        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Adds the filter command to the grid's menu as its last action, labelled Фильтр.
        installFilterDialog();
        QAction* filterItem = grid.Menu()->actions().last();
        QCOMPARE(filterItem->text(), QStringLiteral("Фильтр"));
        // Every menu the grid pops up is answered with the filter action, so the click on the
        // first cell runs the command without a real menu.
        ScopedMenuPopup popup([&](QMenu*, const QPoint&) { return filterItem; });
        QStringList errors;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { errors << m; });
        const QPoint corner = grid.CellRect(0, 0).center();

        TDataSet* opened = nullptr;
        // Records which dataset the dialog opened on, then rejects the dialog to end the modal
        // loop.
        QTimer::singleShot(0, this, [&] {
            if (auto* form = qobject_cast<TFormFltr*>(QApplication::activeModalWidget())) {
                opened = form->FDataSet;
                form->reject();
            }
        });
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, corner);
        QCOMPARE(opened, static_cast<TDataSet*>(m_table.get()));
        QCOMPARE(errors, QStringList());

        // A filter naming no field of the dataset: the error reaches the user.
        m_table->SetFilter(QStringLiteral("Desc='rock and roll'"));
        bool dialogShown = false;
        QTimer::singleShot(0, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogShown = true;
                modal->close();
            }
        });
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, corner);
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        // The same message that ShowFilterDialog throws reaches the error reporter.
        QCOMPARE(errors, QStringList{"Report: Поле 'ROLL' не найдено"});
        QVERIFY(noDialogLeft());
    }
};

// QTEST_MAIN, unlike the guiless main of the writer test, creates a QApplication, which the
// widgets need.
QTEST_MAIN(TestFilterDialog)
#include "tst_filterdialog.moc"
