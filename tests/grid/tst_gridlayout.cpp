#include "LogGridFixture.h"
#include "controls/FormPlacement.h"
#include "controls/MessageReceivers.h"
#include "grid/GridCommandReceivers.h"
#include "settings/SettingsFile.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

// Column layouts of a grid in a settings store: the record text, the reading
// rules, the store's passes and the default snapshot.
class TestGridLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    QTemporaryDir m_config;

    QString iniPath(const QString& name = QStringLiteral("layouts.ini")) const
    {
        return m_config.filePath(name);
    }

    // The store of a form, passes run by hand.
    static TFormPlacement* storeOn(QWidget* form, bool registry, const QString& name)
    {
        auto* store = new TFormPlacement(form);
        store->setActive(false);
        store->SetUseRegistry(registry);
        store->SetIniFileName(name);
        return store;
    }

    // Changes of every kind the toolbar makes.
    static void customise(TAdDBGrid& grid)
    {
        TColumn* id = grid.Columns()->Items(0);
        id->Title()->SetCaption(QStringLiteral("N п/п"));
        id->SetWidth(33);
        TFont f = id->Font();
        f.SetName(QStringLiteral("Arial"));
        f.SetSize(12);
        f.SetBold(true);
        f.SetUnderline(true);
        f.SetColor(clNavy);
        id->SetFont(f);
        id->SetAlignment(taCenter);
        grid.Columns()->Items(1)->SetColor(clYellow);
        TFont italic = grid.Columns()->Items(2)->Font();
        italic.SetItalic(true);
        italic.SetColor(clRed);
        grid.Columns()->Items(2)->SetFont(italic);
        grid.Columns()->Items(2)->SetAlignment(taRightJustify);
    }

    static void scramble(TAdDBGrid& grid)
    {
        grid.Columns()->Move(0, 5);
        grid.Columns()->Items(1)->Title()->SetCaption(QStringLiteral("другое"));
        grid.Columns()->Items(2)->SetWidth(200);
        TFont f = grid.Columns()->Items(3)->Font();
        f.SetSize(14);
        grid.Columns()->Items(3)->SetFont(f);
        grid.Columns()->Delete(7);
    }

    static QString section(const TAdDBGrid& grid) { return grid.ColumnsLayoutSection(); }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        createLogTable(m_data.path());
    }

    void cleanup()
    {
        QDir(m_config.path()).removeRecursively();
        QDir().mkpath(m_config.path());
    }

    void sectionNames_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("snapshot");
        QTest::newRow("on a form") << "form"
                                   << ""
                                   << "TForm1AdDBGrid1\\Query1\\AdColumns"
                                   << "TForm1AdDBGrid1\\Query1\\Default";
        QTest::newRow("below a root section") << "form"
                                              << "Layouts"
                                              << "Layouts\\TForm1AdDBGrid1\\Query1\\AdColumns"
                                              << "Layouts\\TForm1AdDBGrid1\\Query1\\Default";
        QTest::newRow("in a plain container") << "container"
                                              << ""
                                              << "Panel1AdDBGrid1\\Query1\\AdColumns"
                                              << "Panel1AdDBGrid1\\Query1\\Default";
        QTest::newRow("without a parent") << "alone"
                                          << ""
                                          << "AdDBGrid1\\Query1\\AdColumns"
                                          << "AdDBGrid1\\Query1\\Default";
        QTest::newRow("no dataset: one shared section") << "no dataset"
                                                        << ""
                                                        << "TForm1AdDBGrid1"
                                                        << "TForm1AdDBGrid1";
        QTest::newRow("no data source, with a root") << "no source"
                                                     << "R"
                                                     << "R\\TForm1AdDBGrid1"
                                                     << "R\\TForm1AdDBGrid1";
    }
    void sectionNames()
    {
        QFETCH(QString, place);
        QFETCH(QString, root);
        QFETCH(QString, columns);
        QFETCH(QString, snapshot);
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        QWidget panel;
        panel.setObjectName(QStringLiteral("Panel1"));
        TDataSource empty;
        if (place == QLatin1String("container"))
            grid->setParent(&panel);
        else if (place == QLatin1String("alone"))
            grid->setParent(nullptr);
        else if (place == QLatin1String("no dataset"))
            grid->SetDataSource(&empty);
        else if (place == QLatin1String("no source"))
            grid->SetDataSource(nullptr);
        TFormPlacement* store = storeOn(&form, false, iniPath());
        store->SetIniSection(root);
        grid->SetIniAdStorage(store);
        QCOMPARE(grid->ColumnsLayoutSection(), columns);
        QCOMPARE(grid->DefaultLayoutSection(), snapshot);
        if (grid->parent() != &form)
            grid->setParent(&form); // the form frees it
    }

    // The record of the log's DESC column as it is known, and one of every
    // other field value; a save replaces the whole section.
    void saveWritesOneRecordPerColumn()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        TColumn* id = grid->Columns()->Items(0);
        id->Title()->SetCaption(QStringLiteral("N п/п"));
        id->SetWidth(33);
        TFont f = id->Font();
        f.SetName(QStringLiteral("Arial"));
        f.SetSize(10);
        f.SetBold(true);
        f.SetItalic(true);
        f.SetUnderline(true);
        f.SetColor(clNavy);
        id->SetFont(f);
        id->SetAlignment(taCenter);
        id->SetColor(clAqua);
        grid->Columns()->Items(1)->SetAlignment(taRightJustify);
        grid->Columns()->Items(1)->SetWidth(23);

        SettingsFile settings(false, iniPath());
        const QString name = section(*grid);
        settings.writeString(name, QStringLiteral("STALE"), QStringLiteral("0,old,1"));
        grid->SaveLayout(settings);

        SettingsFile reread(false, iniPath());
        QCOMPARE(reread.readString(name, QStringLiteral("DESC"), {}),
                 QStringLiteral("8,Запрошенный адрес,460,MS Sans Serif,8,0,0,0,0,-2147483643,"
                                "-2147483640"));
        QCOMPARE(reread.readString(name, QStringLiteral("ID"), {}),
                 QStringLiteral("0,N п/п,33,Arial,10,1,1,1,2,16776960,8388608"));
        QCOMPARE(reread.readString(name, QStringLiteral("TYPE"), {}),
                 QStringLiteral("1,TYPE,23,MS Sans Serif,8,0,0,0,1,-2147483643,-2147483640"));
        QCOMPARE(reread.readSection(name).size(), 9);
        QVERIFY(!reread.readValue(name, QStringLiteral("STALE")));
    }

    // One record read into a new column: the word rule, shifted fields and
    // the defaults for texts that are not numbers.
    void readingRules_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width"); // -1: the new column's own width
        QTest::addColumn<QString>("fontName");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("styles"); // bold, italic, underline as 0/1
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("color");

        QTest::newRow("every field")
            << "0,Адрес,120,Arial,12,1,1,1,1,-2147483643,255"
            << "Адрес" << 120 << "Arial" << 12 << "111" << int(taRightJustify) << 255;
        QTest::newRow("centred, italic, a system font colour")
            << "0,Тип,30,Courier New,10,0,1,0,2,0,-2147483640"
            << "Тип" << 30 << "Courier New" << 10 << "010" << int(taCenter) << int(clWindowText);
        // Empty fields are not words: the width becomes the caption, the font
        // name is read as the width, the size as the font name, and so on.
        QTest::newRow("empty caption shifts the fields")
            << "0,,120,Arial,10,1,0,0,1,0,255"
            << "120" << -1 << "10" << 1 << "001" << int(taLeftJustify) << 0;
        QTest::newRow("comma in the caption cuts it")
            << "0,Адрес, сервера,120,Arial,10,1,0,0,2,0,255"
            << "Адрес" << -1 << "120" << 8 << "010" << int(taLeftJustify) << 0;
        QTest::newRow("texts that are not numbers")
            << "0,Адрес,wide,Arial,big,yes,no,x,right,0,red"
            << "Адрес" << -1 << "Arial" << 8 << "000" << int(taLeftJustify) << 0;
        QTest::newRow("only exactly 1 sets a style")
            << "0,A,50,Arial,9,2,-1,11,3,0,128"
            << "A" << 50 << "Arial" << 9 << "000" << int(taLeftJustify) << 128;
        QTest::newRow("record cut short")
            << "0,Адрес,70"
            << "Адрес" << 70 << "" << 8 << "000" << int(taLeftJustify) << 0;
    }
    void readingRules()
    {
        QFETCH(QString, record);
        QFETCH(QString, caption);
        QFETCH(int, width);
        QFETCH(QString, fontName);
        QFETCH(int, size);
        QFETCH(QString, styles);
        QFETCH(int, alignment);
        QFETCH(int, color);
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        if (width < 0) {
            // What a column of that field and caption is as wide as by itself.
            TAdDBGrid probe;
            probe.SetDataSource(form.DataSource1);
            TColumn* c = probe.Columns()->Add();
            c->SetFieldName(QStringLiteral("DESC"));
            c->Title()->SetCaption(caption);
            width = c->Width();
        }
        SettingsFile settings(false, iniPath());
        settings.writeString(QStringLiteral("S"), QStringLiteral("DESC"), record);
        grid->LoadLayout(settings, QStringLiteral("S"));

        QCOMPARE(grid->Columns()->Count(), 1);
        QCOMPARE(grid->Columns()->State(), csCustomized);
        const TColumn* c = grid->Columns()->Items(0);
        QCOMPARE(c->FieldName(), QStringLiteral("DESC"));
        QVERIFY(c->Field());
        QCOMPARE(c->Title()->Caption(), caption);
        QVERIFY(c->WidthAssigned());
        QCOMPARE(c->Width(), width);
        const TFont& f = c->Font();
        QCOMPARE(f.Name(), fontName);
        QCOMPARE(f.Size(), size);
        QCOMPARE(QStringLiteral("%1%2%3").arg(f.Bold()).arg(f.Italic()).arg(f.Underline()), styles);
        QVERIFY(c->AlignmentAssigned());
        QCOMPARE(int(c->Alignment()), alignment);
        QCOMPARE(f.Color(), TColor(color));
        // The title font is the cell font before its colour was read.
        const TFont& t = c->Title()->Font();
        QVERIFY(c->Title()->FontAssigned());
        QCOMPARE(t.Name(), f.Name());
        QCOMPARE(t.Size(), f.Size());
        QCOMPARE(t.Bold(), f.Bold());
        QCOMPARE(t.Italic(), f.Italic());
        QCOMPARE(t.Underline(), f.Underline());
        QCOMPARE(t.Color(), grid->Font().Color());
        // Neither the background nor the title's alignment is read.
        QVERIFY(!c->ColorAssigned());
        QCOMPARE(c->Title()->Alignment(), taLeftJustify);
    }

    // Each record fills the column its position names; records whose
    // position is not a number or negative are skipped, their columns empty.
    void recordsFillTheirPositions()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        SettingsFile settings(false, iniPath());
        settings.writeString("S", "ID", "4,Номер,40,Arial,8,0,0,0,0,0,0");
        settings.writeString("S", "DESC", "0,Адрес,300,Arial,8,0,0,0,0,0,0");
        settings.writeString("S", "TYPE", "x,Тип,20,Arial,8,0,0,0,0,0,0");
        settings.writeString("S", "SITE", "-1,Сайт,20,Arial,8,0,0,0,0,0,0");
        settings.writeString("S", "BYTESIN", "2,Принято,60,Arial,8,0,0,0,0,0,0");
        grid->LoadLayout(settings, QStringLiteral("S"));
        QStringList names, captions;
        for (int i = 0; i < grid->Columns()->Count(); ++i) {
            names << grid->Columns()->Items(i)->FieldName();
            captions << grid->Columns()->Items(i)->Title()->Caption();
        }
        QCOMPARE(names, QStringList({"DESC", "", "BYTESIN", "", "ID"}));
        QCOMPARE(captions, QStringList({"Адрес", "", "Принято", "", "Номер"}));
    }

    // A position at or past the number of records ends the load with an
    // index error; the records before it are in, the rest stay empty.
    void positionPastTheRecordsFails()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        const TFont before = grid->Font();
        SettingsFile settings(false, iniPath());
        settings.writeString("S", "BYTESIN", "0,Принято,60,Arial,14,0,0,0,0,0,0");
        settings.writeString("S", "DESC", "3,Адрес,300,Arial,8,0,0,0,0,0,0");
        settings.writeString("S", "ID", "1,Номер,40,Arial,8,0,0,0,0,0,0");
        try {
            grid->LoadLayout(settings, QStringLiteral("S"));
            QFAIL("the load did not fail");
        } catch (const std::out_of_range& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Индекс списка вне границ (3)"));
        }
        QCOMPARE(grid->Columns()->Count(), 3);
        QCOMPARE(grid->Columns()->Items(0)->FieldName(), QStringLiteral("BYTESIN"));
        QCOMPARE(grid->Columns()->Items(1)->FieldName(), QString());
        QCOMPARE(grid->Columns()->Items(2)->FieldName(), QString());
        QCOMPARE(grid->Font(), before); // the load ended before the grid font
    }

    // Two columns of one field share one record name: the later overwrites
    // the earlier, and its position is then past the records read.
    void twoColumnsOfOneFieldCannotBeReadBack()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        while (grid->Columns()->Count() > 2)
            grid->Columns()->Delete(2);
        grid->Columns()->Add()->SetFieldName(QStringLiteral("ID"));
        SettingsFile settings(false, iniPath());
        grid->SaveLayout(settings);
        const QList<QPair<QString, QString>> lines = settings.readSection(section(*grid));
        QCOMPARE(lines.size(), 2);
        QVERIFY(settings.readString(section(*grid), "ID", {}).startsWith(QLatin1String("2,")));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, grid->LoadLayout(settings));
        QCOMPARE(grid->Columns()->Count(), 2);
    }

    void emptySectionLeavesTheGrid()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        const QStringList before = describeColumns(*grid);
        SettingsFile settings(false, iniPath());
        settings.writeString("S", "DESC", QString()); // an empty value is no record
        grid->LoadLayout(settings, QStringLiteral("S"));
        grid->LoadLayout(settings, QStringLiteral("Missing"));
        QCOMPARE(describeColumns(*grid), before);
        QCOMPARE(grid->Columns()->Count(), 9);
    }

    // After a load the grid's font and title font have the largest column
    // font size, at least 8 points.
    void gridFontFollowsTheLargestColumnFont_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("expected");
        QTest::newRow("all small") << QList<int>{6, 7} << 8;
        QTest::newRow("one large") << QList<int>{6, 14, 10} << 14;
        QTest::newRow("eight") << QList<int>{8} << 8;
    }
    void gridFontFollowsTheLargestColumnFont()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(int, expected);
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        SettingsFile settings(false, iniPath());
        const QStringList fields = logColumnFields();
        for (int i = 0; i < sizes.size(); ++i)
            settings.writeString(
                "S", fields[i],
                QStringLiteral("%1,T%1,50,Arial,%2,0,0,0,0,0,0").arg(i).arg(sizes[i]));
        grid->LoadLayout(settings, QStringLiteral("S"));
        QCOMPARE(grid->MaxColumnFontSize(8), expected);
        QCOMPARE(grid->Font().Size(), expected);
        QCOMPARE(grid->TitleFont().Size(), expected);
    }

    void maxColumnFontSize_data()
    {
        QTest::addColumn<int>("floor");
        QTest::addColumn<int>("largest");
        QTest::addColumn<int>("expected");
        QTest::newRow("floor wins") << 20 << 12 << 20;
        QTest::newRow("column wins") << 4 << 12 << 12;
        QTest::newRow("equal") << 12 << 12 << 12;
    }
    void maxColumnFontSize()
    {
        QFETCH(int, floor);
        QFETCH(int, largest);
        QFETCH(int, expected);
        TForm1 form(m_data.path());
        TColumn* c = form.AdDBGrid1->Columns()->Items(4);
        TFont f = c->Font();
        f.SetSize(largest);
        c->SetFont(f);
        QCOMPARE(form.AdDBGrid1->MaxColumnFontSize(floor), expected);
    }

    // Save, change, restore: columns, titles, widths, fonts and alignment come
    // back; background colours do not. Through an INI file and through the
    // native store (on Linux its stand-in file in the configuration folder).
    void roundTripThroughTheStore_data()
    {
        QTest::addColumn<bool>("registry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file"); // relative to the configuration folder
        QTest::newRow("INI file") << false << "layouts.ini"
                                  << "layouts.ini";
        QTest::newRow("native store") << true << "Software\\TrafficTest"
                                      << "TrafficTest.ini";
    }
    void roundTripThroughTheStore()
    {
        QFETCH(bool, registry);
        QFETCH(QString, name);
        QFETCH(QString, file);
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        TFormPlacement* store = storeOn(&form, registry, name);
        grid->SetIniAdStorage(store);
        customise(*grid);
        const QStringList saved = describeColumns(*grid);
        store->save();

        scramble(*grid);
        QVERIFY(describeColumns(*grid) != saved);
        store->restore();
        QCOMPARE(describeColumns(*grid), saved);
        QVERIFY(!grid->Columns()->Items(1)->ColorAssigned());
        QCOMPARE(grid->Columns()->Items(1)->Color(), grid->Color());
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(m_config.filePath(file)));
#else
        Q_UNUSED(file);
