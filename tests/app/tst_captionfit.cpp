/*
 * A Qt test that opens each of the program's windows and dialogs under ten regional settings and
 * checks, with QFontMetrics, that every caption, value and list entry fits its control. init
 * builds a fresh folder holding a log, staff tables and settings, and sets the locale and format
 * settings before any window exists; cleanup undoes these in reverse order. misfits walks a
 * window's visible widgets and sends each one to the check for its kind; every check adds one text
 * line per misfit to a shared list. The whole list is reported at once, so a single failure names
 * every misfit.
 */
#include "../controls/ReportedErrors.h"
#include "../gridsetup/ModalAnswer.h"
#include "SampleLog.h"
#include "app/MainWindow.h"
#include "controls/ColorComboBox.h"
#include "controls/DBGrid.h"
#include "controls/DBGridColumns.h"
#include "controls/ErrorReport.h"
#include "controls/FontComboBox.h"
#include "controls/SpeedBar.h"
#include "controls/UserMessages.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/StaffTables.h"
#include "data/sql/Query.h"
#include "filterdialog/FilterDialog.h"
#include "grid/AdDBGrid.h"
#include "gridsetup/GridSetupForm.h"
#include "settings/SettingsFile.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Every caption, value and list entry of the program's windows and dialogs
// fits its control at the fonts the system actually has: nothing is cut at
// a control's edge, no control covers a word of the caption it sits on, and
// no control sticks out of the panel that holds it. All of it under each
// regional setting of the table: its formats of dates, times and numbers
// (as the program takes them from the system) and Qt's locale (which the
// pickers write their times and month names with).
class TestCaptionFit : public QObject
{
    Q_OBJECT

    enum Window {
        // The first four values index the tabs array in everyCaptionFits and must stay first and
        // in this order: any value up to StaffTab is handled as a tab of the main window.
        LogTab,
        ReportTab,
        ChartsTab,
        StaffTab,
        SetupToolbar,
        ColumnChooser,
        SpeedBarSetup,
        TitleInput,
        FilterDialog,
        ErrorMessage,
    };

    // Replaced in each init and reset in cleanup only after the current folder has moved away from
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ReportedErrors> m_reports;
    // Reset in cleanup before m_reports, the reverse of the order init creates them in.
    std::unique_ptr<TestEnvironment> m_regional; // the row's regional formats
    // Holds the default locale as it was when the test object was built; cleanup restores it after
    // each row's QLocale::setDefault.
    const QLocale m_startLocale;

    // The largest record number of a log of a few million records.
    static constexpr double kLastRecord = 9999999;

    // The trailing "/" lets file names be appended directly, and the settings value is stored with
    // it.
    QString logDir() const { return m_dir->filePath("log") + "/"; }

    // A log whose record numbers have seven digits, and a staff list, IP
    // map and login map for it.
    void writeFixture()
    {
        // The log folder must exist before DbfFile::create writes into it.
        QDir().mkpath(logDir());
        auto log = DbfFile::create(logDir() + "history.dbf", historyLayout());
        // Record numbers are 9999999, 9999998 and 9999997, all seven digits wide.
        for (int i = 0; i < 3; ++i)
            log->appendRecord({kLastRecord - i, "PC", "user", "USER", "192.168.100.200", "WWW", 14,
                               "http://www.example.ru/", 1.0e9 + i * 60, 86399.0, 123456789.0,
                               98765432.0, QVariant(), QVariant(), QVariant()});
        // openTableFile takes bare file names, so this relies on init having made the temporary
        // folder current.
        ensureStaffTables(m_dir->path());
        auto users = openTableFile("users.db", false);
        users->appendRecord({1, QStringLiteral("Константинопольская Александра")});
        // The trailing 1 of this IP record and of the login record below matches the user record's
        // first field, 1.
        auto ip = openTableFile("ip.db", false);
        ip->appendRecord({QVariant(), "192.168.100.200", 1});
        auto logins = openTableFile("login.db", false);
        logins->appendRecord({QVariant(), "a.konstantinopolskaya", 1});
        // Writes the log folder to the TForm1 section under the key LogDirectory, in the settings
        // file named by defaultName.
        SettingsFile(true, SettingsFile::defaultName(true))
            .writeString("TForm1", "LogDirectory", logDir());
    }

