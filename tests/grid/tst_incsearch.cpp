/*
 * Tests the grid's incremental search: which keys, Ctrl+F and presses on the strip open the search
 * box, how each text in it locates a record in the view's order, and what Escape, Return and
 * Backspace do. It also covers filtered, sorted and calculated-date views, changes to the data
 * during a search, how the found row is painted, and the grid, box, source and table being deleted
 * in any order. Each test builds a Fixture: make over the shared people.dbf written by
 * initTestCase, or makeSearch over a new seven-record table. A test then drives the search with
 * key clicks or step and compares NAME of the current record after each step.
 */
#include "../controls/DeletionOrders.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "data/dbase/DbfFile.h"
#include "grid/AdDBGrid.h"
#include "grid/LocatorEdit.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

// A read-only grid over a small table in a window of its own.
class TestIncSearch : public QObject
{
    Q_OBJECT

private:
    // Holds people.dbf and every searchN.dbf; it lives as long as the test object, so all tests
    // share it.
    QTemporaryDir m_dir;
    // Numbers the tables makeSearch writes, so each call gets a file no earlier test has changed.
    int m_searchTables = 0;

    // Members are destroyed in reverse order, so source and table go before window, and window
    // takes the grid, its child, with it.
    struct Fixture
    {
        QWidget window;
        TTable table;
        TDataSource source;
        TAdDBGrid* grid = nullptr;
        int changes = 0;

        // NAME of the current record; the tests use it to tell where the search has moved the
        // dataset.
        QString name() { return table.FieldByName("NAME")->AsString(); }
        // Null until the search has been opened once, which is why some checks test it before use.
        TAdIncEdit* box() { return grid->FIncEdit; }
    };

    // Returns null when the window is never exposed, so every caller starts with QVERIFY(f); focus
    // goes to the grid last so typed keys reach it.
    std::unique_ptr<Fixture> make(bool readOnly = true)
    {
        auto f = std::make_unique<Fixture>();
        f->table.SetDatabaseName(m_dir.path());
        f->table.SetTableName("people.dbf");
        f->source.SetDataSet(&f->table);
        f->grid = new TAdDBGrid(&f->window);
        f->grid->setGeometry(10, 10, 500, 260);
        f->grid->SetDataSource(&f->source);
        f->grid->SetReadOnly(readOnly);
        // Adds one footer, so the search strip lies below a footer line;
        // pressOnTheStripOpensUnderThatColumn presses on both.
        f->grid->Footers()->Add();
        f->table.Open();
        f->window.resize(520, 280);
        f->window.show();
        if (!QTest::qWaitForWindowExposed(&f->window))
            return nullptr;
        f->grid->setFocus();
        return f;
    }

    // The grid over a new table of seven people, with the calculated date NEXTDAY (DAY plus
    // one day) as its fourth column, computed by OnCalcFields and, when
    // `alone`, by a function of its own too.
    std::unique_ptr<Fixture> makeSearch(bool alone, const QString& filter, const QString& order)
    {
        // A table of its own: some searches change its records.
        const QString name = QStringLiteral("search%1.dbf").arg(++m_searchTables);
        // Same three fields as people.dbf: NAME character 20, QTY numeric 6, DAY date 8.
        auto u = DbfFile::create(m_dir.filePath(name),
                                 {{"NAME", 'C', 20, 0}, {"QTY", 'N', 6, 0}, {"DAY", 'D', 8, 0}});
        u->appendRecord({"Bob", 1, QDate(2024, 1, 10)});
        u->appendRecord({"anna", 2, QDate(2024, 3, 1)});
        u->appendRecord({"Boris", 3, QDate(2024, 2, 29)});
        u->appendRecord({"Ann", 4, QDate(2024, 3, 1)});
        u->appendRecord({"borzov", 5, QDate(2024, 1, 10)});
        u->appendRecord({"Anton", 6, QDate(2024, 5, 5)});
        u->appendRecord({"BORISOV", 7, QDate(2024, 2, 29)});
        // Releases the writer before TTable opens the same file.
        u.reset();
        auto f = std::make_unique<Fixture>();
        f->table.SetDatabaseName(m_dir.path());
        f->table.SetTableName(name);
        // Added before Open, as the fourth field after the three stored in the file.
        TField* next = f->table.AddField("NEXTDAY", ftDate, 0, fkCalculated);
        f->table.OnCalcFields = [](TDataSet* ds) {
            ds->FieldByName("NEXTDAY")->SetValue(
                ds->FieldByName("DAY")->AsDateTime().date().addDays(1));
        };
        // Only with alone does the field get its own function as well as OnCalcFields; both add
        // one day to DAY, so the expected names are the same for both.
        if (alone) {
            next->setCalcFunction([](const TDataSet* ds) {
                return QVariant(ds->FieldByName("DAY")->AsDateTime().date().addDays(1));
            });
        }
        // Order and filter are set before Open; an empty filter leaves the view unfiltered. Unlike
        // make, no footer is added.
        f->table.SetIndexFieldNames(order);
        f->table.SetFilter(filter);
        f->table.SetFiltered(!filter.isEmpty());
        f->source.SetDataSet(&f->table);
        f->grid = new TAdDBGrid(&f->window);
        f->grid->setGeometry(10, 10, 500, 260);
        f->grid->SetDataSource(&f->source);
        f->grid->SetReadOnly(true);
        f->table.Open();
        f->window.resize(520, 280);
        f->window.show();
        if (!QTest::qWaitForWindowExposed(&f->window))
            return nullptr;
        f->grid->setFocus();
        return f;
    }