#endif
        // The default snapshot was not touched by the passes.
        QVERIFY(store->openSettings()->readSection(grid->DefaultLayoutSection()).isEmpty());
    }

    // The store restores when its form is first shown and saves when it
    // closes: a layout survives to the next run of the window.
    void layoutSurvivesTheWindow()
    {
        QStringList saved;
        {
            TForm1 form(m_data.path());
            auto* store = new TFormPlacement(&form);
            store->SetUseRegistry(false);
            store->SetIniFileName(iniPath());
            form.AdDBGrid1->SetIniAdStorage(store);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.AdDBGrid1->Columns()->Count(), 9); // nothing stored yet
            customise(*form.AdDBGrid1);
            saved = describeColumns(*form.AdDBGrid1);
            form.close();
        }
        TForm1 again(m_data.path());
        auto* store = new TFormPlacement(&again);
        store->SetUseRegistry(false);
        store->SetIniFileName(iniPath());
        again.AdDBGrid1->SetIniAdStorage(store);
        QVERIFY(describeColumns(*again.AdDBGrid1) != saved);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(describeColumns(*again.AdDBGrid1), saved);
    }

    // "По умолчанию" stores the current columns as the default snapshot,
    // "Восстановить" brings them back; neither touches the working layout.
    void defaultSnapshot()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        TFormPlacement* store = storeOn(&form, false, iniPath());
        grid->SetIniAdStorage(store);

        const QStringList original = describeColumns(*grid);
        grid->MenuRestoreClick(); // nothing stored yet
        QCOMPARE(describeColumns(*grid), original);

        customise(*grid);
        const QStringList saved = describeColumns(*grid);
        grid->MenuDefaultClick();
        QCOMPARE(describeColumns(*grid), saved); // storing does not reset
        scramble(*grid);
        grid->MenuRestoreClick();
        QCOMPARE(describeColumns(*grid), saved);
        QVERIFY(!grid->Columns()->Items(1)->ColorAssigned());

        SettingsFile settings(false, iniPath());
        QCOMPARE(settings.readSection(grid->DefaultLayoutSection()).size(), 9);
        QVERIFY(settings.readSection(grid->ColumnsLayoutSection()).isEmpty());
        // A later "По умолчанию" replaces the snapshot.
        grid->Columns()->Delete(0);
        grid->MenuDefaultClick();
        QCOMPARE(SettingsFile(false, iniPath()).readSection(grid->DefaultLayoutSection()).size(),
                 8);
    }

    // Without a store the two commands read and write nothing.
    void commandsWithoutAStoreDoNothing()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        const QStringList before = describeColumns(*grid);
        grid->MenuDefaultClick();
        grid->MenuRestoreClick();
        QCOMPARE(describeColumns(*grid), before);
        QVERIFY(QDir(m_config.path()).entryList(QDir::Files).isEmpty());
    }

    // Errors of the commands reach the application's error report: a store
    // that cannot be written, a snapshot that cannot be read back.
    void commandErrorsAreReported()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList reported;
        ScopedErrorReporter reporter([&](QWidget*, const QString& text) { reported << text; });
        QAction* chosen = nullptr;
        ScopedMenuPopup popup([&](QMenu*, const QPoint&) { return chosen; });
        auto command = [&](const char* caption) {
            for (QAction* a : grid->Menu()->actions()) {
                if (a->text() == QString::fromUtf8(caption))
                    chosen = a;
            }
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(0, 0).center());
        };

        const QString blocker = m_config.filePath(QStringLiteral("notafolder"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString path = blocker + QStringLiteral("/store.ini");
        TFormPlacement* store = storeOn(&form, false, path);
        grid->SetIniAdStorage(store);
        command("По умолчанию");
        QCOMPARE(reported, QStringList({QStringLiteral("Невозможно записать на ") + path}));

        store->SetIniFileName(iniPath());
        SettingsFile settings(false, iniPath());
        settings.writeString(grid->DefaultLayoutSection(), "ID", "7,Номер,40,Arial,8,0,0,0,0,0,0");
        command("Восстановить");
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported.last(), QStringLiteral("Индекс списка вне границ (7)"));
    }

    // The grid is registered with at most one store; a store that goes
    // leaves the grid without one.
    void storeRegistration()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        TFormPlacement* a = storeOn(&form, false, iniPath("a.ini"));
        TFormPlacement* b = storeOn(&form, false, iniPath("b.ini"));
        auto savedIn = [&](TFormPlacement* store, const char* file) {
            QFile::remove(iniPath(QString::fromLatin1(file)));
            store->save();
            return !SettingsFile(false, iniPath(QString::fromLatin1(file)))
                        .readSection(grid->ColumnsLayoutSection())
                        .isEmpty();
        };
        QCOMPARE(grid->IniAdStorage(), nullptr);
        grid->SetIniAdStorage(a);
        QVERIFY(savedIn(a, "a.ini"));
        QVERIFY(!savedIn(b, "b.ini"));
        grid->SetIniAdStorage(b);
        grid->SetIniAdStorage(b);
        QCOMPARE(grid->IniAdStorage(), b);
        QVERIFY(!savedIn(a, "a.ini"));
        QVERIFY(savedIn(b, "b.ini"));
        grid->SetIniAdStorage(nullptr);
        QVERIFY(!savedIn(b, "b.ini"));

        grid->SetIniAdStorage(a);
        delete a;
        QCOMPARE(grid->IniAdStorage(), nullptr);
        // Left without a store, the grid registers with another one.
        grid->SetIniAdStorage(b);
        QVERIFY(savedIn(b, "b.ini"));

        // A grid that goes first leaves the store's passes working: the store
        // still writes its own values and the other grids registered with it.
        auto* other = new TAdDBGrid(&form);
        other->setObjectName(QStringLiteral("Other"));
        other->SetDataSource(form.DataSource1);
        other->Columns()->Add()->SetFieldName(QStringLiteral("DESC"));
        other->SetIniAdStorage(b);
        const QString gone = grid->ColumnsLayoutSection();
        const QString kept = other->ColumnsLayoutSection();
        QVERIFY(gone != kept);
        delete form.AdDBGrid1;
        QFile::remove(iniPath("b.ini"));
        b->save();
        SettingsFile saved(false, iniPath("b.ini"));
        QVERIFY(!saved.readSection(QStringLiteral("TForm1")).isEmpty()); // the form's placement
        QVERIFY(saved.readSection(gone).isEmpty());
        QVERIFY(!saved.readSection(kept).isEmpty());
    }

    // A grid without a name, or a call outside a pass, stores nothing.
    void iniSaveNeedsANameAndAPass()
    {
        TForm1 form(m_data.path());
        TAdDBGrid* grid = form.AdDBGrid1;
        TFormPlacement* store = storeOn(&form, false, iniPath());
        grid->SetIniAdStorage(store);
        grid->IniSave();
        QVERIFY(!QFile::exists(iniPath()));
        grid->setObjectName(QString());
        store->save();
        QVERIFY(SettingsFile(false, iniPath()).readSection(grid->ColumnsLayoutSection()).isEmpty());
        grid->setObjectName(QStringLiteral("AdDBGrid1"));
        store->save();
        QCOMPARE(SettingsFile(false, iniPath()).readSection(grid->ColumnsLayoutSection()).size(),
                 9);
    }
};

QTEST_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"