    // Example: a nameless QLabel in a panel named Panel2 gives "Panel2/QLabel". The search stops
    // at the window, and names that begin with "qt_" are skipped.
    static QString nameOf(const QWidget* w)
    {
        QString name = w->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(w->metaObject()->className());
        for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
            if (!p->objectName().isEmpty() && !p->objectName().startsWith("qt_"))
                return p->objectName() + "/" + name;
        }
        return name;
    }

    // The text as drawn: "&" marks the mnemonic letter, "&&" is an "&".
    static QString shownText(QString text)
    {
        // Trace for "Save && &Exit": it becomes "Save \x01 &Exit", then "Save \x01 Exit", then
        // "Save & Exit". The placeholder keeps a literal ampersand from being removed.
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        return text;
    }

    // Adds a line only when need is greater than room; a text exactly as wide as its room passes.
    static void fit(QStringList& out, const QWidget* w, const QString& what, int need, int room)
    {
        if (need > room)
            out << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                       .arg(nameOf(w), what)
                       .arg(need)
                       .arg(room);
    }

    // Where the caption of a check box or radio button is drawn, in the
    // box's own coordinates.
    static QRect captionRect(const QAbstractButton* b)
    {
        // The style gives the rect that follows the indicator, which is where the caption is
        // drawn.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const bool radio = qobject_cast<const QRadioButton*>(b);
        return b->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
    }

    // Push buttons are measured against the style's contents rect. Check boxes and radio buttons
    // are measured against their caption rect and also checked for overlap. Other buttons, such as
    // tool buttons, are not checked.
    static void checkButton(QStringList& out, QAbstractButton* b)
    {
        const QString text = shownText(b->text());
        if (text.isEmpty())
            return;
        const QFontMetrics fm(b->font());
        if (auto* push = qobject_cast<QPushButton*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(push);
            opt.text = push->text();
            const QRect room =
                push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
            // The icon's width plus a 4 px gap between it and the text.
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            fit(out, b, text, fm.horizontalAdvance(text) + icon, room.width());
            return;
        }
        if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b))
            return;
        const QRect caption = captionRect(b);
        fit(out, b, text, fm.horizontalAdvance(text), caption.width());

        // Controls placed over the caption sit over its runs of blanks only.
        const QWidget* parent = b->parentWidget();
        // Static, so the pattern is compiled only once across all calls.
        static const QRegularExpression word(QStringLiteral("\\S+"));
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A word starts after the width of the text before it. For "Show all", the word "all"
            // starts at index 5, so left is caption.left() plus the width of "Show ".
            const int left = caption.left() + fm.horizontalAdvance(text.left(m.capturedStart()));
            // The word's ink, centred on the caption's line.
            const QRect inBox(left, caption.top() + (caption.height() - fm.height()) / 2,
                              fm.horizontalAdvance(m.captured()), fm.height());
            // Sibling geometries are in the parent's coordinates, so the word's rect is moved by
            // the box's position.
            const QRect inParent = inBox.translated(b->pos());
            for (QObject* o : parent->children()) {
                auto* sibling = qobject_cast<QWidget*>(o);
                // Other buttons are skipped, so buttons that overlap each other are not reported
                // here.
                if (!sibling || sibling == b || !sibling->isVisibleTo(parent) ||
                    sibling->isWindow() || qobject_cast<QAbstractButton*>(sibling))
                    continue;
                if (sibling->geometry().intersects(inParent))
                    out << QStringLiteral("%1 covers \"%2\" of %3")
                               .arg(nameOf(sibling), m.captured(), nameOf(b));
            }
        }
    }

    // Wrapped and rich-text labels are skipped because a single-line width says nothing about
    // them; the margin counts on both sides.
    static void checkLabel(QStringList& out, QLabel* l)
    {
        const QString text = shownText(l->text());
        if (text.isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText)
            return;
        const QFontMetrics fm(l->font());
        // contentsRect already leaves out the frame, so only the label's margin is added to the
        // need.
        fit(out, l, text, fm.horizontalAdvance(text) + 2 * l->margin(), l->contentsRect().width());
    }

    // The title fails if its left edge plus its width passes the box's right edge.
    static void checkGroupBox(QStringList& out, QGroupBox* g)
    {
        if (g->title().isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel;
        opt.textAlignment = g->alignment();
        const QRect label =
            g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        const QFontMetrics fm(g->font());
        fit(out, g, g->title(), label.left() + fm.horizontalAdvance(g->title()), g->width());
    }

    // A one-line edit shows its whole text: what is inside its margins and
    // one pixel for the cursor.
    static void checkLineEdit(QStringList& out, const QWidget* owner, QLineEdit* e)
    {
        // displayText is what the edit draws, masked characters included.
        const QString text = e->displayText();
        if (text.isEmpty())
            return;
        const QMargins m = e->textMargins();
        // Example: a contents width of 100 with no text margins leaves 100 - 4 - 1 = 95 px.
        const int room = e->contentsRect().width() - m.left() - m.right() - 2 * 2 - 1;
        fit(out, owner, text, QFontMetrics(e->font()).horizontalAdvance(text), room);
    }

    // Editable boxes lose the same 2 + 2 + 1 px as a line edit from their field; non-editable
    // boxes lose 2 px.
    static void checkComboBox(QStringList& out, QComboBox* c)
    {
        // Colour boxes show swatches; the font box lists whatever the system
        // has, and only its shown name has to fit.
        if (qobject_cast<TColorComboBox*>(c))
            return;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        const QRect field =
            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const int room = field.width() - (c->isEditable() ? 2 * 2 + 1 : 2);
        const QFontMetrics fm(c->font());
        QStringList texts;
        // For any other box, every item is measured because any of them can become the shown one;
        // an empty box checks only its current text.
        if (qobject_cast<TFontComboBox*>(c) || c->count() == 0)
            texts << c->currentText();
        else
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        for (const QString& t : texts)
            if (!t.isEmpty())
                fit(out, c, t, fm.horizontalAdvance(t), room);
    }

    // The need is the text plus an icon with a 4 px gap, 20 px for a check box and 4 px of margin.
    // The room is the item's rect, cut to the viewport, since an item can reach past what is
    // visible.
    static void checkList(QStringList& out, QListWidget* list)
    {
        const QFontMetrics fm(list->font());
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            const QRect r = list->visualItemRect(item);
            const int icon = item->icon().isNull() ? 0 : list->iconSize().width() + 4;
            const int check = (item->flags() & Qt::ItemIsUserCheckable) ? 20 : 0;
            fit(out, list, item->text(), fm.horizontalAdvance(item->text()) + icon + check + 4,
                std::min(r.width(), list->viewport()->width()));
        }
    }

    // Column titles: the text inside the title button's edge and margins.
    static void checkGridTitles(QStringList& out, TDBGrid* grid)
    {
        // On the advanced grid, the grid's title font replaces the column's own font unless the
        // columns are customised and this title has its own font. MultiCaption decides between
        // TitlesFont and TitleFont. Two pixels are kept free on each side.
        auto* ad = qobject_cast<TAdDBGrid*>(grid);
        for (int i = 0; i < grid->Columns()->Count(); ++i) {
            const TColumn* column = grid->Columns()->Items(i);
            const QString caption = column->Title()->Caption();
            if (caption.isEmpty())
                continue;
            TFont font = column->Title()->Font();
            if (ad &&
                !(grid->Columns()->State() == csCustomized && column->Title()->FontAssigned()))
                font = ad->MultiCaption() ? ad->TitlesFont() : ad->TitleFont();
            fit(out, grid, caption, QFontMetrics(font.font()).horizontalAdvance(caption),
                column->Width() - 4);
        }
    }

    // A control lies inside the panel or group that holds it.
    static void checkInsideParent(QStringList& out, QWidget* w)
    {
        // Children of scroll areas and of their viewports are skipped, because their content may
        // be larger than the view and scroll.
        QWidget* parent = w->parentWidget();
        if (!parent || w->isWindow() || qobject_cast<QAbstractScrollArea*>(parent) ||
            qobject_cast<QAbstractScrollArea*>(parent->parentWidget()))
            return;
        // A control that touches the parent's edge exactly still counts as inside.
        if (!parent->rect().contains(w->geometry()))
            out << QStringLiteral("%1 sticks out of %2: %3,%4 %5x%6 in %7x%8")
                       .arg(nameOf(w), nameOf(parent))
                       .arg(w->x())
                       .arg(w->y())
                       .arg(w->width())
                       .arg(w->height())
                       .arg(parent->width())
                       .arg(parent->height());
    }

    // Inside a grid, titles only: the grid's own children are its editors.
    static QStringList misfits(QWidget* root)
    {
        // The root is checked along with its descendants. Widgets hidden relative to the root,
        // widgets in other windows such as popups, and anything inside a TDBGrid are skipped.
        QStringList out;
        QList<QWidget*> widgets{root};
        widgets += root->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            if (!w->isVisibleTo(root) && w != root)
                continue;
            if (w->window() != root->window() && w != root)
                continue;
            bool inGrid = false;
            // Looks at every ancestor, not just the parent, so editors nested deeper inside a grid
            // are skipped too.
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                inGrid = inGrid || qobject_cast<TDBGrid*>(p);
            if (inGrid)
                continue;
            if (w != root)
                checkInsideParent(out, w);
            // The order of these casts matters. Spin boxes are matched before combo boxes and line
            // edits, and measure their inner edit under their own name. Edits inside a spin box or
            // combo box are skipped, since their owner already covers them.
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                checkButton(out, b);
            else if (auto* l = qobject_cast<QLabel*>(w))
                checkLabel(out, l);
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                checkGroupBox(out, g);
            else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
                checkLineEdit(out, s, s->findChild<QLineEdit*>());
            else if (auto* c = qobject_cast<QComboBox*>(w))
                checkComboBox(out, c);
            else if (auto* e = qobject_cast<QLineEdit*>(w);
                     e && !qobject_cast<QAbstractSpinBox*>(e->parentWidget()) &&
                     !qobject_cast<QComboBox*>(e->parentWidget()))
                checkLineEdit(out, e, e);
            else if (auto* list = qobject_cast<QListWidget*>(w))
                checkList(out, list);
            // The raw table's columns are narrow by design: its titles are
            // field names, cut where they are long.
            else if (auto* grid = qobject_cast<TDBGrid*>(w);
                     grid && grid->objectName() != "DBGrid2")
                checkGridTitles(out, grid);
        }
        return out;
    }

    // Makes the window active and waits until it is drawn, so that measurements reflect the shown
    // layout.
    static void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

    // Reports every misfit as one message, each on its own line.
    static void verifyFits(QWidget* root)
    {
        const QStringList found = misfits(root);
        QVERIFY2(found.isEmpty(), qPrintable("\n" + found.join("\n")));
    }

