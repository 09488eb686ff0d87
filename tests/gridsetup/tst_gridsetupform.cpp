#include "../controls/DeletionOrders.h"
#include "../grid/LogGridFixture.h"
#include "ModalAnswer.h"
#include "controls/ColorComboBox.h"
#include "controls/FontComboBox.h"
#include "controls/SpeedBar.h"
#include "gridsetup/GridSetupForm.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

// The formatting toolbar docked above a grid: its controls follow the current
// column and change one column or all of them, by mouse and by keyboard.
class TestGridSetupForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    struct Fixture
    {
        std::unique_ptr<TForm1> form;
        TAdDBGrid* grid = nullptr;
        TAdGridSetupForm* setup = nullptr;
    };

    Fixture attached()
    {
        Fixture f;
        f.form = std::make_unique<TForm1>(m_data.path());
        f.grid = f.form->AdDBGrid1;
        f.form->show();
        if (!QTest::qWaitForWindowExposed(f.form.get()))
            return f;
        f.setup = AttachGridSetup(f.grid);
        f.grid->setFocus();
        return f;
    }

    static void setFont(TColumn* column, int size, bool bold = false, bool italic = false,
                        bool underline = false)
    {
        TFont font = column->Font();
        font.SetSize(size);
        font.SetBold(bold);
        font.SetItalic(italic);
        font.SetUnderline(underline);
        column->SetFont(font);
    }

    static QList<int> sizes(const TAdDBGrid* grid)
    {
        QList<int> out;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            out << grid->Columns()->Items(i)->Font().Size();
        return out;
    }

    static bool hasStyle(const TFont& font, int style)
    {
        return style == fsBold ? font.Bold() : style == fsItalic ? font.Italic() : font.Underline();
    }

    // Runs trigger and answers the input dialog it opens: the text, title
    // and prompt shown, then OK with the given text, or Cancel.
    static void answerInput(const std::function<void()>& trigger, QString* shown, QString* title,
                            QString* prompt, const QString& text, bool ok)
    {
        whileModal(trigger, [&](QWidget* window) {
            auto* dialog = qobject_cast<QInputDialog*>(window);
            if (!dialog)
                return;
            *shown = dialog->textValue();
            *title = dialog->windowTitle();
            *prompt = dialog->labelText();
            if (ok) {
                dialog->setTextValue(text);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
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

    // The toolbar goes into the grid's container above the grid, spans its
    // width and pushes the grid down; the form itself is never shown.
    void attachDocksTheToolbar()
    {
        Fixture f = attached();
        QVERIFY(f.setup);
        QCOMPARE(f.setup->FGrid, f.grid);
        QCOMPARE(f.grid->FSetupForm, f.setup);
        QCOMPARE(f.grid->FSetupBar, static_cast<QWidget*>(f.setup->GridSpeedBar));
        QVERIFY(f.grid->FOnSetupColEnter && f.grid->FOnSetupKeyDown);
        TSpeedBar* bar = f.setup->GridSpeedBar;
        QCOMPARE(bar->parentWidget(), static_cast<QWidget*>(f.form.get()));
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->height(), 61);
        QCOMPARE(bar->width(), f.form->width());
        QCOMPARE(bar->y(), 0);
        QCOMPARE(f.grid->y(), 61);
        QVERIFY(!f.setup->isVisible());

        // Hidden with "Убрать", the grid takes the room back.
        f.setup->PHide->trigger();
        QTRY_COMPARE(f.grid->y(), 0);
        f.grid->MenuSetupClick();
        QTRY_COMPARE(f.grid->y(), 61);
    }

    // A container without a layout: the toolbar keeps its top edge and width.
    void attachWithoutALayout()
    {
        QWidget container;
        container.resize(500, 300);
        TForm1 data(m_data.path());
        auto* grid = new TAdDBGrid(&container);
        grid->SetDataSource(data.DataSource1);
        grid->setGeometry(0, 0, 500, 300);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        TAdGridSetupForm* setup = AttachGridSetup(grid);
        TSpeedBar* bar = setup->GridSpeedBar;
        QCOMPARE(bar->geometry(), QRect(0, 0, 500, 61));
        QCOMPARE(grid->geometry(), QRect(0, 61, 500, 239));
        container.resize(640, 300);
        QTRY_COMPARE(bar->width(), 640);
        bar->hide();
        QCOMPARE(grid->y(), 0);
        bar->show();
        QCOMPARE(grid->y(), 61);
    }

    void controlsOfTheToolbar()
    {
        Fixture f = attached();
        TAdGridSetupForm* s = f.setup;
        QCOMPARE(s->GridSpeedBar->Sections(), QStringList({"Настройки"}));
        QCOMPARE(s->GridSpeedBar->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(s->GridSpeedBar->font().pixelSize(), 9);
        QCOMPARE(s->GridSpeedBar->BevelOuter(), bvLowered);
        QVERIFY(s->GridSpeedBar->BoundLines());
        QCOMPARE(s->GridSpeedBar->SectionItems(0).size(), size_t(8));
        QCOMPARE(s->FontBox->geometry(), QRect(23, 8, 139, 20));
        QCOMPARE(s->BoxSize->geometry(), QRect(168, 8, 41, 21));
        QCOMPARE(s->BoxFontColor->geometry(), QRect(168, 32, 41, 20));
        QCOMPARE(s->BoxAll->geometry(), QRect(24, 34, 81, 17));
        QStringList items;
        for (int i = 0; i < s->BoxSize->count(); ++i)
            items << s->BoxSize->itemText(i);
        QCOMPARE(items, QStringList({"6", "8", "10", "11", "12", "14", "16"}));
        QCOMPARE(s->BoxSize->lineEdit()->maxLength(), 2);
        QVERIFY(s->BoxFon->isHidden());
        QCOMPARE(s->BoxFon->ColorValue(), clWhite);
        QCOMPARE(s->BoxFon->toolTip(), QStringLiteral("Цвет фона"));
        QCOMPARE(s->BoxFontColor->toolTip(), QStringLiteral("Цвет шрифта"));
        QCOMPARE(s->BoxFontColor->itemText(0), QString()); // swatches without names
        QCOMPARE(s->BoxAll->text(), QStringLiteral("Для всех "));
        QVERIFY(!s->BoxAll->isChecked());

        struct Expected
        {
            TSpeedItem* item;
            const char* caption;
            const char* hint;
            int group;
            QPoint at;
        };
        const Expected buttons[] = {
            {s->SBBold, "Полужирный", "Полужирный|", 1, {217, 8}},
            {s->SBItalic, "Наклонный", "Наклонный|", 2, {240, 8}},
            {s->SBUnderLine, "Подчеркнутый", "Подчеркнутый|", 3, {263, 8}},
            {s->SBAlignLeft, "По левому краю", "По левому краю", 4, {217, 30}},
            {s->SBCenterAlign, "По центру", "По центру|", 4, {240, 30}},
            {s->SBAlignRight, "По правому краю", "По правому краю|", 4, {263, 30}},
            {s->SBtnSetup, "Настройка", "Настройка|", 0, {295, 8}},
            {s->SBtnHeader, "Заголовок столбца", "Заголовок столбца|", 0, {295, 30}},
        };
        QList<QImage> pictures;
        for (const Expected& e : buttons) {
            QCOMPARE(e.item->Caption(), QString::fromUtf8(e.caption));
            QCOMPARE(e.item->Hint(), QString::fromUtf8(e.hint));
            QCOMPARE(e.item->toolTip(), QString::fromUtf8(e.caption));
            QCOMPARE(e.item->GroupIndex(), e.group);
            QCOMPARE(e.item->geometry(), QRect(e.at, QSize(23, 22)));
            QCOMPARE(e.item->Glyph().size(), QSize(16, 16));
            QVERIFY(e.item->text().isEmpty());
            const QImage picture = e.item->Glyph().toImage();
            QVERIFY2(!pictures.contains(picture), e.caption);
            pictures << picture;
        }
        QStringList popup;
        for (QAction* a : s->PopupSpeedBar->actions())
            popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(popup, QStringList({"Настройка", "-", "Убрать"}));
        QCOMPARE(s->ListFields->Title(), QStringLiteral("Настройка таблицы"));
        QCOMPARE(s->ListFields->Label1Caption(), QStringLiteral("&Показывать"));
        QCOMPARE(s->ListFields->Label2Caption(), QStringLiteral("&Не показывать"));
        QVERIFY(!s->ListFields->Sorted());
        QVERIFY(!s->ListFields->ShowHelp());
    }

    // The controls show the current column; loading them changes no column.
    void toolbarFollowsTheCurrentColumn()
    {
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        TAdGridSetupForm* s = f.setup;
        const QString family = QFontDatabase::families().value(0);
        TColumn* a = g->Columns()->Items(1);
        setFont(a, 12, true, false, true);
        TFont fa = a->Font();
        fa.SetName(family);
        fa.SetColor(clRed);
        a->SetFont(fa);
        a->SetAlignment(taCenter);
        a->SetColor(clYellow);
        TColumn* b = g->Columns()->Items(2);
        setFont(b, 10, false, true, false);
        b->SetAlignment(taRightJustify);

        const auto layoutOf = [&] {
            QStringList out;
            for (int i = 0; i < g->Columns()->Count(); ++i) {
                const TColumn* c = g->Columns()->Items(i);
                out << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(c->Font().Name())
                           .arg(c->Font().Size())
                           .arg(c->Font().Color())
                           .arg(int(c->Alignment()))
                           .arg(c->Width());
            }
            return out;
        };
        const QStringList before = layoutOf();

        g->SetSelectedIndex(0);
        QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(g->SelectedIndex(), 1);
        QVERIFY(s->SBBold->Down());
        QVERIFY(!s->SBItalic->Down());
        QVERIFY(s->SBUnderLine->Down());
        QCOMPARE(s->BoxSize->currentText(), QStringLiteral("12"));
        QCOMPARE(s->FontBox->FontName(), family);
        QVERIFY(s->SBCenterAlign->Down());
        QVERIFY(!s->SBAlignLeft->Down() && !s->SBAlignRight->Down());
        QCOMPARE(s->BoxFontColor->ColorValue(), clRed);
        QCOMPARE(s->BoxFon->ColorValue(), clYellow);

        QTest::keyClick(g, Qt::Key_Right);
        QVERIFY(!s->SBBold->Down());
        QVERIFY(s->SBItalic->Down());
        QVERIFY(!s->SBUnderLine->Down());
        QCOMPARE(s->BoxSize->currentText(), QStringLiteral("10"));
        QCOMPARE(s->FontBox->FontName(), QStringLiteral("MS Sans Serif"));
        QVERIFY(s->SBAlignRight->Down() && !s->SBCenterAlign->Down());
        // System colours are shown as their current plain colour.
        QCOMPARE(s->BoxFontColor->ColorValue(), fromQColor(toQColor(clWindowText, g->palette())));
        QCOMPARE(s->BoxFon->ColorValue(), fromQColor(toQColor(clWindow, g->palette())));
        QCOMPARE(layoutOf(), before);
    }

    // Style buttons flip the style of each target column on its own; the
    // width is kept and the title font takes the cell font's styles.
    void styleButtonsFlipEachColumn_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("forAll");
        QTest::newRow("bold, all") << int(fsBold) << true;
        QTest::newRow("italic, all") << int(fsItalic) << true;
        QTest::newRow("underline, all") << int(fsUnderline) << true;
        QTest::newRow("bold, selected only") << int(fsBold) << false;
        QTest::newRow("underline, selected only") << int(fsUnderline) << false;
    }
    void styleButtonsFlipEachColumn()
    {
        QFETCH(int, style);
        QFETCH(bool, forAll);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        while (g->Columns()->Count() > 2)
            g->Columns()->Delete(2);
        TColumn* on = g->Columns()->Items(0);
        TColumn* off = g->Columns()->Items(1);
        setFont(on, 8, style == fsBold, style == fsItalic, style == fsUnderline);
        on->SetWidth(77);
        g->SetSelectedIndex(1);
        f.setup->BoxAll->setChecked(forAll);
        TSpeedItem* button = style == fsBold     ? f.setup->SBBold
                             : style == fsItalic ? f.setup->SBItalic
                                                 : f.setup->SBUnderLine;
        const int offWidth = off->Width();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->Down()); // the button keeps its own state
        QCOMPARE(hasStyle(off->Font(), style), true);
        QCOMPARE(hasStyle(off->Title()->Font(), style), true);
        QCOMPARE(hasStyle(on->Font(), style), !forAll);
        QCOMPARE(hasStyle(on->Title()->Font(), style), !forAll && on->Title()->FontAssigned());
        QCOMPARE(on->Width(), 77);
        QCOMPARE(off->Width(), offWidth);
        QVERIFY(off->WidthAssigned());
        // A second click releases the button and flips back.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->Down());
        QCOMPARE(hasStyle(off->Font(), style), false);
    }

    // The three alignment buttons act like radio buttons that may all be up;
    // the title's alignment stays.
    void alignmentButtons()
    {
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        TAdGridSetupForm* s = f.setup;
        g->SetSelectedIndex(2);
        QTest::mouseClick(s->SBCenterAlign, Qt::LeftButton);
        QCOMPARE(g->Columns()->Items(2)->Alignment(), taCenter);
        QCOMPARE(g->Columns()->Items(2)->Title()->Alignment(), taLeftJustify);
        QVERIFY(s->SBCenterAlign->Down() && !s->SBAlignLeft->Down() && !s->SBAlignRight->Down());
        QTest::mouseClick(s->SBAlignRight, Qt::LeftButton);
        QVERIFY(s->SBAlignRight->Down() && !s->SBCenterAlign->Down());
        QCOMPARE(g->Columns()->Items(2)->Alignment(), taRightJustify);
        QCOMPARE(g->Columns()->Items(3)->AlignmentAssigned(), false);
        QTest::mouseClick(s->SBAlignRight, Qt::LeftButton);
        QVERIFY(!s->SBAlignRight->Down() && !s->SBAlignLeft->Down() && !s->SBCenterAlign->Down());

        s->BoxAll->setChecked(true);
        QTest::mouseClick(s->SBAlignLeft, Qt::LeftButton);
        for (int i = 0; i < g->Columns()->Count(); ++i)
            QCOMPARE(g->Columns()->Items(i)->Alignment(), taLeftJustify);
    }

    // "Для всех " sends a font name to every column, but a font colour only
    // to the selected one.
    void fontNameAndColour_data()
    {
        QTest::addColumn<bool>("forAll");
        QTest::newRow("selected column") << false;
        QTest::newRow("all columns") << true;
    }
    void fontNameAndColour()
    {
        QFETCH(bool, forAll);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        TAdGridSetupForm* s = f.setup;
        g->SetSelectedIndex(3);
        s->BoxAll->setChecked(forAll);
        const int width = g->Columns()->Items(3)->Width();
        const int chosen = s->FontBox->count() - 1;
        const QString family = s->FontBox->itemText(chosen);
        s->FontBox->setCurrentIndex(chosen);
        for (int i = 0; i < g->Columns()->Count(); ++i) {
            const TColumn* c = g->Columns()->Items(i);
            const bool target = forAll || i == 3;
            QCOMPARE(c->Font().Name() == family, target);
            QCOMPARE(c->Title()->Font().Name() == family, target);
        }
        QCOMPARE(g->Columns()->Items(3)->Width(), width);

        s->BoxFontColor->setCurrentIndex(s->BoxFontColor->findData(int(clMaroon)));
        for (int i = 0; i < g->Columns()->Count(); ++i)
            QCOMPARE(g->Columns()->Items(i)->Font().Color() == clMaroon, i == 3);
        QVERIFY(g->Columns()->Items(3)->Title()->Font().Color() != clMaroon);
    }

    // The size box applies a size from 4 to 16 on every edit; other sizes
    // change nothing, and only digits, backspace and escape reach it.
    void sizeBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("afterFirst"); // selected column's size after one key
        QTest::addColumn<int>("expected");
        QTest::newRow("16 on the second digit") << "16" << 8 << 16;
        QTest::newRow("18 applies nothing") << "18" << 8 << 8;
        QTest::newRow("4") << "4" << 4 << 4;
        QTest::newRow("3 is too small") << "3" << 8 << 8;
        QTest::newRow("letters are discarded") << "x6" << 8 << 6;
        QTest::newRow("a sign is discarded") << "-5" << 8 << 5;
    }
    void sizeBox()
    {
        QFETCH(QString, typed);
        QFETCH(int, afterFirst);
        QFETCH(int, expected);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        QLineEdit* edit = f.setup->BoxSize->lineEdit();
        // A column with a font of its own; the others follow the grid's font.
        setFont(g->Columns()->Items(1), 8);
        g->SetSelectedIndex(2);
        edit->clear();
        QCOMPARE(g->Columns()->Items(2)->Font().Size(), 8);
        // Typed as a user types: into the box with the keyboard focus, where
        // the box's editing (its completion among them) is at work.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, typed.left(1));
        QCOMPARE(g->Columns()->Items(2)->Font().Size(), afterFirst);
        QTest::keyClicks(edit, typed.mid(1));
        QCOMPARE(g->Columns()->Items(2)->Font().Size(), expected);
        QCOMPARE(g->Columns()->Items(2)->Title()->Font().Size(), expected);
        QCOMPARE(g->Columns()->Items(1)->Font().Size(), 8);
        QCOMPARE(g->Font().Size(), std::max(8, expected));
        QCOMPARE(edit->text(),
                 typed.contains(QLatin1Char('x')) || typed.startsWith('-') ? typed.mid(1) : typed);
    }

    // Typed into the focused box, a size applies only once the entry is
    // complete: the list's items ("10" for "1") are never filled in while
    // typing, so no size between the start and the typed one is applied.
    void sizeBoxTypedWithFocus_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("afterFirst");
        QTest::addColumn<int>("expected");
        QTest::newRow("12") << "12" << 8 << 12;
        QTest::newRow("11") << "11" << 8 << 11;
        QTest::newRow("16") << "16" << 8 << 16;
        QTest::newRow("14") << "14" << 8 << 14;
        QTest::newRow("6") << "6" << 6 << 6;
    }
    void sizeBoxTypedWithFocus()
    {
        QFETCH(QString, typed);
        QFETCH(int, afterFirst);
        QFETCH(int, expected);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        QComboBox* box = f.setup->BoxSize;
        g->SetSelectedIndex(2);
        setFont(g->Columns()->Items(2), 8);
        f.setup->UpdateFromColumn();
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(box->lineEdit()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(g->Columns()->Items(2)->Font().Size(), 8);

        // Every size the column had after a change of the box's text.
        QList<int> seen;
        connect(box, &QComboBox::editTextChanged, this,
                [&] { seen << g->Columns()->Items(2)->Font().Size(); });
        QTest::keyClick(QApplication::focusWidget(), typed[0].toLatin1());
        QCOMPARE(g->Columns()->Items(2)->Font().Size(), afterFirst);
        QCOMPARE(box->currentText(), typed.left(1));
        for (int i = 1; i < typed.size(); ++i)
            QTest::keyClick(QApplication::focusWidget(), typed[i].toLatin1());
        QCOMPARE(box->currentText(), typed);
        QCOMPARE(g->Columns()->Items(2)->Font().Size(), expected);
        for (int size : std::as_const(seen))
            QVERIFY2(size == 8 || size == expected, qPrintable(QString::number(size)));

        // Enter and leaving the box keep the typed size.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        g->setFocus();
        QCOMPARE(box->currentText(), typed);
        QCOMPARE(g->Columns()->Items(2)->Font().Size(), expected);
    }

    void sizeBoxKeyFilter_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("passes");
        QTest::newRow("digit 0") << QChar('0') << true;
        QTest::newRow("digit 9") << QChar('9') << true;
        QTest::newRow("backspace") << QChar(8) << true;
        QTest::newRow("escape") << QChar(27) << true;
        QTest::newRow("letter") << QChar('a') << false;
        QTest::newRow("blank") << QChar(' ') << false;
        QTest::newRow("minus") << QChar('-') << false;
        QTest::newRow("Cyrillic") << QChar(0x0416) << false;
        QTest::newRow("enter") << QChar(13) << false;
    }
    void sizeBoxKeyFilter()
    {
        QFETCH(QChar, key);
        QFETCH(bool, passes);
        TAdGridSetupForm form;
        QChar k = key;
        form.BoxSizeKeyPress(k);
        QCOMPARE(k, passes ? key : QChar());
    }

    // With "Для всех " a size goes to every column; the grid's font and title
    // font grow with the largest column font.
    void sizeForAllGrowsTheGridFont()
    {
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        TAdGridSetupForm* s = f.setup;
        setFont(g->Columns()->Items(5), 14);
        s->BoxAll->setChecked(false);
        g->SetSelectedIndex(0);
        const int rowHeight = g->DefaultRowHeight();
        s->BoxSize->setCurrentIndex(s->BoxSize->findText(QStringLiteral("6")));
        QCOMPARE(g->Columns()->Items(0)->Font().Size(), 6);
        QCOMPARE(g->Font().Size(), 14);
        QCOMPARE(g->Font().Height(), g->Columns()->Items(5)->Font().Height());
        QCOMPARE(g->TitleFont().Height(), g->Font().Height());
        QVERIFY(g->DefaultRowHeight() > rowHeight);

        s->BoxAll->setChecked(true);
        s->BoxSize->setCurrentIndex(s->BoxSize->findText(QStringLiteral("16")));
        QCOMPARE(sizes(g), QList<int>(g->Columns()->Count(), 16));
        QCOMPARE(g->Font().Size(), 16);
        QCOMPARE(g->TitleFont().Size(), 16);
    }

    void maxFontSizeAndHeight_data()
    {
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("maxSize");
        QTest::addColumn<int>("maxHeight");
        QTest::newRow("start is largest") << QList<int>{-11, -11} << -30 << 23 << -30;
        QTest::newRow("a column is larger") << QList<int>{-11, -21, -16} << -8 << 16 << -21;
        QTest::newRow("positive height counts by magnitude")
            << QList<int>{-11, 24, -16} << -8 << 18 << 24;
        QTest::newRow("equal magnitude keeps the first") << QList<int>{-12, 12} << 8 << 9 << -12;
    }
    void maxFontSizeAndHeight()
    {
        QFETCH(QList<int>, heights);
        QFETCH(int, start);
        QFETCH(int, maxSize);
        QFETCH(int, maxHeight);
        TForm1 form(m_data.path());
        TAdDBGrid* g = form.AdDBGrid1;
        while (g->Columns()->Count() > heights.size())
            g->Columns()->Delete(0);
        for (int i = 0; i < heights.size(); ++i) {
            TFont font = g->Columns()->Items(i)->Font();
            font.SetHeight(heights[i]);
            g->Columns()->Items(i)->SetFont(font);
        }
        TAdGridSetupForm setup;
        setup.FGrid = g;
        // The size in points of the start height.
        TFont probe;
        probe.SetHeight(start);
        QCOMPARE(setup.MaxFontSize(probe.Size()), maxSize);
        QCOMPARE(setup.MaxFontHeight(start), maxHeight);
    }

    // Ctrl with a letter runs a button's handler without touching the
    // button's pressed look; the key goes no further.
    void letterShortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << "bold";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << "italic";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << "underline";
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << "left";
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << "centre";
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << "right";
    }
    void letterShortcuts()
    {
        QFETCH(int, key);
        QFETCH(QString, effect);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        TAdGridSetupForm* s = f.setup;
        g->SetSelectedIndex(8); // DESC: left aligned, regular
        QList<bool> looks;
        for (TSpeedItem* b : s->GridSpeedBar->Items())
            looks << b->Down();
        QTest::keyClick(g, Qt::Key(key), Qt::ControlModifier);
        const TColumn* c = g->Columns()->Items(8);
        QCOMPARE(c->Font().Bold(), effect == QLatin1String("bold"));
        QCOMPARE(c->Font().Italic(), effect == QLatin1String("italic"));
        QCOMPARE(c->Font().Underline(), effect == QLatin1String("underline"));
        const TAlignment alignment = effect == QLatin1String("centre")  ? taCenter
                                     : effect == QLatin1String("right") ? taRightJustify
                                                                        : taLeftJustify;
        QCOMPARE(c->Alignment(), alignment);
        QList<bool> after;
        for (TSpeedItem* b : s->GridSpeedBar->Items())
            after << b->Down();
        QCOMPARE(after, looks);
        QCOMPARE(g->SelectedIndex(), 8);

        // Without Ctrl the toolbar lets the key pass.
        int plain = key;
        s->FormKeyDown(g, plain, Qt::NoModifier);
        QCOMPARE(plain, key);
        int withCtrl = key;
        s->FormKeyDown(g, withCtrl, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(withCtrl, 0);
    }

    // Ctrl+[ and Ctrl+] step the size by 2 through the size box; a step that
    // leaves 4..17 is ignored and the key passes.
    void sizeSteps_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("consumed");
        QTest::newRow("8 up") << 8 << int(Qt::Key_BracketRight) << "10" << 10 << true;
        QTest::newRow("15 up writes 17, fonts stay")
            << 15 << int(Qt::Key_BracketRight) << "17" << 15 << true;
        QTest::newRow("16 up is ignored") << 16 << int(Qt::Key_BracketRight) << "16" << 16 << false;
        QTest::newRow("6 down applies 4") << 6 << int(Qt::Key_BracketLeft) << "4" << 4 << true;
        QTest::newRow("5 down is ignored") << 5 << int(Qt::Key_BracketLeft) << "5" << 5 << false;
    }
    void sizeSteps()
    {
        QFETCH(int, size);
        QFETCH(int, key);
        QFETCH(QString, boxText);
        QFETCH(int, expected);
        QFETCH(bool, consumed);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        TAdGridSetupForm* s = f.setup;
        setFont(g->Columns()->Items(4), size);
        g->SetSelectedIndex(4);
        QCOMPARE(s->BoxSize->currentText(), QString::number(size));
        int k = key;
        s->FormKeyDown(g, k, Qt::ControlModifier);
        QCOMPARE(k == 0, consumed);
        QCOMPARE(s->BoxSize->currentText(), boxText);
        QCOMPARE(g->Columns()->Items(4)->Font().Size(), expected);
        // The same through the grid's keyboard.
        setFont(g->Columns()->Items(4), size);
        QTest::keyClick(g, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(g->Columns()->Items(4)->Font().Size(), expected);
    }

    // Ctrl+Left and Ctrl+Right step the width by 10 while it stays above 10;
    // otherwise the grid gets the key (and moves to the next column).
    void widthSteps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("selected");
        QTest::newRow("21 narrower") << 21 << int(Qt::Key_Left) << 11 << 4;
        QTest::newRow("20 stays, the grid moves") << 20 << int(Qt::Key_Left) << 20 << 3;
        QTest::newRow("wider") << 20 << int(Qt::Key_Right) << 30 << 4;
        QTest::newRow("0 wider stays, the grid moves") << 0 << int(Qt::Key_Right) << 0 << 5;
    }
    void widthSteps()
    {
        QFETCH(int, width);
        QFETCH(int, key);
        QFETCH(int, expected);
        QFETCH(int, selected);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        g->Columns()->Items(4)->SetWidth(width);
        g->SetSelectedIndex(4);
        QTest::keyClick(g, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(g->Columns()->Items(4)->Width(), expected);
        QCOMPARE(g->SelectedIndex(), selected);
    }

    // The shortcuts work only while the toolbar is visible.
    void shortcutsFollowTheToolbar()
    {
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        g->SetSelectedIndex(8);
        f.setup->PHideClick();
        QTest::keyClick(g, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!g->Columns()->Items(8)->Font().Bold());
        g->MenuSetupClick();
        QTest::keyClick(g, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(g->Columns()->Items(8)->Font().Bold());
    }

    // The title button and Ctrl+T ask for the selected column's title.
    void titleDialog_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("button, OK") << false << true << "Адрес"
                                    << "Адрес";
        QTest::newRow("button, empty text") << false << true << ""
                                            << "";
        QTest::newRow("button, cancel") << false << false << "Адрес"
                                        << "Запрошенный адрес";
        QTest::newRow("Ctrl+T, OK") << true << true << "Сайт"
                                    << "Сайт";
    }
    void titleDialog()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Fixture f = attached();
        TAdDBGrid* g = f.grid;
        f.setup->BoxAll->setChecked(true); // titles go to the selected column only
        g->SetSelectedIndex(8);
        QString shown, title, prompt;
        answerInput(
            [&] {
                if (byKey)
                    QTest::keyClick(g, Qt::Key_T, Qt::ControlModifier);
                else
                    QTest::mouseClick(f.setup->SBtnHeader, Qt::LeftButton);
            },
            &shown, &title, &prompt, text, ok);
        QCOMPARE(title, QStringLiteral("Заголовок столбца"));
        QCOMPARE(prompt, QStringLiteral("Введите заголовок:"));
        QCOMPARE(shown, QStringLiteral("Запрошенный адрес"));
        QCOMPARE(g->Columns()->Items(8)->Title()->Caption(), expected);
        QCOMPARE(g->Columns()->Items(7)->Title()->Caption(), QStringLiteral("SITE"));
    }

    // The toolbar's own menu: "Убрать" hides it, "Настройка" opens the
    // customisation window, where a button can be taken off the toolbar.
    void toolbarPopupMenu()
    {
        Fixture f = attached();
        TSpeedBar* bar = f.setup->GridSpeedBar;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                bar->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(bar, &event);
        QTRY_VERIFY(f.setup->PopupSpeedBar->isVisible());
        f.setup->PopupSpeedBar->hide();

        f.setup->PSetup->trigger();
        QWidget* window = bar->CustomizeWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        auto* buttons = window->findChild<QListWidget*>(QStringLiteral("ButtonList"));
        QVERIFY(buttons);
        QCOMPARE(buttons->count(), 8);
        QCOMPARE(buttons->item(0)->text(), QStringLiteral("Полужирный"));
        buttons->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(f.setup->SBBold->isHidden());
        buttons->item(0)->setCheckState(Qt::Checked);
        QVERIFY(!f.setup->SBBold->isHidden());
        window->close();

        f.setup->PHide->trigger();
        QVERIFY(bar->isHidden());
    }

    // A button down looks sunken, a button up is flat.
    void pressedButtonsLookPressed()
    {
        Fixture f = attached();
        TSpeedItem* bold = f.setup->SBBold;
        bold->SetDown(false);
        const QImage up = bold->grab().toImage();
        bold->SetDown(true);
        const QImage down = bold->grab().toImage();
        QVERIFY(up != down);
        // The top edge of a sunken button is dark.
        QVERIFY(down.pixelColor(5, 0).lightness() < up.pixelColor(5, 0).lightness());
    }

    // The grid owns the form, and the form its toolbar.
    void theGridTakesItsToolbarAlong()
    {
        Fixture f = attached();
        QPointer<TAdGridSetupForm> setup = f.setup;
        QPointer<TSpeedBar> bar = f.setup->GridSpeedBar;
        delete f.grid;
        QVERIFY(!setup);
        QVERIFY(!bar);
    }

    // The grid, its setup form, the form's toolbar (docked in the grid's
    // container) and the container each go when their owner decides, in
    // any order. After each deletion the survivors are used: the grid
    // paints, enters another column and takes the toolbar's shortcuts and
    // the "Настройка" command; the form loads from the column and runs its
    // buttons; the toolbar paints. A pointer left dangling is followed (and
    // the address sanitizer of the test build stops the test).
    void partsGoInAnyOrder_data()
    {
        QTest::addColumn<QString>("order");
        // parts: toolbar, container, form, grid
        for (const QString& order : deletionOrders(QStringLiteral("bcfg")))
            QTest::newRow(qPrintable(order)) << order;
    }
    void partsGoInAnyOrder()
    {
        QFETCH(QString, order);
        // "Настройка" attaches a new toolbar once the first has gone.
        installGridSetup();
        Fixture f = attached();
        QVERIFY(f.setup);
        QPointer<TForm1> container = f.form.get();
        QPointer<TAdDBGrid> grid = f.grid;
        QPointer<TAdGridSetupForm> setup = f.setup;
        QPointer<TSpeedBar> bar = f.setup->GridSpeedBar;
        QTRY_VERIFY(bar->isVisible());

        auto useSurvivors = [&] {
            if (grid) {
                grid->grab();
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_Right);
                QTest::keyClick(grid, Qt::Key_B, Qt::ControlModifier);
                QTest::keyClick(grid, Qt::Key_Left);
                grid->MenuSetupClick(); // shows the toolbar, or attaches a new one
            }
            if (setup) {
                setup->UpdateFromColumn();
                setup->SBBoldClick();
                setup->SetAlignment(taCenter);
                setup->MaxFontSize(8);
                setup->PHideClick();
            }
            if (bar) {
                bar->show();
                bar->grab();
            }
        };
        for (const QChar part : order) {
            switch (part.toLatin1()) {
            case 'b':
                delete bar;
                break;
            case 'c':
                f.form.reset();
                break;
            case 'f':
                delete setup;
                break;
            case 'g':
                delete grid;
                break;
            }
            useSurvivors();
        }
        QVERIFY(!container && !grid && !setup && !bar);
    }
};

QTEST_MAIN(TestGridSetupForm)
#include "tst_gridsetupform.moc"