    // One step of a search: a letter typed, "<" Backspace, "=TEXT" the box's
    // text set at once, or a change of the view meanwhile: "!rename" (the
    // first record's NAME becomes "Borzoi"), "!redate" (the first record's
    // DAY becomes 29.02.2024), "!sort" (ordered by DAY and QTY), "!filter"
    // (QTY > 2).
    static void step(Fixture& f, const QString& s)
    {
        // Backspace goes to the box, so it changes the search text as the user would.
        if (s == "<") {
            QTest::keyClick(f.box(), Qt::Key_Backspace);
        } else if (s.startsWith('=')) {
            // Replaces the whole text at once, without separate key presses; the date tests use
            // this to jump between texts.
            f.box()->setText(s.mid(1));
        } else if (s == "!rename" || s == "!redate") {
            // Moves the current record to the first one in the view, so the search then goes on
            // from there: in "a record changes meanwhile" the current record becomes Bob, renamed
            // Borzoi.
            f.table.First();
            f.table.Edit();
            if (s == "!rename")
                f.table.FieldByName("NAME")->SetAsString("Borzoi");
            else
                f.table.FieldByName("DAY")->SetValue(QDate(2024, 2, 29));
            f.table.Post();
        } else if (s == "!sort") {
            // Changes the order while the box stays open; the current record stays, as the data
            // rows expect.
            f.table.SetIndexFieldNames("DAY;QTY");
        } else if (s == "!filter") {
            f.table.SetFilter("QTY > 2");
            f.table.SetFiltered(true);
        } else {
            // Any other step is typed letter by letter, one key click each.
            QTest::keyClicks(f.box(), s);
        }
    }