private slots:
    // Every test runs under each of these regional settings.
    void initTestCase_data()
    {
        // Global data makes every test function run once for each of these locales, so the ten
        // window rows of everyCaptionFits run a hundred times in all.
        QTest::addColumn<QString>("locale");
        for (const char* name :
             {"ru_RU", "C", "en_US", "en_GB", "de_DE", "fr_FR", "uk_UA", "ja_JP", "zh_CN", "ko_KR"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void init()
    {
        QFETCH_GLOBAL(QString, locale);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Points the settings at the test folder, so the settings file written by writeFixture
        // stays inside it.
        qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8());
        QDir::setCurrent(m_dir->path());
        // A test environment (a fixed clock) that keeps the error texts,
        // with the formats the program would take from the system under
        // the row's locale.
        m_reports = std::make_unique<ReportedErrors>();
        // Set before TestEnvironment is built, so both the pickers and the row's format settings
        // follow the same locale.
        QLocale::setDefault(QLocale(locale));
        m_regional = std::make_unique<TestEnvironment>();
        m_regional->setFormatSettings(formatSettingsOf(QLocale(locale)));
        writeFixture();
    }
    void cleanup()
    {
        m_regional.reset();
        m_reports.reset();
        QLocale::setDefault(m_startLocale);
        // Moves out of the temporary folder before it is removed.
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    void everyCaptionFits_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("log tab") << int(LogTab);
        QTest::newRow("report tab") << int(ReportTab);
        QTest::newRow("charts tab") << int(ChartsTab);
        QTest::newRow("staff tab") << int(StaffTab);
        QTest::newRow("grid setup toolbar") << int(SetupToolbar);
        QTest::newRow("column chooser") << int(ColumnChooser);
        QTest::newRow("toolbar customisation") << int(SpeedBarSetup);
        QTest::newRow("column title input") << int(TitleInput);
        QTest::newRow("filter dialog, nine lines") << int(FilterDialog);
        QTest::newRow("error message") << int(ErrorMessage);
    }
    // Each row builds a new main window over the fixture. Tab rows check the whole window; every
    // other row opens one dialog or tool window and checks only that one.
    void everyCaptionFits()
    {
        QFETCH(int, window);
        TForm1 form;
        QVERIFY(form.Query1->Active());
        // The array order follows the enum, so ChartsTab maps to TabSheet4 and StaffTab to
        // TabSheet3.
        QWidget* const tabs[] = {form.TabSheet1, form.TabSheet2, form.TabSheet4, form.TabSheet3};
        // Rows that are not tabs show the log tab, index 0.
        form.PageControl1->setCurrentWidget(tabs[window <= StaffTab ? window : 0]);
        showActive(form);
        if (window <= StaffTab) {
            verifyFits(&form);
            // The report tab's controls fit at the window's design width.
            if (window == ReportTab)
                QCOMPARE(form.width(), 815);
            return;
        }
        if (window == FilterDialog) {
            // The dialog is bound to the main query before SetFields. Starting from one line,
            // kMaxLines - 1 clicks on BtnAdd reach kMaxLines lines, which the QCOMPARE confirms.
            TFormFltr dialog;
            dialog.FDataSet = form.Query1;
            dialog.SetFields();
            for (int i = 1; i < TFormFltr::kMaxLines; ++i)
                QTest::mouseClick(dialog.BtnAdd, Qt::LeftButton);
            QCOMPARE(dialog.LineCount(), TFormFltr::kMaxLines);
            showActive(dialog);
            verifyFits(&dialog);
            return;
        }
        QStringList found;
        bool shown = false;
        // Runs while the modal dialog is open. It records the dialog's misfits and then presses
        // Escape, so the dialog closes and the action can return.
        auto inspect = [&](QWidget* dialog) {
            shown = true;
            found = misfits(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
        if (window == ErrorMessage) {
            // The application's own report, not the test's.
            TestEnvironment boxes;
            // boxes lasts only until the end of this branch, so the standard message part applies
            // to this one report alone.
            boxes.setPart<UserMessages>(&UserMessages::standard());
            whileModal(
                [&] {
                    reportErrorText(&form, QStringLiteral("Не могу выполнить эту операцию для "
                                                          "закрытого набора данных (dataset)"));
                },
                inspect);
            QVERIFY(shown);
            QVERIFY2(found.isEmpty(), qPrintable("\n" + found.join("\n")));
            return;
        }
        // Attaches the setup form to the log grid. The toolbar, column chooser and title-input
        // rows all go through it.
        TAdGridSetupForm* setup = AttachGridSetup(form.AdDBGrid1);
        QVERIFY(setup->GridSpeedBar->isVisible());
        if (window == SetupToolbar) {
            verifyFits(&form);
            return;
        }
        if (window == SpeedBarSetup) {
            // The customisation window is not modal, so it is waited for directly and closed
            // afterwards.
            setup->GridSpeedBar->Customize();
            QWidget* customize = setup->GridSpeedBar->CustomizeWindow();
            QVERIFY(customize && QTest::qWaitForWindowExposed(customize));
            verifyFits(customize);
            customize->close();
            return;
        }
        whileModal(
            [&] {
                if (window == ColumnChooser)
                    setup->SBtnSetupClick();
                else
                    setup->SBtnHeaderClick();
            },
            inspect);
        // Guards against the dialog never opening, which would otherwise leave found empty and let
        // the row pass.
        QVERIFY(shown);
        QVERIFY2(found.isEmpty(), qPrintable("\n" + found.join("\n")));
    }

    // The log grid shows whole numbers of a log of millions of records.
    void logGridShowsWholeNumbers_data()
    {
        QTest::addColumn<QString>("field");
        for (const char* f : {"ID", "TYPE", "DURATION", "BYTESOUT", "BYTESIN"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    // Finds the grid column bound to the field; if two columns share a field, the last one wins.
    void logGridShowsWholeNumbers()
    {
        QFETCH(QString, field);
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        showActive(form);
        TAdDBGrid* grid = form.AdDBGrid1;
        const TColumn* column = nullptr;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            if (grid->Columns()->Items(i)->FieldName() == field)
                column = grid->Columns()->Items(i);
        QVERIFY(column);
        // The current record's value, as the field formats it for display.
        const QString text = form.Query1->FieldByName(field)->DisplayText();
        QVERIFY(!text.isEmpty());
        // Two pixels of margin on either side of the text.
        const int need = QFontMetrics(column->Font().font()).horizontalAdvance(text) + 4;
        QVERIFY2(need <= column->Width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, the column has %3")
                                .arg(text)
                                .arg(need)
                                .arg(column->Width())));
    }
};

// Creates the application that the widgets and the offscreen tests need, then runs every test
// slot.
QTEST_MAIN(TestCaptionFit)
#include "tst_captionfit.moc"
