/*
 * Drives the application's main window, TForm1, through Qt Test to check what it does at start-up,
 * while running and at close. Each test function gets a fresh fixture from init and cleanup, then
 * prepares log files, staff tables and INI settings through the fixture helpers before it builds
 * the form. Results are read back from the widgets, the datasets' Active flags and SQL, the INI
 * file on disk, and m_reports, which collects the message texts the window raises. Settings are
 * written when the window closes or is destroyed, so several tests build a second form to see what
 * the first one stored.
 */
#include "MainWindowFixture.h"

// The main window as a whole: its first run, its settings, its menus, the
// log folder, the stored grid layouts.
class TestMainWindow : public QObject, protected MainWindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and every data row, so each one starts from
    // the fixture's fresh setUp state.
    void init() { setUp(); }
    // cleanup runs after each test function or row, even a failed one, and hands teardown to the
    // fixture.
    void cleanup() { tearDown(); }

    void firstRunOpensWithDesignValuesAndWritesSettingsOnClose()
    {
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        // The setting points at the folder that writeLog filled, so the proxy log opens at
        // start-up.
        writeSetting("LogDirectory", logDir());
        {
            TForm1 form;
            QCOMPARE(form.windowTitle(), QStringLiteral("Учёт Internet-трафика"));
            // The design selects the second tab, index 1, not the log tab.
            QCOMPARE(form.PageControl1->currentIndex(), 1);
            QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("Log-файл Proxy-сервера"));
            QVERIFY(form.Table2->Active() && form.Table3->Active() && form.Query1->Active());
            QVERIFY(!form.Query2->Active() && !form.Query3->Active());
            QVERIFY(QFile::exists("users.db") && QFile::exists("ip.db")); // created empty
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.geometry().size(), QSize(815, 589));
            QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
            form.close();
            // Closing the window deactivates the datasets it opened, before the form is destroyed
            // at the end of the scope.
            QVERIFY(!form.Query1->Active() && !form.Table2->Active());
        }
        // A reachable log and writable settings give a start-up and close that raise no message at
        // all.
        QVERIFY(m_reports->texts.isEmpty());
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup("TForm1");
        // The date is stored as a whole number rather than as date text.
        QCOMPARE(ini.value("DateTimePicker1_Date").toString(), QStringLiteral("36340"));
        // The time's number: its fraction is the time of day, 23:59:59.
        const double end = ini.value("DateTimePicker4_Time").toString().toDouble();
        // The tolerance allows for rounding when the fraction is written as text and read back.
        QVERIFY(qAbs((end - std::floor(end)) - (86399.0 / 86400.0)) < 1e-9);
        QCOMPARE(ini.value("CheckBox2_Checked").toString(), QStringLiteral("False"));
        QCOMPARE(ini.value("SpinEdit1_Value").toString(), QStringLiteral("1000"));
        QCOMPARE(ini.value("SpinEdit4_Value").toString(), QStringLiteral("300"));
        QVERIFY(ini.contains("NormPos"));
    }

    void unreachableLogReportsOneErrorAndOpensTheStaffTables()
    {
        // The folder does not exist, so the log cannot be opened, though the staff tables still
        // can.
        writeSetting("LogDirectory", m_dir->filePath("nowhere") + "/");
        TForm1 form;
        // The failed log open is reported exactly once.
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY(form.Table2->Active() && form.Table3->Active());
        QVERIFY(!form.Query1->Active());
        m_reports->texts.clear();
        // Button2 acts on the closed log dataset and yields the closed-dataset error.
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(m_reports->texts,
                 QStringList{QStringLiteral(
                     "Не могу выполнить эту операцию для закрытого набора данных (dataset)")});
    }

    // The log folder may be written with or without its trailing separator,
    // and its name may hold quotes and apostrophes.
    void logFolderIsFoundHoweverItIsWritten_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("setting"); // how the setting ends
        // The rows cover a forward slash, no separator and a backslash, each with a plain folder
        // name and with one that holds quotes and apostrophes.
        QTest::newRow("with /") << "log"
                                << "/";
        QTest::newRow("without") << "log"
                                 << "";
        QTest::newRow("with \\") << "log"
                                 << "\\";
        QTest::newRow("quotes, with /") << "o'k \"log\""
                                        << "/";
        QTest::newRow("quotes, without") << "o'k \"log\""
                                         << "";
    }

    void logFolderIsFoundHoweverItIsWritten()
    {
        QFETCH(QString, folder);
        QFETCH(QString, setting);
        // m_logName tells the fixture which folder under the test directory receives the log.
        m_logName = folder;
        writeProcessedLog({QDate(2026, 3, 1), QDate(2026, 3, 2)});
        writeSetting("LogDirectory", m_dir->filePath(folder) + setting);
        TForm1 form;
        QCOMPARE(m_reports->texts, QStringList());
        QVERIFY(form.Query1->Active());
        // Six records across the two processed days show that the whole log was read.
        QCOMPARE(form.Query1->RecordCount(), 6);
        form.DateTimePicker1->SetDate(QDate(2026, 3, 1));
        form.DateTimePicker2->SetDate(QDate(2026, 3, 1));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_reports->texts, QStringList());
        // The report covers 1 March only; the expected list has two rows for that day.
        const QStringList want = expectedReport(QDate(2026, 3, 1), QDate(2026, 3, 1));
        QCOMPARE(want.size(), 2);
        QCOMPARE(reportRows(form), want);
    }

    // A settings file the store cannot read: one report says so, the window
    // opens with its design values and closes, and the file stays as it was.
    void unreadableSettingsAreReportedOnceAndTheWindowOpens_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: the path is a folder
        QTest::addColumn<QString>("fault");      // what the report says is wrong
        // Lines a lenient reading would take: they must not come into force
        // (the test puts the log's folder in place of the mark).
        const QByteArray values = "SpinEdit1_Value=5\nCheckBox2_Checked=True\n"
                                  "NormPos=10,20,410,320\nLogDirectory=<log>\n";
        QTest::newRow("group without its bracket")
            << "[TForm1\n" + values << "строка 1: группа без закрывающей скобки";
        QByteArray binary = "[TForm1]\n" + values;
        for (int i = 0; i < 512; ++i)
            binary.append(char(i * 37 + 11));
        QTest::newRow("binary bytes") << binary << "строка 6: управляющий символ U+000B";
        // The same layout, but the first bad character is 0x01, so the fault names U+0001 and no
        // zero byte is involved.
        QTest::newRow("binary bytes, no zero byte") << "[TForm1]\n" + values + "\x01\xfe\xff\x80\n"
                                                    << "строка 6: управляющий символ U+0001";
        // Bytes 0xfe, 0xff and 0x80 are not control characters, so this row reaches the UTF-8
        // check instead.
        QTest::newRow("not UTF-8") << "[TForm1]\n" + values + "A=\xfe\xff\x80\n"
                                   << "строка 6: байты не в кодировке UTF-8";
        QTest::newRow("path is a folder") << QByteArray() << "это папка, а не файл";
    }

    void unreadableSettingsAreReportedOnceAndTheWindowOpens()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fault);
        // The mark becomes a reachable log folder, so if these lines were read leniently the log
        // would open and the second report at the end would not appear.
        if (!content.isNull())
            content.replace("<log>", logDir().toUtf8());
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        QDir().mkpath(m_dir->filePath("config"));
        if (content.isNull()) {
            // Making a directory at the INI path leaves the store a folder where it expects a
            // file.
            QVERIFY(QDir().mkpath(iniPath()));
        } else {
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The file, the line and its fault, and what follows.
        const QString unreadable = QStringLiteral("Невозможно прочитать ") + iniPath() + ": " +
                                   fault +
                                   ".\nОкно открывается с настройками по умолчанию; файл "
                                   "оставлен как есть и не будет перезаписан.";
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.LogDirectory(), defaultLogDirectory());
            // Position and size match the design values, not the NormPos stored in the rejected
            // content.
            QCOMPARE(form.geometry(), QRect(208, 101, 815, 589));
            QCOMPARE(form.PageControl1->currentIndex(), 1);
            QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
            QVERIFY(!form.CheckBox2->isChecked());
            QCOMPARE(form.SpinEdit1->Value(), 1000);
            QVERIFY(form.Table2->Active() && form.Table3->Active());
            // close must still succeed, since an unreadable file must not block the window from
            // closing.
            QVERIFY(form.close());
            QVERIFY(!form.isVisible());
        }
        // On failure, every collected report is printed so the mismatch can be seen.
        QVERIFY2(m_reports->texts.count(unreadable) == 1, qPrintable(m_reports->texts.join("\n")));
        // The only other report is the log's: the design log directory is
        // not reachable from the test.
        QCOMPARE(m_reports->texts.size(), 2);
        QVERIFY(m_reports->texts.last().contains(QStringLiteral("history.dbf")));
        if (content.isNull()) {
            QVERIFY(QFileInfo(iniPath()).isDir());
        } else {
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The bytes are unchanged after close, which shows the window did not write over a
            // file it could not read.
            QCOMPARE(f.readAll(), content);
        }
    }

    // Settings that cannot be written when the window closes are reported
    // once, and the window closes.
    void unwritableSettingsAreReportedOnceAtClose_data()
    {
        QTest::addColumn<bool>("closeFirst");
        // Both rows must raise exactly one write report, whether settings are saved by close or
        // only by destruction.
        QTest::newRow("closed, then destroyed") << true;
        QTest::newRow("destroyed without close") << false;
    }

    void unwritableSettingsAreReportedOnceAtClose()
    {
        QFETCH(bool, closeFirst);
        // A file where the configuration folder should be: nothing can be
        // written below it, not even by the administrator; reading finds nothing.
        QFile blocker(m_dir->filePath("config"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The report from the unreachable design log directory is dropped, so only the write
            // failure is counted below.
            m_reports->texts.clear(); // the design log directory is not reachable
            if (closeFirst) {
                QVERIFY(form.close());
                QVERIFY(!form.isVisible());
                // Datasets are deactivated by close even though the settings could not be saved.
                QVERIFY(!form.Query1->Active() && !form.Table2->Active());
            }
        }
        QCOMPARE(m_reports->texts,
                 QStringList{QStringLiteral("Невозможно записать на ") + iniPath()});
    }

    void maximisedWindowOpensMaximisedOnTheNextStart()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        QRect normal;
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The normal geometry is captured before maximising, so the second start can be
            // compared against it.
            normal = form.geometry();
            form.showMaximized();
            QTRY_VERIFY(form.isMaximized());
            form.close();
        }
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup("TForm1");
        // A maximised window is stored as ShowCmd 3.
        QCOMPARE(ini.value("ShowCmd").toString(), QStringLiteral("3"));
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY(form.isMaximized());
            // Back to normal it takes its former size.
            form.showNormal();
            QTRY_VERIFY(!form.isMaximized());
            // The QTRY forms wait, because the window system applies state and size changes
            // asynchronously.
            QTRY_COMPARE(form.geometry().size(), normal.size());
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    void missingLogShowsANoticeThatSetsTheFolder()
    {
        writeStaff({{1, QStringLiteral("Иванов Иван")}});
        writeSetting("LogDirectory", m_dir->filePath("nowhere"));
        TForm1 form;
        showActive(form);
        // The notice sits on the log tab, index 0, so that tab must be current for the notice to
        // be visible.
        form.PageControl1->setCurrentIndex(0);
        QVERIFY(form.LogNotice->isVisible());
        // The label shows the folder with a trailing separator added and native separators, though
        // the setting had none.
        QCOMPARE(form.LogNoticeLabel->text(),
                 "Папка журнала прокси-сервера " +
                     QDir::toNativeSeparators(m_dir->filePath("nowhere") + "/") + " не найдена.");
        QCOMPARE(m_reports->texts.size(), 1); // the open's own error, said once
        QVERIFY(!form.Query1->Active());

        // A folder without the log.
        QDir().mkpath(m_dir->filePath("empty"));
        ScopedDialogs scoped;
        // The stubbed folder dialog returns the empty folder without showing anything.
        scoped.dialogs.onFolderName = [&](const QString&) { return m_dir->filePath("empty"); };
        QTest::mouseClick(form.LogNoticeButton, Qt::LeftButton);
        QCOMPARE(form.LogNoticeLabel->text(),
                 "В папке журнала прокси-сервера " +
                     QDir::toNativeSeparators(m_dir->filePath("empty") + "/") +
                     " нет ни файла history.dbf, ни журнала Squid access.log.");
        QVERIFY(form.LogNotice->isVisible());

        // The folder with the log: opened at once, stored at once.
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        // This time the dialog returns the folder that writeLog has just filled.
        scoped.dialogs.onFolderName = [&](const QString&) { return m_dir->filePath(m_logName); };
        form.N5->trigger();
        QVERIFY(form.Query1->Active());
        QCOMPARE(form.Query1->RecordCount(), 1);
        QVERIFY(!form.LogNotice->isVisible());
        QCOMPARE(form.LogDirectory(), logDir());
        // The new folder is written to the INI file at once, not only when the window closes.
        QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value("TForm1/LogDirectory").toString(),
                 logDir());
        // A cancelled dialog changes nothing.
        scoped.dialogs.onFolderName = [](const QString&) { return QString(); };
        form.N5->trigger();
        QCOMPARE(form.LogDirectory(), logDir());
        // Three dialog calls: the notice button, the successful N5 and the cancelled N5.
        QCOMPARE(scoped.dialogs.calls, 3);
    }

    void logFolderMenuIsUnderSettings()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        QVERIFY(form.N3->menu());
        QCOMPARE(form.N3->text(), QStringLiteral("Настройки"));
        QVERIFY(form.N3->menu()->actions().contains(form.N5));
        QCOMPARE(form.N5->text(), QStringLiteral("Папка журнала прокси-сервера..."));
        QVERIFY(form.N2->menu()->actions().contains(form.N6));
        QCOMPARE(form.N6->text(), QStringLiteral("О программе"));
        // isVisibleTo checks the notice without showing the window; a reachable log keeps it
        // hidden.
        QVERIFY(!form.LogNotice->isVisibleTo(&form));
    }

    void aboutNamesTheFilesInUse()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        showActive(form);
        ScopedDialogs scoped;
        QString text;
        // The stub inspects the dialog in place of running it and copies the text of the AboutText
        // label.
        scoped.dialogs.onDialog = [&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("О программе"));
            text = dialog.findChild<QLabel*>("AboutText")->text();
        };
        form.N6->trigger();
        QCOMPARE(scoped.dialogs.calls, 1);
        const QStringList lines = text.split('\n');
        // Only the prefix is checked, so the version number itself does not matter.
        QVERIFY2(lines.first().startsWith("Учёт Internet-трафика, версия "), qPrintable(text));
        QVERIFY2(lines.value(1).startsWith(
                     "Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later)"),
                 qPrintable(text));
        QVERIFY(lines.contains("Журнал прокси-сервера: " +
                               QDir::toNativeSeparators(logDir() + "history.dbf")));
        QVERIFY(lines.contains("Формат журнала: dBase (history.dbf)"));
        QVERIFY(lines.contains("Рабочая папка: " + QDir::toNativeSeparators(m_dir->path())));
        QVERIFY(lines.contains("Файл настроек: " + QDir::toNativeSeparators(iniPath())));
    }

    void gridLayoutsAndTheReportOrderComeBack()
    {
        writeSample();
        QString log, raw, report;
        {
            TForm1 form;
            showActive(form);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            // Each grid is given a change in column order, width or visibility, so that restoring
            // it can be told apart from the design layout.
            form.AdDBGrid1->Columns()->Move(0, 3);
            form.AdDBGrid1->Columns()->Items(1)->SetWidth(77);
            form.DBGrid2->Columns()->Items(2)->SetVisible(false);
            form.AdDBGrid2->Columns()->Move(6, 0);
            form.AdDBGrid2->Columns()->Items(2)->SetWidth(150);
            form.AdDBGrid2->Columns()->Items(4)->SetVisible(false);
            form.AdDBGrid2->SortByField(form.Query2->FieldByName("SITE"));
            // Sorting by SITE adds it after TIMEALL in the report query's ORDER BY clause.
            QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY TIMEALL,SITE"));
            log = layoutOf(form.AdDBGrid1);
            raw = layoutOf(form.DBGrid2);
            report = layoutOf(form.AdDBGrid2);
            form.close();
        }
        TForm1 form;
        showActive(form);
        // Each restored layout must equal the snapshot taken just before the first form closed.
        QCOMPARE(layoutOf(form.AdDBGrid1), log);
        QCOMPARE(layoutOf(form.DBGrid2), raw);
        QCOMPARE(layoutOf(form.AdDBGrid2), report);
        QVERIFY(!form.AdDBGrid2->Columns()->Items(4)->Visible());
        // The next report is in the stored order, and keeps it when rebuilt.
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(
            form.Query2->SQL().join(' ').endsWith(" group by Site, Name order by TIMEALL,SITE"));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // Rebuilding the report keeps the stored order rather than falling back to the design
        // order.
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" order by TIMEALL,SITE"));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // A stored layout that does not name exactly the grid's columns is
    // ignored; so is an order naming anything but report columns.
    void storedLayoutThatNoLongerFitsIsIgnored_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("order");
        const QString ok = "Times:46:1,SITE:271:1,NAME:89:1,BYTESIN:96:1,BYTESOUT:64:1,"
                           "BYTESALL:80:1,TimeAll:65:1";
        // Each row pairs a bad layout with a bad or empty order, so both must fall back to the
        // design values at once.
        QTest::newRow("a column fewer") << "SITE:271:1,NAME:89:1,BYTESIN:96:1,BYTESOUT:64:1,"
                                           "BYTESALL:80:1,TimeAll:65:1"
                                        << "SITE; delete";
        QTest::newRow("a column more") << ok + ",EXTRA:10:1"
                                       << "SITE,SITE";
        QTest::newRow("a renamed column")
            << "Times:46:1,HOST:271:1,NAME:89:1,BYTESIN:96:1,BYTESOUT:64:1,BYTESALL:80:1,"
               "TimeAll:65:1"
            << "HOST";
        QTest::newRow("a column twice")
            << "Times:46:1,Times:46:1,NAME:89:1,BYTESIN:96:1,BYTESOUT:64:1,BYTESALL:80:1,"
               "TimeAll:65:1"
            << "";
        QTest::newRow("a bad width") << QString(ok).replace("SITE:271", "SITE:wide") << "1";
        QTest::newRow("a bad visibility")
            << QString(ok).replace("NAME:89:1", "NAME:89:yes") << "SITE DESC";
        QTest::newRow("garbage") << "garbage"
                                 << ",";
    }

    void storedLayoutThatNoLongerFitsIsIgnored()
    {
        QFETCH(QString, layout);
        QFETCH(QString, order);
        writeProcessedLog({QDate(2024, 6, 3)});
        QString design;
        {
            TForm1 form;
            // The design layout is captured from a form built before the bad values are written.
            design = layoutOf(form.AdDBGrid2);
        }
        // These settings are written after the first form is destroyed, so they are what the
        // second form reads.
        writeSetting("AdDBGrid2_Layout", layout);
        writeSetting("AdDBGrid2_Order", order);
        TForm1 form;
        showActive(form);
        QCOMPARE(layoutOf(form.AdDBGrid2), design);
        // The report is built by calling the click handler directly rather than by a simulated
        // click.
        form.BitBtn2Click();
        // The design order, TimeAll, is used when the stored order is rejected.
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" group by Site, Name order by TimeAll"));
        // Rejecting a stored layout or order raises no message.
        QVERIFY(m_reports->texts.isEmpty());
    }
};

// QTEST_MAIN supplies the application object and main, then runs every private slot as a test.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