    // Pixels unlike the image's bottom-right one, which shows the background.
    static int inkPixels(const QImage& img)
    {
        // The background is taken from the bottom-right pixel; every other pixel unlike it counts,
        // so an image of only the background gives 0.
        const QRgb back = img.pixel(img.width() - 1, img.height() - 1);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) != back;
        return n;
    }

    // The text drawn black on white in the font, as a grid cell places it.
    static QImage textImage(const QString& text, const QFont& font, const QSize& size)
    {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        // The baseline at 2 plus the ascent puts the top of the text 2 pixels in from the top-left
        // corner.
        p.drawText(QPoint(2, 2 + QFontMetrics(font).ascent()), text);
        return img;
    }

    // A point on the search strip under a grid column, in the grid's viewport.
    static QPoint stripPoint(TAdDBGrid& g, int col)
    {
        QRect b;
        g.GetBottomRect(b);
        // Column indices count the indicator as column 0, so column 3 is DAY; y is 2 pixels above
        // the bottom of the strip.
        return QPoint(g.CellRect(col, 0).center().x(), b.bottom() - 2);
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase()
    {
        // The shared table for make: Petrov, anna, Boris, Андрей, Ёлкин in file order. No test
        // writes to it.
        auto t = DbfFile::create(m_dir.filePath("people.dbf"),
                                 {{"NAME", 'C', 20, 0}, {"QTY", 'N', 6, 0}, {"DAY", 'D', 8, 0}});
        t->appendRecord({"Petrov", 5, QDate(2024, 1, 10)});
        t->appendRecord({"anna", 12, QDate(2024, 3, 1)});
        t->appendRecord({"Boris", 7, QDate(2024, 2, 29)});
        t->appendRecord({"Андрей", 3, QDate(2024, 3, 1)});
        t->appendRecord({"Ёлкин", 3, QDate(2023, 12, 31)});
    }

    // Typing B opens the search with "b", the cursor after it, and moves to Boris, the first NAME
    // beginning with b whatever the case.
    void typingALetterOpensTheSearchInAReadOnlyGrid()
    {
        auto f = make();
        QVERIFY(f);
        QTest::keyClick(f->grid, Qt::Key_B);
        QVERIFY(f->box() && f->box()->isVisible());
        QCOMPARE(f->box()->text(), QStringLiteral("b"));
        QCOMPARE(f->box()->cursorPosition(), 1);
        QCOMPARE(f->name(), QStringLiteral("Boris"));
        QVERIFY(f->box()->hasFocus());
        // Under the current column, over the strip below the footer line.
        QRect b;
        f->grid->GetBottomRect(b);
        const QRect cell = f->grid->CellRect(f->grid->Col(), 0);
        // The box is 19 pixels high with its bottom on the strip's bottom, as wide as the current
        // cell, and placed in window coordinates.
        const QPoint expected =
            f->grid->viewport()->mapTo(&f->window, QPoint(cell.left(), b.bottom() + 1 - 19));
        QCOMPARE(f->box()->geometry(), QRect(expected, QSize(cell.width(), 19)));
        // "bo" still matches Boris, so the record stays.
        QTest::keyClicks(f->box(), "o");
        QCOMPARE(f->name(), QStringLiteral("Boris"));
    }

    void whichKeysOpenIt_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        // Letters open the search only in a read-only grid. Cyrillic rows send key code 0 and
        // carry the letter only in the event text; Ё and ё are expected not to open it, unlike а.
        QTest::newRow("latin, read-only") << true << int(Qt::Key_A) << "a" << true;
        QTest::newRow("latin, editable") << false << int(Qt::Key_A) << "a" << false;
        QTest::newRow("digit") << true << int(Qt::Key_5) << "5" << false;
        QTest::newRow("cyrillic") << true << 0 << "а" << true;
        QTest::newRow("cyrillic Ё") << true << 0 << "Ё" << false;
        QTest::newRow("cyrillic ё") << true << 0 << "ё" << false;
        QTest::newRow("punctuation") << true << int(Qt::Key_Comma) << "," << false;
    }
    void whichKeysOpenIt()
    {
        QFETCH(bool, readOnly);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, opens);
        auto f = make(readOnly);
        QVERIFY(f);
        // A raw event lets the text differ from what the key code would give.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(f->grid, &press);
        QCOMPARE(f->grid->SearchShown(), opens);
    }

    void ctrlFOpensInAnyGridAndEscapeReturns()
    {
        // An editable grid, so only Ctrl+F can open the search here; it opens with an empty text.
        auto f = make(false);
        QVERIFY(f);
        f->table.MoveBy(1); // on anna
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f->grid->SearchShown());
        QCOMPARE(f->box()->text(), QString());
        QTest::keyClicks(f->box(), "pe");
        QCOMPARE(f->name(), QStringLiteral("Petrov"));
        // Escape goes back to the record current before the search (anna), gives the focus back to
        // the grid and clears the search bookmark.
        QTest::keyClick(f->box(), Qt::Key_Escape);
        QVERIFY(!f->grid->SearchShown());
        QCOMPARE(f->name(), QStringLiteral("anna"));
        QVERIFY(f->grid->hasFocus());
        QVERIFY(f->grid->FSearchBookmark.isNull());

        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(f->box(), "bo");
        // Return closes the search and keeps the record it found.
        QTest::keyClick(f->box(), Qt::Key_Return);
        QVERIFY(!f->grid->SearchShown());
        QCOMPARE(f->name(), QStringLiteral("Boris"));
    }

    void backspaceToEmptyDoesNotMove()
    {
        auto f = make();
        QVERIFY(f);
        QTest::keyClick(f->grid, Qt::Key_B);
        int changes = 0;
        // Installed after B has opened the box; Backspace to an empty text must not fire it.
        f->box()->OnChange = [&](TAdDBLocator*) { ++changes; };
        // The record moves to Petrov behind the search's back; emptying the text leaves it there
        // instead of locating again.
        f->table.First(); // moved away meanwhile
        QTest::keyClick(f->box(), Qt::Key_Backspace);
        QCOMPARE(f->box()->text(), QString());
        QCOMPARE(changes, 0);
        QCOMPARE(f->name(), QStringLiteral("Petrov"));
    }

    void integerColumnRefusesLetters()
    {
        auto f = make();
        QVERIFY(f);
        f->grid->SetSelectedIndex(1); // QTY
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        // On the integer QTY column only the digit gets in; "7" finds Boris, whose QTY is 7.
        QTest::keyClicks(f->box(), "x7y");
        QCOMPARE(f->box()->text(), QStringLiteral("7"));
        QCOMPARE(f->name(), QStringLiteral("Boris"));
        QTest::keyClick(f->box(), Qt::Key_Return);
        f->grid->SetSelectedIndex(0);
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(f->box(), "x7y");
        // Back on the character NAME column the same keys are all kept.
        QCOMPARE(f->box()->text(), QStringLiteral("x7y"));
    }

    void dateColumnLocatesWholeDatesOnly()
    {
        auto f = make();
        QVERIFY(f);
        f->grid->SetSelectedIndex(2); // DAY
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        // "01" is not a whole date, so nothing is located and the record stays on Petrov.
        QTest::keyClicks(f->box(), "01");
        QCOMPARE(f->name(), QStringLiteral("Petrov")); // unreadable: nothing located
        // The text is now "01.03.2024" in the day.month.year form of the Russian settings; anna is
        // the first record with that DAY.
        QTest::keyClicks(f->box(), ".03.2024");
        QCOMPARE(f->name(), QStringLiteral("anna"));
        f->box()->setText("29.02.2024");
        QCOMPARE(f->name(), QStringLiteral("Boris"));
    }

    // Each text finds the first record, in the view's order, whose NAME
    // begins with it (letter case ignored), whatever the texts before it
    // found; no match leaves the record.
    void textSearchFindsTheFirstMatchAfterEachKey_data()
    {
        // Each row builds its own table, so earlier rows' changes do not carry over.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("names"); // NAME after each step
        const QStringList none;
        QTest::newRow("extends") << ""
                                 << "" << QStringList{"b", "o", "r", "i", "s", "o"}
                                 << QStringList{"Bob", "Bob", "Boris", "Boris", "Boris", "BORISOV"};
        QTest::newRow("backspace shortens")
            << ""
            << "" << QStringList{"b", "o", "r", "z", "<", "<"}
            << QStringList{"Bob", "Bob", "Boris", "borzov", "Boris", "Bob"};
        QTest::newRow("no match, then back")
            << ""
            << "" << QStringList{"a", "n", "t", "x", "y", "<", "<", "<", "t"}
            << QStringList{"anna",  "anna",  "Anton", "Anton", "Anton",
                           "Anton", "Anton", "anna",  "Anton"};
        QTest::newRow("no match from the first letter")
            << ""
            << "" << QStringList{"q", "b", "<", "<", "a"}
            << QStringList{"Bob", "Bob", "Bob", "Bob", "anna"};
        // With QTY > 2, anna (QTY 2) is out of the view, so "a" finds Ann.
        QTest::newRow("filtered view")
            << "QTY > 2"
            << "" << QStringList{"a", "n", "t", "<", "<", "<", "b", "o", "r", "z"}
            << QStringList{"Ann", "Ann",   "Anton", "Ann",   "Ann",
                           "Ann", "Boris", "Boris", "Boris", "borzov"};
        // In DAY;QTY order borzov (10.01, QTY 5) comes before Boris (29.02), so "bor" finds borzov
        // and "bori" then Boris.
        QTest::newRow("sorted view")
            << ""
            << "DAY;QTY" << QStringList{"b", "o", "r", "i", "s", "o", "<", "<", "<"}
            << QStringList{"Bob",     "Bob",   "borzov", "Boris", "Boris",
                           "BORISOV", "Boris", "Boris",  "borzov"};
        QTest::newRow("a record changes meanwhile")
            << ""
            << "" << QStringList{"b", "o", "r", "z", "!rename", "<", "z"}
            << QStringList{"Bob", "Bob", "Boris", "borzov", "Borzoi", "Borzoi", "Borzoi"};
        // After the reorder, "bo" finds Bob and "bor" finds borzov, the first match in the new
        // order, not Boris.
        QTest::newRow("the order changes meanwhile")
            << ""
            << "" << QStringList{"b", "o", "r", "!sort", "<", "r"}
            << QStringList{"Bob", "Bob", "Boris", "Boris", "Bob", "borzov"};
        // Filtering moves the view to Boris, its first record; then "an" finds Ann, since anna is
        // filtered out.
        QTest::newRow("the filter changes meanwhile")
            << ""
            << "" << QStringList{"a", "n", "t", "!filter", "<", "t"}
            << QStringList{"anna", "anna", "Anton", "Boris", "Ann", "Anton"};
    }
    void textSearchFindsTheFirstMatchAfterEachKey()
    {
        QFETCH(QString, filter);
        QFETCH(QString, order);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, names);
        auto f = makeSearch(false, filter, order);
        QVERIFY(f);
        // Every row starts from the first record, with an empty box opened by Ctrl+F.
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f->grid->SearchShown());
        QStringList got;
        for (const QString& s : steps) {
            step(*f, s);
            got << f->name();
        }
        QCOMPARE(got, names);
    }

    // A whole date typed in the calculated date column: the record stays
    // when its date text begins with the text, else the first record whose
    // date text does is found; none leaves the record. The same whether the
    // column is computed alone or with the whole record.
    void dateSearchOnACalculatedColumn_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("names"); // NAME after each step
        // NEXTDAY: Bob 11.01, anna 02.03, Boris 01.03, Ann 02.03, borzov
        // 11.01, Anton 06.05, BORISOV 01.03; the search starts on BORISOV.
        const QStringList steps{"=01.03", "=01.03.2024", "=02.03.2024", "=01.03",     "=01.03.2024",
                                "=11.01", "=06.05.2024", "=01.03",      "=07.05.2024"};
        // Traced: "01.03" and "01.03.2024" match BORISOV itself, so it stays; "02.03.2024" finds
        // anna; "01.03" then finds Boris, the first 01.03; "07.05.2024" matches nobody and leaves
        // Boris.
        const QStringList names{"BORISOV", "BORISOV", "anna",  "Boris", "Boris",
                                "Bob",     "Anton",   "Boris", "Boris"};
        QTest::newRow("computed alone") << true << "" << steps << names;
        QTest::newRow("computed with the record") << false << "" << steps << names;
        // With QTY > 2, Ann replaces anna for 02.03 and borzov replaces Bob for 11.01.
        const QStringList filtered{"BORISOV", "BORISOV", "Ann",   "Boris", "Boris",
                                   "borzov",  "Anton",   "Boris", "Boris"};
        QTest::newRow("filtered view") << true << "QTY > 2" << steps << filtered;
        // "!redate" makes Bob the current record and gives him DAY 29.02, so NEXTDAY 01.03; the
        // last "01.03" finds Bob, now first in the order.
        QTest::newRow("a date changes meanwhile")
            << true << ""
            << QStringList{"=01.03", "=02.03.2024", "=01.03", "!redate", "=02.03.2024", "=01.03"}
            << QStringList{"BORISOV", "anna", "Boris", "Bob", "anna", "Bob"};
    }
    void dateSearchOnACalculatedColumn()
    {
        QFETCH(bool, alone);
        QFETCH(QString, filter);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, names);
        auto f = makeSearch(alone, filter, QString());
        QVERIFY(f);
        // The search starts on the last record, BORISOV, as the expected names assume.
        f->table.Last();
        f->grid->SetSelectedIndex(3); // NEXTDAY
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f->grid->SearchShown());
        QStringList got;
        for (const QString& s : steps) {
            step(*f, s);
            got << f->name();
        }
        QCOMPARE(got, names);
    }

    void pressOnTheStripOpensUnderThatColumn()
    {
        auto f = make();
        QVERIFY(f);
        TAdDBGrid& g = *f->grid;
        // A press under grid column 3 opens the search on DAY, which is selected index 2.
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, stripPoint(g, 3));
        QVERIFY(g.SearchShown());
        QCOMPARE(g.SelectedIndex(), 2);
        QCOMPARE(f->box()->DataField(), QStringLiteral("DAY"));
        QTest::keyClick(f->box(), Qt::Key_Escape);

        // Neither the indicator column nor the footer line above the strip opens the search.
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, stripPoint(g, 0)); // indicator
        QVERIFY(!g.SearchShown());
        QRect b;
        g.GetBottomRect(b);
        QTest::mousePress(g.viewport(), Qt::LeftButton, {},
                          QPoint(g.CellRect(2, 0).center().x(), b.top() + 5)); // footer line
        QVERIFY(!g.SearchShown());
    }

    void hiddenStripStillSearchesWithABoxOfHeightZero()
    {
        auto f = make();
        QVERIFY(f);
        // With the strip hidden, Ctrl+F still shows the box, only with height 0, and typing still
        // locates records.
        f->grid->IncSearch()->SetVisible(false);
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f->box()->isVisible());
        QCOMPARE(f->box()->height(), 0);
        QTest::keyClicks(f->box(), "an");
        QCOMPARE(f->name(), QStringLiteral("anna"));
    }

    void refusingHandlerKeepsItClosed()
    {
        auto f = make();
        QVERIFY(f);
        TField* asked = nullptr;
        // The handler is told the field (NAME) and refuses, so neither B nor Ctrl+F opens the box
        // and the record stays on Petrov.
        f->grid->OnShowSearch = [&](QObject*, TField* field, bool& allow) {
            asked = field;
            allow = false;
        };
        QTest::keyClick(f->grid, Qt::Key_B);
        QTest::keyClick(f->grid, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!f->grid->SearchShown());
        QCOMPARE(asked, f->table.FieldByName("NAME"));
        QCOMPARE(f->name(), QStringLiteral("Petrov"));
    }

    void foundRowIsDrawnBoldInHighlightColour()
    {
        auto f = make();
        QVERIFY(f);
        TAdDBGrid& g = *f->grid;
        // Row 1 is the first data row, current at start; the current cell is NAME, so the QTY cell
        // shows only the row's colouring.
        const QRect cell = g.CellRect(2, 1); // QTY of the first row, not the current cell
        auto highlightPixels = [&] {
            // Counts pixels of exactly the palette's highlight colour in that cell.
            const QImage img = g.viewport()->grab(cell).toImage();
            const QColor h = g.palette().color(QPalette::Highlight);
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixelColor(x, y) == h;
            return n;
        };
        // The DAY cell of the same row: its text is long enough for the
        // weight to show in how many pixels it covers.
        const QRect dayCell = g.CellRect(3, 1).adjusted(1, 1, -1, -1);
        const QString dayText = f->table.FieldByName("DAY")->DisplayText();
        const QFont dayFont = g.Columns()->Items(2)->Font().font();
        // Both "before" counts are taken with the grid unfocused and the search closed.
        g.clearFocus();
        const int before = highlightPixels();
        const int inkBefore = inkPixels(g.viewport()->grab(dayCell).toImage());
        QTest::keyClick(&g, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(g.SearchShown());
        const int during = highlightPixels();
        QVERIFY2(during > before, "the current row's text is drawn in the highlight colour");

        // The text covers about as many more pixels as the bold face of its
        // font covers more than the regular one.
        QFont bold = dayFont;
        bold.setBold(true);
        // Off-screen renderings of the same text in the regular and bold face give the gain bold
        // should bring.
        const int regularInk = inkPixels(textImage(dayText, dayFont, dayCell.size()));
        const int boldInk = inkPixels(textImage(dayText, bold, dayCell.size()));
        QVERIFY2(boldInk > regularInk, "the font has a bold face that covers more");
        const int inkDuring = inkPixels(g.viewport()->grab(dayCell).toImage());
        // The grid's cell must gain more than half that difference: e.g. regular 300 and bold 400
        // pixels need a gain of over 50.
        QVERIFY2(inkDuring - inkBefore > (boldInk - regularInk) / 2,
                 qPrintable(QStringLiteral("ink %1 -> %2, regular %3, bold %4")
                                .arg(inkBefore)
                                .arg(inkDuring)
                                .arg(regularInk)
                                .arg(boldInk)));
    }

    // The grid, its search box, its data source and the dataset each go
    // when their owner decides, in any order; what is left still paints,
    // takes keys and takes a new data source. After each deletion every
    // survivor is used, so a pointer left dangling is followed (and the
    // address sanitizer of the test build stops the test).
    void partsGoInAnyOrder_data()
    {
        // Each row is one order from deletionOrders: g grid, b box, s source, t table.
        QTest::addColumn<QString>("order");
        // parts: grid, box, source, table
        for (const QString& order : deletionOrders(QStringLiteral("gbst")))
            QTest::newRow(qPrintable(order)) << order;
    }
    void partsGoInAnyOrder()
    {
        QFETCH(QString, order);
        QWidget window;
        // A spare source over its own open table, so the survivors can be switched to another
        // source and back.
        TTable spareTable;
        spareTable.SetDatabaseName(m_dir.path());
        spareTable.SetTableName("people.dbf");
        TDataSource spare;
        spare.SetDataSet(&spareTable);
        spareTable.Open();
        // QPointer becomes null when its object is deleted, so useSurvivors skips parts already
        // gone and deleting a null pointer does nothing.
        QPointer<TTable> table = new TTable;
        table->SetDatabaseName(m_dir.path());
        table->SetTableName("people.dbf");
        QPointer<TDataSource> source = new TDataSource;
        source->SetDataSet(table);
        QPointer<TAdDBGrid> grid = new TAdDBGrid(&window);
        grid->setGeometry(10, 10, 500, 260);
        grid->SetReadOnly(true);
        grid->SetDataSource(source);
        grid->Footers()->Add();
        table->Open();
        QLineEdit elsewhere(&window);
        elsewhere.setGeometry(10, 275, 100, 20);
        window.resize(520, 300);
        window.show();
        // Made active so that setFocus really moves the focus; losing the focus is what ends the
        // search.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_B);
        // The box exists only once B has opened the search.
        QPointer<TAdIncEdit> box = grid->FIncEdit;
        QVERIFY(box && box->hasFocus());

        // Exercises every surviving part: moves the table, reattaches the source, paints the box
        // and types into it, then paints, types into and reattaches the grid.
        auto useSurvivors = [&] {
            if (table) {
                table->Next();
                table->First();
            }
            if (source) {
                source->SetDataSet(&spareTable);
                source->SetDataSet(table);
            }
            if (box) {
                box->grab();
                box->setFocus();
                QTest::keyClick(box, Qt::Key_A);
                QTest::keyClick(box, Qt::Key_Backspace);
                QTest::keyClick(box, Qt::Key_Escape);
                box->show();
                box->setFocus();
                elsewhere.setFocus(); // the search ends as the box loses the focus
                box->SetDataSource(&spare);
                box->SetDataSource(source);
            }
            if (grid) {
                // The grid names the source it shows: none once that has gone.
                QVERIFY(grid->DataSource() == source);
                grid->grab();
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
                QTest::keyClick(grid, Qt::Key_P);
                QTest::keyClick(grid, Qt::Key_Down);
                grid->SetDataSource(&spare);
                grid->grab();
                grid->SetDataSource(source);
                grid->grab();
                elsewhere.setFocus();
            }
        };
        // QVERIFY inside the lambda returns only from the lambda, so a failure is checked after
        // each deletion to stop the loop.
        for (const QChar part : order) {
            switch (part.toLatin1()) {
            case 'g':
                delete grid;
                break;
            case 'b':
                delete box;
                break;
            case 's':
                delete source;
                break;
            case 't':
                delete table;
                break;
            }
            useSurvivors();
            if (QTest::currentTestFailed())
                return;
        }
        // Every part named in the order has been deleted, so every pointer is null.
        QVERIFY(!grid && !box && !source && !table);
    }
};

// Creates the QApplication the widgets need; the moc include is needed for the Q_OBJECT class in
// this file.
QTEST_MAIN(TestIncSearch)
#include "tst_incsearch.moc"
