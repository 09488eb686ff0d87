/*
 * Tests of the report tab, each run against the main window TForm1 that the fixture's helpers
 * prepare. Each test first writes a log, settings and staff tables (writeLog, writeSample,
 * writeProcessedLog, writeStaff, writeSetting), and only then builds the window. It then drives
 * the report's pickers, checkboxes, spin edits, buttons and grid titles, and checks Query2's
 * statement and rows, the grid footers and the status line. Rows are compared against
 * expectedReport, which loops over the same files, or against gridRows. Messages the window
 * reports are collected in m_reports->texts, and most tests end by requiring that list to be
 * empty. Save and print dialogs are replaced by ScopedDialogs callbacks, so the CSV, HTML, XLSX
 * and PDF outputs can be read back and compared with the grid.
 */
#include "../report/XlsxReader.h"
#include "MainWindowFixture.h"
#include "controls/Graphics.h"
#include "controls/LongWork.h"
#include "grid/GridFooters.h"

// The report tab: the period and thresholds, the report against the files,
// its totals and sizes, saving and printing.
class TestReportTab : public QObject, protected MainWindowFixture
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row, and cleanup after it. Every
    // case therefore starts from what the fixture's setUp builds and is finished by tearDown.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The four pickers of the report period show their whole text at the
    // default fonts, one beside the other inside the period box, the start
    // pickers between "с" and "по", the end pickers after "по".
    void reportPeriodPickersShowTheirWholeText()
    {
        // An empty log is enough here, because only the layout and the default texts of the
        // pickers are measured.
        writeLog({});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The array lists the pickers in the order they must appear from left to right: start
        // date, start time, end date, end time. The loop below relies on this order when it
        // compares neighbours.
        const TDateTimePicker* pickers[] = {form.DateTimePicker1, form.DateTimePicker3,
                                            form.DateTimePicker2, form.DateTimePicker4};
        // The time pickers' default texts are checked first, so the width check measures these
        // exact strings and not whatever a stored setting might hold.
        QCOMPARE(form.DateTimePicker3->text(), QStringLiteral("0:00:00"));
        QCOMPARE(form.DateTimePicker4->text(), QStringLiteral("23:59:59"));
        const QRect box = form.RadioGroup1->contentsRect();
        for (const TDateTimePicker* picker : pickers) {
            const QLineEdit* edit = picker->findChild<QLineEdit*>();
            // The width needed is measured with the inner line edit's own font and compared with
            // its contentsRect, which excludes the frame, so a picker that clips its last digit
            // fails.
            const int needed = edit->fontMetrics().horizontalAdvance(picker->text());
            QVERIFY2(edit->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("%1: \"%2\" needs %3 pixels, has %4")
                                    .arg(picker->objectName(), picker->text())
                                    .arg(needed)
                                    .arg(edit->contentsRect().width())));
            QVERIFY2(box.contains(picker->geometry()), qPrintable(picker->objectName()));
        }
        // The comparison is strict, so two pickers that touch or overlap fail; only a gap between
        // each pair passes.
        for (int i = 1; i < 4; ++i)
            QVERIFY(pickers[i - 1]->geometry().right() < pickers[i]->geometry().left());
        // The words of the third item's caption stay uncovered.
        const QRadioButton* item = form.RadioItems[2];
        const QString caption = item->text();
        // The caption's text begins after the radio indicator and the label spacing that the
        // current style reports. Adding both to the button's x puts textLeft in the same parent
        // coordinates as the pickers' x.
        const int textLeft = item->x() +
                             item->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                             item->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        // afterS is where the caption's text ends up to and including the first "с". If "с" were
        // missing, indexOf would return -1, left(0) would be empty, and afterS would equal
        // textLeft.
        const int afterS = textLeft + item->fontMetrics().horizontalAdvance(
                                          caption.left(caption.indexOf("с") + 1));
        // beforePo is where "по" begins, so the start time picker must end strictly left of it and
        // must not cover the word.
        const int beforePo =
            textLeft + item->fontMetrics().horizontalAdvance(caption.left(caption.indexOf("по")));
        const int afterPo = textLeft + item->fontMetrics().horizontalAdvance(caption);
        QVERIFY(form.DateTimePicker1->x() >= afterS);
        QVERIFY(form.DateTimePicker3->geometry().right() < beforePo);
        QVERIFY(form.DateTimePicker2->x() >= afterPo);
    }

    // Each row gives the two checkbox states and the exact filter text they must produce. The
    // numbers are the design thresholds: 1024000 bytes is 1000 × 1024, and 300 is seconds. When
    // neither box is checked, the filter is empty.
    void thresholdFilter_data()
    {
        QTest::addColumn<bool>("traffic");
        QTest::addColumn<bool>("time");
        QTest::addColumn<QString>("filter");
        QTest::newRow("none") << false << false << "";
        QTest::newRow("traffic") << true << false << "BytesAll>1024000";
        QTest::newRow("time") << false << true << "TimeAll>300";
        QTest::newRow("both") << true << true << "BytesAll>1024000 and TimeAll>300";
    }

    void thresholdFilter()
    {
        QFETCH(bool, traffic);
        QFETCH(bool, time);
        QFETCH(QString, filter);
        writeLog({});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        // The checkboxes are set on a window that was never shown, and the filter is read back at
        // once, so it must be rebuilt synchronously when a box changes.
        form.CheckBox2->setChecked(traffic);
        form.CheckBox3->setChecked(time);
        QCOMPARE(form.Query2->Filter(), filter);
        // A threshold change alone does not rebuild the filter.
        form.SpinEdit1->SetValue(5);
        QCOMPARE(form.Query2->Filter(), filter);
    }

    void restoredCheckBoxesBuildTheFilterFromDesignThresholds()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        // The two stored values "TRUE" and "true" check that a checkbox's setting is read as
        // checked whatever the letter case.
        writeSetting("CheckBox2_Checked", "TRUE");
        writeSetting("CheckBox3_Checked", "true");
        writeSetting("SpinEdit1_Value", "500");
        writeSetting("SpinEdit4_Value", "60");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.CheckBox2->isChecked() && form.CheckBox3->isChecked());
        // SpinEdit1 does restore 500, yet the filter below keeps 1024000 and 300. If the filter
        // were built from the restored values, it would read BytesAll>512000 and TimeAll>60.
        QCOMPARE(form.SpinEdit1->Value(), 500);
        QCOMPARE(form.Query2->Filter(), QStringLiteral("BytesAll>1024000 and TimeAll>300"));
    }

    void reportCountsMappedStaffOverTheDateRange()
    {
        // Log start times are seconds since 1970, so 20000 * day is midnight of day 20000. This is
        // the same day that QDate(1970, 1, 1).addDays(20000) gives below.
        const double day = 86400;
        // Dates are written by the post-processing; the report reads DATE.
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 20000 * day, ""},
                  {"http://a.ru/2", 5, "10.0.0.1", 20001 * day, ""},
                  {"http://b.ru/1", 5, "10.0.0.2", 20000 * day, ""},
                  {"http://c.ru/1", 5, "10.0.0.9", 20000 * day, ""}});
        writeSetting("LogDirectory", logDir());
        {
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            users->appendRecord({QVariant(), QStringLiteral("Иванов Иван")});
            users->appendRecord({QVariant(), QStringLiteral("Петров Пётр")});
            auto ip = openTableFile("ip.db", false);
            ip->appendRecord({QVariant(), "10.0.0.1", 1});
            ip->appendRecord({QVariant(), "10.0.0.2", 2});
        }
        TForm1 form;
        form.Button3Click();
        const QDate d = QDate(1970, 1, 1).addDays(20000);
        form.DateTimePicker1->SetDate(d);
        form.DateTimePicker2->SetDate(d);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->Active());
        QCOMPARE(form.Query2->RecordCount(), 2);
        QStringList rows;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            rows << form.Query2->FieldByName("SITE")->AsString() + "|" +
                        form.Query2->FieldByName("NAME")->AsString() + "|" +
                        form.Query2->FieldByName("BYTESALL")->AsString() + "|" +
                        form.Query2->FieldByName("Times")->AsString();
        // Both rows have the same TimeAll, so the report's own order does not fix their sequence.
        // The rows are sorted before they are compared.
        rows.sort();
        QCOMPARE(rows,
                 QStringList({"http://a.ru|Иванов Иван|1100|1", "http://b.ru|Петров Пётр|1100|1"}));

        // With the end date before the start date, the report must return zero rows without any
        // message in m_reports->texts.
        form.DateTimePicker2->SetDate(d.addDays(-1)); // D2 before D1
        form.BitBtn2Click();
        QCOMPARE(form.Query2->RecordCount(), 0);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The report against a plain loop over the same files: the log joined
    // with the IP map and the staff list, records of the period grouped by
    // server and person, ordered by time.
    void reportMatchesAPlainLoopOverTheFiles()
    {
        // The fixed seed makes the 300 random rows the same on every run. pick(n) returns a value
        // from 0 to n - 1.
        std::mt19937 random(7);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const QStringList hosts{"a.ru", "b.ru", "c.ru"};
        std::vector<LogRow> rows;
        for (int i = 0; i < 300; ++i) {
            LogRow r;
            const QString host = hosts[pick(3)];
            // Each type gets a differently worded description. Type 5 is a URL, type 4 a "Mapped
            // link" text, and the others a SOCKS text, so the report must cope with every form
            // that expectedReport also handles.
            r.type = QList<int>{4, 5, 14, 9}[pick(4)];
            r.desc = r.type == 5   ? "http://" + host + "/p" + QString::number(i)
                     : r.type == 4 ? "Mapped link to " + host + " now"
                                   : "SOCKS to " + host + " granted";
            r.ip = QStringLiteral("10.0.0.%1").arg(1 + pick(6));
            // Records fall on days 20000 to 20004 at a random second of the day. The period chosen
            // below, days 20001 to 20003, therefore keeps about three fifths of them.
            r.start = (20000 + pick(5)) * 86400.0 + pick(86400);
            r.duration = pick(600);
            r.bytesIn = pick(100000);
            r.bytesOut = pick(5000);
            rows.push_back(r);
        }
        writeLog(rows);
        writeSetting("LogDirectory", logDir());
        {
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            for (const char* name : {"Иванов Иван", "Петров Пётр", "Сидоров Сидор"})
                users->appendRecord({QVariant(), QString::fromUtf8(name)});
            auto ip = openTableFile("ip.db", false);
            // .2 belongs to two people; .5 and .6 to nobody.
            for (const auto& [address, code] :
                 std::vector<std::pair<QString, int>>{{"10.0.0.1", 1},
                                                      {"10.0.0.2", 2},
                                                      {"10.0.0.3", 1},
                                                      {"10.0.0.4", 3},
                                                      {"10.0.0.2", 3}})
                ip->appendRecord({QVariant(), address, code});
        }
        TForm1 form;
        form.Button3Click(); // dates and servers into the log
        // The period is inclusive at both ends, so d1 to d1 + 2 covers three whole days.
        const QDate d1 = QDate(1970, 1, 1).addDays(20001), d2 = d1.addDays(2);
        form.DateTimePicker1->SetDate(d1);
        form.DateTimePicker2->SetDate(d2);
        form.BitBtn2Click();
        QVERIFY(m_reports->texts.isEmpty());

        const QStringList want = expectedReport(d1, d2);
        // Requiring more than ten expected rows keeps the comparison from passing trivially when
        // both sides are empty.
        QVERIFY(want.size() > 10);

        // -1 lies below any sum of durations, so the first row always passes. After that, each
        // TimeAll must be at least the previous one.
        double lastTime = -1;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            const double time = form.Query2->FieldByName("TimeAll")->AsFloat();
            QVERIFY2(time >= lastTime, "the report is ordered by TimeAll");
            lastTime = time;
        }
        QCOMPARE(reportRows(form), want);
    }

    // The sample with the settings written for it: the window opens on the
    // sample's log, and its first report shows the sample's processed traffic.
    void sampleSettingsReportTheSample()
    {
        writeSample();
        // A QVERIFY failing inside writeSample returns only from that helper. The test checks
        // currentTestFailed so that it stops instead of running on without a sample.
        if (QTest::currentTestFailed())
            return;
        TForm1 form;
        form.show(); // the stored values are restored when the window first shows
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.LogDirectory(), logDir());
        QCOMPARE(form.DateTimePicker1->Date(), sampleFirstDay());
        QCOMPARE(form.DateTimePicker2->Date(), sampleLastDay());
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // Comparing with an empty list, rather than calling isEmpty, makes a failure print the
        // messages that were reported.
        QCOMPARE(m_reports->texts, QStringList());
        const QStringList want = expectedReport(sampleFirstDay(), sampleLastDay());
        QVERIFY(want.size() > 20);
        QCOMPARE(reportRows(form), want);
    }

    // Whatever the regional short date format, the report selects the same
    // records: the dates the window writes into its query are read back by
    // the same rules. Days 12.01 and 01.12 tell day and month apart.
    void reportIsTheSameUnderEveryDateFormat_data()
    {
        QTest::addColumn<QString>("locale");
        // These locales differ in their short date order, separators and year position. Each one
        // becomes its own data row, and the same report must come out under all of them.
        for (const char* name :
             {"C", "en_US", "de_DE", "ru_RU", "uk_UA", "en_GB", "ko_KR", "hu_HU", "ja_JP", "fi_FI"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void reportIsTheSameUnderEveryDateFormat()
    {
        QFETCH(QString, locale);
        std::vector<QDate> days;
        // The loop adds the eight days from 28 December 2025 to 4 January 2026. Together with 12
        // January and 1 December 2026, the log has ten days.
        for (QDate d(2025, 12, 28); d <= QDate(2026, 1, 4); d = d.addDays(1))
            days.push_back(d);
        days.push_back(QDate(2026, 1, 12));
        days.push_back(QDate(2026, 12, 1));
        writeProcessedLog(days);

        // The environment is declared before the window and lives until the end of the function,
        // so the window is built and used under that locale's formats.
        TestEnvironment env;
        env.setFormatSettings(formatSettingsOf(QLocale(locale)));
        TForm1 form;
        const std::pair<QDate, QDate> periods[] = {
            {QDate(2025, 12, 31), QDate(2025, 12, 31)}, // one day
            {QDate(2025, 12, 30), QDate(2026, 1, 2)},   // across the new year
            {QDate(2026, 1, 12), QDate(2026, 1, 12)},   // not 1 December
            {QDate(2026, 12, 1), QDate(2026, 12, 31)},  // not 12 January
            {QDate(2025, 1, 1), QDate(2026, 12, 31)},   // everything
        };
        // Every period is reported on the same window, one after another. Each report must
        // therefore replace the previous one fully, with no leftover rows.
        for (const auto& [d1, d2] : periods) {
            form.DateTimePicker1->SetDate(d1);
            form.DateTimePicker2->SetDate(d2);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            QCOMPARE(m_reports->texts, QStringList());
            const QStringList want = expectedReport(d1, d2);
            QVERIFY(!want.isEmpty());
            QCOMPARE(reportRows(form), want);
        }
    }

    // "Сформировать" runs the report as long work, counting the log's
    // records as they are read; stopped ("Прервать", Esc), it says nothing
    // and leaves the grid, its statement and the period it shows as they
    // were. Not stopped, the new period's report takes their place.
    void stoppedReportLeavesTheGridAsItWas()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        WorkProgress* running = nullptr;
        qint64 counted = -1, total = -1;
        // The started connection stores the progress object that finished later reads. For the
        // counts to be set, the started signal must come before the finished signal.
        connect(form.LongWork1, &LongWork::started, this,
                [&](WorkProgress* progress) { running = progress; });
        connect(form.LongWork1, &LongWork::finished, this, [&] {
            counted = running->done();
            total = running->total();
        });
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        // The total the progress reports must equal the log's record count as read directly from
        // the file. counted equal to total means every record was counted by the time the work
        // finished.
        QCOMPARE(total, qint64(DbfFile::open(logDir() + "history.dbf", true)->recordCount()));
        QCOMPARE(counted, total);
        const QList<QStringList> before = gridRows(form);
        const QStringList sql = form.Query2->SQL();
        QVERIFY(before.size() > 10);

        // The start date moves by a week, so a report that was not stopped would give a different
        // statement and different rows.
        form.DateTimePicker1->SetDate(form.DateTimePicker1->Date().addDays(7));
        // The connection handle is kept so that this request to stop applies only to the next run.
        // The first started connection still runs as well and records the progress.
        const auto stop = connect(form.LongWork1, &LongWork::started, this,
                                  [](WorkProgress* progress) { progress->requestStop(); });
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(form.Query2->Active());
        QCOMPARE(form.Query2->SQL(), sql);
        QCOMPARE(gridRows(form), before);
        QVERIFY(!form.LongWork1->running());
        QVERIFY(form.LongWork1->isHidden());
        QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("Отчёт: прервано"));

        // Once the stopping connection is removed, the same click runs to the end. The new start
        // date then appears in the statement, and the rows change.
        disconnect(stop);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(form.Query2->SQL() != sql);
        QVERIFY(gridRows(form) != before);
    }

    // Closing the window while a report runs stops the report first; the
    // window closes once it has stopped.
    void closingTheWindowStopsTheReportFirst()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        bool stopRequested = false;
        // close() is called from inside started, while the report is running. stopRequested is
        // read straight after it, so the close must request the stop before it returns.
        connect(form.LongWork1, &LongWork::started, this, [&](WorkProgress* progress) {
            form.close();
            stopRequested = progress->stopRequested();
        });
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(stopRequested);
        QVERIFY(m_reports->texts.isEmpty());
        // The interrupted report was the window's first one, so Query2 never became active.
        QVERIFY(!form.Query2->Active());
        // QTRY_VERIFY keeps polling, because the window hides only after the report has actually
        // stopped.
        QTRY_VERIFY(form.isHidden());
    }

    // A report that cannot be built says why, naming the file; the grid
    // stays empty. It never passes for a period without traffic.
    void reportFailuresAreSaid_data()
    {
        // damage selects which file to break, and named is the file name the one reported message
        // must contain.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::newRow("no log") << "log"
                                << "history.dbf";
        QTest::newRow("damaged log") << "damaged log"
                                     << "history.dbf";
        QTest::newRow("no ip map") << "ip.db"
                                   << "ip.db";
        QTest::newRow("no staff list") << "users.db"
                                       << "users.db";
        QTest::newRow("damaged login map") << "damaged login map"
                                           << "login.db";
    }

    void reportFailuresAreSaid()
    {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        // A one-day processed log is written first. The report of two rows shows that the setup
        // works before anything is damaged.
        writeProcessedLog({QDate(2026, 3, 1)});
        TForm1 form;
        form.DateTimePicker1->SetDate(QDate(2026, 3, 1));
        form.DateTimePicker2->SetDate(QDate(2026, 3, 1));
        form.BitBtn2Click();
        QCOMPARE(form.Query2->RecordCount(), 2);
        form.Query1->Close();
        form.Table2->Close();
        form.Table3->Close();
        form.staffTab()->LoginTable->Close();
        // "log" removes the log, and "damaged log" overwrites it with text that is not a table.
        // The final branch removes the staff file whose name is the damage value itself, ip.db or
        // users.db.
        if (damage == "log") {
            QVERIFY(QFile::remove(logDir() + "history.dbf"));
        } else if (damage == "damaged log") {
            QFile file(logDir() + "history.dbf");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a table");
        } else if (damage == "damaged login map") {
            QFile file(m_dir->filePath("login.db"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a table");
        } else {
            QVERIFY(QFile::remove(m_dir->filePath(damage)));
        }
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // Exactly one message is expected, whichever file is broken.
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts.first().contains(named), qPrintable(m_reports->texts.first()));
        QVERIFY(!form.Query2->Active());
        // The grid's dataset must show no rows after the failure, not the two rows of the earlier
        // report.
        QCOMPARE(form.AdDBGrid2->DataSource()->DataSet()->ViewCount(), 0);
    }

    // Staff matched by login: a record whose login the login map has
    // belongs to that entry's staff member whatever its address (once per
    // entry, none when the entry's owner is gone); other records go by
    // address. With the login map emptied, the report's text is the one it
    // always had. Both against a plain loop over the files.
    void reportMatchesByLoginThenAddress()
    {
        // Logins cycle with i % 5 and addresses with i % 3, and the sites alternate. All 60 start
        // times fall on days 20000 and 20001 between 12:00 and 12:59, so the two-day period below
        // keeps every record.
        const QStringList logins = {"ivanov", "petrov", "", "guest", "stranger"};
        std::vector<LogRow> rows;
        for (int i = 0; i < 60; ++i) {
            LogRow r;
            r.desc = QStringLiteral("http://%1.ru/p%2").arg(i % 2 ? "a" : "b").arg(i);
            r.ip = QStringLiteral("10.0.0.%1").arg(1 + i % 3);
            r.user = logins[i % logins.size()];
            r.start = (20000 + i % 2) * 86400.0 + 43200 + i * 60;
            r.duration = 10 + i;
            r.bytesIn = 1000 * (i + 1);
            r.bytesOut = 7 * (i + 1);
            rows.push_back(r);
        }
        writeLog(rows);
        writeSetting("LogDirectory", logDir());
        // .3 is nobody's address; "petrov" is Сидоров's login whatever the
        // address, "guest" two people's, "ivanov" a gone member's.
        writeStaff({{1, QStringLiteral("Иванов Иван")},
                    {2, QStringLiteral("Петров Пётр")},
                    {3, QStringLiteral("Сидоров Сидор")}},
                   {{"10.0.0.1", 1}, {"10.0.0.2", 2}},
                   {{"petrov", 3}, {"guest", 2}, {"guest", 1}, {"ivanov", 99}});
        TForm1 form;
        form.Button3Click();
        const QDate d1 = QDate(1970, 1, 1).addDays(20000), d2 = d1.addDays(1);
        form.DateTimePicker1->SetDate(d1);
        form.DateTimePicker2->SetDate(d2);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_reports->texts, QStringList());
        // While the login map has entries, the report statement must read login.db.
        QVERIFY(form.Query2->SQL().join(' ').contains("login.db"));
        const QStringList byLogin = expectedReport(d1, d2);
        QCOMPARE(reportRows(form), byLogin);
        // Сидоров has traffic by his login alone.
        QVERIFY(byLogin.filter(QStringLiteral("|Сидоров Сидор|")).size() == 2);

        TTable* loginMap = form.staffTab()->LoginTable;
        // Deleting each entry through the table empties the login map while the window stays open,
        // so the next report is built without it.
        while (!loginMap->IsEmpty())
            loginMap->Delete();
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_reports->texts, QStringList());
        // With an empty login map, the statement must match this text exactly. It joins the log to
        // ip.db by address and to users.db by code, and compares DATE with dates written as
        // dd.MM.yyyy.
        QCOMPARE(form.Query2->SQL().join(' '),
                 "select Site, Name, sum(BytesIN) as BytesIN, sum(BytesOut) as BytesOut, "
                 "sum(BytesIN+BytesOut) as BytesAll, sum(Duration) as TimeAll, count(*) as Times "
                 "from ip.db b, \"" +
                     logDir() +
                     "history.dbf\" a, users.db c where a.IP_Number=b.IP and "
                     "b.UserCode=c.Code and a.\"Date\">='" +
                     d1.toString("dd.MM.yyyy") + "' and a.\"Date\"<='" + d2.toString("dd.MM.yyyy") +
                     "' group by Site, Name order by TimeAll");
        const QStringList byAddress = expectedReport(d1, d2);
        QCOMPARE(reportRows(form), byAddress);
        // If the two results were equal, the login map would have had no effect, and the test
        // would prove nothing about matching by login.
        QVERIFY(byAddress != byLogin);
    }

    // Before the first report the query is closed but its fields are known:
    // a filter that cannot apply to them is found when it is checked (as the
    // filter dialog does before setting it), with the message the open
    // report gives, instead of emptying the next report.
    void reportFilterIsCheckedBeforeTheFirstReport()
    {
        writeProcessedLog({QDate(2026, 3, 1)});
        TForm1 form;
        QVERIFY(!form.Query2->Active());
        // The filter compares BYTESIN with a string, which the report's fields cannot accept.
        const QString bad = QStringLiteral("BYTESIN>'много'");
        QString closedMessage;
        try {
            // The query is still closed, yet CheckFilter must throw. The message is kept so it can
            // be compared with the one the open query gives.
            form.Query2->CheckFilter(bad);
            QFAIL("a filter the report cannot apply passes");
        } catch (const EDatabaseError& e) {
            closedMessage = e.message();
        }
        form.DateTimePicker1->SetDate(QDate(2026, 3, 1));
        form.DateTimePicker2->SetDate(QDate(2026, 3, 1));
        form.BitBtn2Click();
        QCOMPARE(form.Query2->RecordCount(), 2);
        try {
            // On the open query, SetFilter must throw the same message that the closed check gave.
            form.Query2->SetFilter(bad);
            QFAIL("a filter the report cannot apply is taken");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), closedMessage);
        }
        // A valid filter set while the query is closed must take effect in the next report. Here
        // it leaves one of the two rows.
        form.Query2->Close();
        form.Query2->SetFilter("Times>1");
        form.BitBtn2Click();
        QCOMPARE(form.Query2->RecordCount(), 1);
    }

    // The log grid names its order in its footer line; the report grid's
    // one line holds its totals, never the order, and it re-sorts all the same.
    void titleClicksReSortBothGrids()
    {
        // All three addresses belong to the one staff member below. Each site therefore makes its
        // own report row, and only TimeAll separates them.
        const double day = 86400;
        // a.ru took longest: the report's own order puts it last.
        writeLog({{"http://a.ru/1", 5, "10.0.0.3", 20000 * day, "", 30},
                  {"http://b.ru/1", 5, "10.0.0.1", 20000 * day, ""},
                  {"http://c.ru/1", 5, "10.0.0.2", 20000 * day, ""}});
        writeSetting("LogDirectory", logDir());
        {
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            users->appendRecord({QVariant(), QStringLiteral("Иванов Иван")});
            auto ip = openTableFile("ip.db", false);
            for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
                ip->appendRecord({QVariant(), address, 1});
        }
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The lambda clicks the title cell in row 0 of the column whose field name matches,
        // ignoring case. IndicatorOffset moves the column index past the indicator column. If no
        // column matches, nothing is clicked.
        auto clickTitle = [](TAdDBGrid* grid, const QString& field) {
            for (int i = 0; i < grid->Columns()->Count(); ++i)
                if (grid->Columns()->Items(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->CellRect(i + grid->IndicatorOffset(), 0).center());
        };

        clickTitle(form.AdDBGrid1, "IP_NUMBER");
        // A title click on the log grid changes Query1's statement itself, and the three addresses
        // then come back in ascending order.
        QVERIFY(form.Query1->SQL().join(' ').endsWith(" ORDER BY IP_NUMBER"));
        QStringList ips;
        for (form.Query1->First(); !form.Query1->Eof(); form.Query1->Next())
            ips << form.Query1->FieldByName("IP_NUMBER")->AsString();
        QCOMPARE(ips, QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        QCOMPARE(form.AdDBGrid1->Footers()->GetFooter(0)->Caption(),
                 QStringLiteral(" Упорядочено по: IP-адрес"));

        form.Button3Click();
        form.DateTimePicker1->SetDate(QDate(1970, 1, 1).addDays(20000));
        form.DateTimePicker2->SetDate(QDate(1970, 1, 1).addDays(20000));
        form.BitBtn2Click();
        form.PageControl1->setCurrentIndex(1);
        // The footer height is recorded now, so the checks below can show that sorting the report
        // adds no footer line.
        const int footerHeight = form.AdDBGrid2->Footers()->TotalHeight();
        auto reportSites = [&form] {
            QStringList sites;
            for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
                sites << form.Query2->FieldByName("SITE")->AsString();
            return sites;
        };
        QCOMPARE(reportSites().last(), QStringLiteral("http://a.ru"));
        clickTitle(form.AdDBGrid2, "Site");
        // The site joins the report's own order: it breaks the tie of b and c.
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY TIMEALL,SITE"));
        QStringList sites = reportSites();
        QCOMPARE(sites, QStringList({"http://b.ru", "http://c.ru", "http://a.ru"}));
        QCOMPARE(form.AdDBGrid2->Footers()->TotalHeight(), footerHeight);
        // -1 means no footer of the report grid is set aside to name the order.
        QCOMPARE(form.AdDBGrid2->FooterOrderNum(), -1);
        QVERIFY(form.AdDBGrid2->Footers()->GetFooter(0)->Caption().startsWith(" Итого "));
        // A click on the report's own key takes it out: the sites alone order
        // the rows, and a.ru, last by time, comes first.
        clickTitle(form.AdDBGrid2, "TimeAll");
        // A click on TimeAll, the report's own key, removes it from the ORDER BY. Only SITE is
        // left, so a.ru moves from last to first.
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY SITE"));
        sites = reportSites();
        QCOMPARE(sites, QStringList({"http://a.ru", "http://b.ru", "http://c.ru"}));
        QCOMPARE(form.AdDBGrid2->Footers()->Count(), 1);
        QVERIFY(form.AdDBGrid2->Footers()->GetFooter(0)->Caption().startsWith(" Итого "));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Dates and times are stored with "." whatever the regional decimal
    // separator, and read back under ",".
    void datesReadBackUnderACommaDecimalSeparator()
    {
        // Russian formats with a comma as the decimal separator are set before the first window,
        // so both writing and reading happen under ",".
        FormatSettings comma = russianFormatSettings();
        comma.decimalSeparator = QLatin1Char(',');
        TestEnvironment env;
        env.setFormatSettings(comma);
        writeLog({});
        writeSetting("LogDirectory", logDir());
        const QDate from(2026, 3, 5);
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.DateTimePicker1->SetDate(from);
            form.DateTimePicker3->SetTime(QTime(8, 30, 0));
            form.close();
        }
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup("TForm1");
        // The date is stored as a whole count of days from 30 December 1899. For 5 March 2026 that
        // count is 46086.
        QCOMPARE(ini.value("DateTimePicker1_Date").toString(),
                 QString::number(QDate(1899, 12, 30).daysTo(from)));
        const QString time = ini.value("DateTimePicker3_Time").toString();
        // 8:30 is stored as a fraction of a day, 8.5 / 24 = 0.354166…. It must be written with "."
        // even though the regional separator is ",".
        QVERIFY2(time.contains('.') && !time.contains(','), qPrintable(time));
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.DateTimePicker1->Date(), from);
            QCOMPARE(form.DateTimePicker3->Time(), QTime(8, 30, 0));
            // The end time was never set, so it must come back as its default of 23:59:59.
            QCOMPARE(form.DateTimePicker4->Time(), QTime(23, 59, 59));
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Choosing "За N-ю декаду" or "За месяц" sets the date pickers; so does
    // changing the decade, month or year while that item is chosen. With no
    // month chosen, the clock's month (June 2024 in tests) is used and shown.
    void periodPresetsSetThePickers_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("decade");
        // In the month list, index 0 is January. The rows below use 2 for March, 1 for February
        // and 11 for December.
        QTest::addColumn<int>("month"); // list index, -1 none
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("decade 2 of March 2023")
            << 0 << 2 << 2 << 2023 << QDate(2023, 3, 11) << QDate(2023, 3, 20);
        // The decades run from day 1 to 10, from 11 to 20, and from 21 to the end of the month. In
        // the leap year 2024, the third decade of February ends on the 29th.
        QTest::newRow("decade 3 of a leap February")
            << 0 << 3 << 1 << 2024 << QDate(2024, 2, 21) << QDate(2024, 2, 29);
        QTest::newRow("decade 1, no month: this month")
            << 0 << 1 << -1 << 1999 << QDate(2024, 6, 1) << QDate(2024, 6, 10);
        QTest::newRow("month of December")
            << 1 << 1 << 11 << 2001 << QDate(2001, 12, 1) << QDate(2001, 12, 31);
        QTest::newRow("month, none chosen: this month")
            << 1 << 1 << -1 << 1999 << QDate(2024, 6, 1) << QDate(2024, 6, 30);
    }

    void periodPresetsSetThePickers()
    {
        QFETCH(int, item);
        QFETCH(int, decade);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        writeProcessedLog({QDate(2024, 6, 3)});
        TForm1 form;
        showActive(form);
        // The third item is the default, so the spin edits and the month list set below must not
        // move the pickers yet.
        QVERIFY(form.RadioItems[2]->isChecked()); // the pickers' own period by default
        form.SpinEdit2->SetValue(decade);
        form.ComboBox1->setCurrentIndex(month);
        form.SpinEdit3->SetValue(year);
        // Nothing changes while the third item is chosen.
        QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
        QTest::mouseClick(form.RadioItems[item], Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form.RadioItems[item]->isChecked());
        QCOMPARE(form.DateTimePicker1->Date(), from);
        QCOMPARE(form.DateTimePicker2->Date(), to);
        if (month < 0) {
            // With no month chosen, index 5, which is June, and the year 2024 are put back into
            // the controls.
            QCOMPARE(form.ComboBox1->currentIndex(), 5);
            QCOMPARE(form.SpinEdit3->Value(), 2024);
        }
        // "Сформировать" reports the period and names it in the status line.
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->Active());
        // The status line must show the period in the regional short date format, written as first
        // date, " - ", last date.
        QVERIFY2(form.ReportStatus->text().contains(formatSettings().formatDate(from) + " - " +
                                                    formatSettings().formatDate(to)),
                 qPrintable(form.ReportStatus->text()));
        QVERIFY(m_reports->texts.isEmpty());
    }

    void changedPresetControlsMoveThePeriod()
    {
        writeProcessedLog({QDate(2024, 6, 3)});
        TForm1 form;
        showActive(form);
        form.ComboBox1->setCurrentIndex(0);
        form.SpinEdit3->SetValue(2020);
        // January 2020, decade 1, ends on 10 January 2020.
        QTest::mouseClick(form.RadioItems[0], Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2020, 1, 10));
        form.SpinEdit2->setFocus();
        // Pressing Up raises the decade to 2, and the pickers follow at once to 11–20 January
        // 2020.
        QTest::keyClick(form.SpinEdit2, Qt::Key_Up); // decade 2
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2020, 1, 11));
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2020, 1, 20));
        // Moving to month index 1 keeps decade 2, which gives 11–20 February 2020. The year change
        // below then gives 20 February 2021.
        form.ComboBox1->setCurrentIndex(1);
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2020, 2, 11));
        form.SpinEdit3->SetValue(2021);
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2021, 2, 20));
        // The month item covers all of February 2021, which is not a leap year, so it ends on the
        // 28th.
        QTest::mouseClick(form.RadioItems[1], Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2021, 2, 1));
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2021, 2, 28));
        // Back on the third item the pickers are the user's again: the
        // presets' controls no longer move them.
        QTest::mouseClick(form.RadioItems[2], Qt::LeftButton, {}, QPoint(5, 8));
        // From here on, the spin edits and the month list change only their own values. The end
        // picker stays at 28 February 2021.
        form.DateTimePicker1->SetDate(QDate(2021, 5, 5));
        form.SpinEdit3->SetValue(2022);
        form.ComboBox1->setCurrentIndex(7);
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2021, 5, 5));
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2021, 2, 28));
    }

    // The chosen item, decade, month and year come back at the next start,
    // and the pickers show the preset's period.
    void periodChoiceIsStored()
    {
        writeProcessedLog({QDate(2024, 6, 3)});
        {
            TForm1 form;
            showActive(form);
            form.ComboBox1->setCurrentIndex(2);
            form.SpinEdit3->SetValue(2023);
            form.SpinEdit2->SetValue(3);
            // Index 2 is March. With year 2023 and decade 3, the decade item gives 21–31 March
            // 2023.
            QTest::mouseClick(form.RadioItems[0], Qt::LeftButton, {}, QPoint(5, 8));
            QCOMPARE(form.DateTimePicker1->Date(), QDate(2023, 3, 21));
            form.close();
        }
        // The first window was closed inside the block above, so this second window reads the
        // stored item, month, year and decade at its start.
        TForm1 form;
        showActive(form);
        QVERIFY(form.RadioItems[0]->isChecked());
        QCOMPARE(form.ComboBox1->currentIndex(), 2);
        QCOMPARE(form.SpinEdit3->Value(), 2023);
        QCOMPARE(form.SpinEdit2->Value(), 3);
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2023, 3, 21));
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2023, 3, 31));
        QVERIFY(m_reports->texts.isEmpty());
    }

    void totalsAndStatusFollowTheRowsShown()
    {
        writeSample();
        if (QTest::currentTestFailed())
            return;
        TForm1 form;
        showActive(form);
        QVERIFY(form.ReportStatus->isVisible());
        // The status line is visible but empty until the first report has been built.
        QCOMPARE(form.ReportStatus->text(), QString());
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // The totals text is rebuilt from the rows the grid shows. It is called again after the
        // threshold changes, so it follows the filter.
        auto expected = [&form] {
            QStringList parts;
            for (const auto& [field, title] :
                 std::vector<std::pair<const char*, QString>>{{"BYTESIN", "Входящий трафик"},
                                                              {"BYTESOUT", "Исходящий трафик"},
                                                              {"BYTESALL", "Общий трафик"}})
                parts << title + " " + groupedNumber(shownSum(form, field));
            parts << "Время(сек.) " + groupedNumber(shownSum(form, "TimeAll"));
            parts << "Файлов " + groupedNumber(shownSum(form, "Times"));
            return " Итого (трафик в байтах): " + parts.join("; ");
        };
        const int all = form.Query2->RecordCount();
        QVERIFY(all > 20);
        QCOMPARE(form.AdDBGrid2->Footers()->GetFooter(0)->Caption(), expected());
        const QString period = formatSettings().formatDate(sampleFirstDay()) + " - " +
                               formatSettings().formatDate(sampleLastDay());
        QCOMPARE(form.ReportStatus->text(),
                 QString("Строк: %1; период %2; фильтр: нет").arg(all).arg(period));

        // A threshold hides rows: the totals and the count follow. It is the
        // median of the rows' times, so that some rows stay and some go.
        std::vector<int> times;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            times.push_back(form.Query2->FieldByName("TimeAll")->AsInteger());
        std::sort(times.begin(), times.end());
        // The median is taken at index size / 2. The filter is TimeAll > seconds, so only strictly
        // longer rows stay. For times 1, 2, 3, 4, 5, seconds is 3 and two rows stay.
        const int seconds = times[times.size() / 2];
        const auto longer = std::count_if(times.begin(), times.end(),
                                          [seconds](int time) { return time > seconds; });
        form.SpinEdit4->SetValue(seconds);
        // Checking the time box applies the new threshold. The shown count, the totals and the
        // status line's filter text must all follow it.
        QTest::mouseClick(form.CheckBox3, Qt::LeftButton, {}, QPoint(5, 8));
        const int shown = form.Query2->RecordCount();
        QVERIFY(shown > 0 && shown < all);
        QCOMPARE(shown, int(longer));
        QCOMPARE(form.AdDBGrid2->Footers()->GetFooter(0)->Caption(), expected());
        QCOMPARE(form.ReportStatus->text(), QString("Строк: %1; период %2; фильтр: TimeAll>%3")
                                                .arg(shown)
                                                .arg(period)
                                                .arg(seconds));
        // The status line shows with the report tab only.
        form.PageControl1->setCurrentIndex(0);
        // On the log tab the status line is hidden, and it returns with the report tab.
        QVERIFY(!form.ReportStatus->isVisible());
        form.PageControl1->setCurrentIndex(1);
        QVERIFY(form.ReportStatus->isVisible());
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The totals under the report's rows stay whole at any width of the
    // window: on one line where it fits, else broken between its parts,
    // every line inside the grid and the footer as high as its lines; the
    // last line's ink is on the picture of the grid. Totals of terabytes
    // take two lines at the window's design width.
    void totalsStayWholeAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        // At the design width of 815 pixels, the terabyte totals need two lines. At 1800 pixels
        // they fit on one.
        QTest::newRow("design width") << 815 << 2;
        QTest::newRow("wide") << 1800 << 1;
    }
    void totalsStayWholeAtEveryWidth()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        const QDate day(2024, 6, 3);
        std::vector<LogRow> rows;
        for (int k = 0; k < 6; ++k) {
            LogRow r;
            r.desc = QStringLiteral("http://a.ru/p%1").arg(k);
            r.ip = QStringLiteral("10.0.0.1");
            // Each record starts at noon on the same day, k minutes apart. All six share a site
            // and an address, so the report makes one row from them.
            r.start = (QDate(1970, 1, 1).daysTo(day) + 0.5) * 86400 + k * 60;
            r.duration = 86000;
            // Six records of about 0.99 TB in and 0.12 TB out add up to totals in the terabytes.
            r.bytesIn = 987654321098.0;
            r.bytesOut = 123456789012.0;
            rows.push_back(r);
        }
        writeLog(rows);
        writeSetting("LogDirectory", logDir());
        writeStaff({{1, QStringLiteral("Иванов Иван")}}, {{"10.0.0.1", 1}});
        {
            // A separate window runs the post-processing and is destroyed. The window under test
            // then opens on a log that is already processed.
            TForm1 pass;
            pass.Button3Click();
        }
        TForm1 form;
        showActive(form);
        form.resize(width, form.height());
        form.DateTimePicker1->SetDate(day);
        form.DateTimePicker2->SetDate(day);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(form.Query2->RecordCount(), 1);
        // QTRY_COMPARE waits until layout has given the grid the full width of the tab.
        // processEvents then lets the footer's text be rebuilt for that width.
        QTRY_COMPARE(form.AdDBGrid2->width(), form.reportTab()->width());
        QCoreApplication::processEvents();
        const TAdSFooter* totals = form.AdDBGrid2->Footers()->GetFooter(0);
        const QString whole = " " + totalsText(form.reportTab()->shownReport(), SizeUnit::Bytes);
        const QStringList shown = totals->Caption().split('\n');
        // Broken only between parts: joined again, the same text.
        QCOMPARE(shown.join('\n').replace(";\n ", "; "), whole);
        if (lines > 0)
            QCOMPARE(shown.size(), lines);
        const QFontMetrics fm(totals->Font().font());
        // The room for a line is the viewport's width minus 3 pixels.
        const int room = form.AdDBGrid2->viewport()->width() - 3;
        for (const QString& line : shown)
            QVERIFY2(fm.horizontalAdvance(line) <= room,
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                    .arg(line)
                                    .arg(fm.horizontalAdvance(line))
                                    .arg(room)));
        // One line when the whole text fits: no break that is not needed.
        QCOMPARE(shown.size() == 1, fm.horizontalAdvance(whole) <= room);
        // The footer must be at least as high as its lines plus 3 pixels.
        QVERIFY(totals->Height() >= int(shown.size()) * fm.height() + 3);

        // The last line is drawn inside the footer, in the footer's colour.
        QRect footer;
        form.AdDBGrid2->GetBottomRect(footer);
        const QImage image = form.AdDBGrid2->viewport()->grab().toImage();
        // The last line starts 2 pixels below the footer's top, plus one line height for each line
        // above it. With two lines of 16 pixels, it starts 18 pixels down.
        const int top = footer.top() + 2 + int(shown.size() - 1) * fm.height();
        const QColor ink = toQColor(totals->Font().Color(), form.AdDBGrid2->palette());
        int inked = 0;
        for (int y = top; y < top + fm.height() && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += QColor(image.pixel(x, y)) == ink;
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
        QVERIFY(top + fm.height() <= footer.top() + totals->Height());
    }

    // Where the regional formats make the period's pickers too wide for the
    // window's design width, the window widens: nothing is cut at its edge.
    void windowWidensWhenTheReportControlsCannotFit()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        TestEnvironment longTimes;
        FormatSettings formats = russianFormatSettings();
        // The long time format puts words between the numbers, so the end time picker's text grows
        // far beyond what the design width allows.
        formats.longTimeFormat = QStringLiteral("HH 'часов' mm 'минут' ss 'секунд'");
        longTimes.setFormatSettings(formats);
        TForm1 form;
        form.PageControl1->setCurrentIndex(1);
        showActive(form);
        QCOMPARE(form.DateTimePicker4->text(), QStringLiteral("23 часов 59 минут 59 секунд"));
        QVERIFY2(form.width() > 815, qPrintable(QString::number(form.width())));
        const QWidget* panel = form.Panel1;
        QVERIFY(form.reportTab()->rect().contains(panel->geometry()));
        // Every direct child of the panel must lie inside the panel's rectangle, so no control is
        // cut at an edge.
        for (const QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(panel->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        const QLineEdit* edit = form.DateTimePicker4->findChild<QLineEdit*>();
        QVERIFY(edit->contentsRect().width() >=
                edit->fontMetrics().horizontalAdvance(form.DateTimePicker4->text()));
    }

    void sizeUnitIsChosenInTheGridMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("unit");
        QTest::newRow("bytes") << "В байтах" << int(SizeUnit::Bytes);
        QTest::newRow("kbytes") << "В Кбайтах" << int(SizeUnit::Kbytes);
        QTest::newRow("mbytes") << "В Мбайтах" << int(SizeUnit::Mbytes);
    }

    void sizeUnitIsChosenInTheGridMenu()
    {
        QFETCH(QString, item);
        QFETCH(int, unit);
        writeSample();
        if (QTest::currentTestFailed())
            return;
        {
            TForm1 form;
            showActive(form);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            // The corner menu, answered as the user's choice of the item.
            ScopedMenuPopup popup([&item](QMenu* menu, const QPoint&) -> QAction* {
                for (QAction* a : menu->actions())
                    if (a->menu())
                        for (QAction* sub : a->menu()->actions())
                            if (sub->text() == item) {
                                sub->trigger();
                                return sub;
                            }
                return nullptr;
            });
            // The popup is opened by a click on cell (0, 0), the grid's corner.
            QTest::mouseClick(form.AdDBGrid2->viewport(), Qt::LeftButton, {},
                              form.AdDBGrid2->CellRect(0, 0).center());
            QCOMPARE(int(form.reportTab()->sizeUnit()), unit);
            TField* all = form.Query2->FieldByName("BYTESALL");
            // Only the displayed text uses the chosen unit. AsFloat keeps the exact byte count,
            // which sizeText formats here in the same way.
            QCOMPARE(all->DisplayText(), sizeText(all->AsFloat(), SizeUnit(unit)));
            const QString footer = form.AdDBGrid2->Footers()->GetFooter(0)->Caption();
            QVERIFY(
                footer.startsWith(" Итого (трафик в " + sizeUnitPlural(SizeUnit(unit)) + "): "));
            QVERIFY(footer.contains("Общий трафик " +
                                    sizeText(shownSum(form, "BYTESALL"), SizeUnit(unit)) + ";"));
            // Sorting and the thresholds read the exact values.
            QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8));
            // TimeAll is the report's own order key, so sorting by it takes that key out, as in
            // the title-click test. The sort by BYTESALL that follows then leaves ORDER BY
            // BYTESALL alone.
            form.AdDBGrid2->SortByField(form.Query2->FieldByName("TimeAll")); // out of the order
            form.AdDBGrid2->SortByField(all);
            QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY BYTESALL"));
            double last = -1;
            for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
                QVERIFY(all->AsFloat() > 1000 * 1024);
                QVERIFY(all->AsFloat() >= last);
                last = all->AsFloat();
            }
            // last > 0 shows the loop saw at least one row, so the threshold and order checks
            // above were not vacuous.
            QVERIFY(last > 0);
            form.close();
        }
        // The unit comes back at the next start.
        TForm1 form;
        showActive(form);
        QCOMPARE(int(form.reportTab()->sizeUnit()), unit);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void savedCsvIsTheGridAsShown()
    {
        writeSample();
        TForm1 form;
        prepareShapedReport(form);
        if (QTest::currentTestFailed())
            return;
        // The first row that gridRows returns is the visible column titles. The saved file must
        // begin with them.
        const QList<QStringList> want = gridRows(form);
        QVERIFY(want.size() > 20);
        QCOMPARE(want.first(), QStringList({"Пользователь", "Web-адрес", "Получено", "Общий трафик",
                                            "Время(сек.)", "Файлов"}));
        ScopedDialogs scoped;
        QString proposed;
        const QString path = m_dir->filePath("out.csv");
        // The stub records the proposed name, chooses the first filter, which is CSV, and returns
        // a path inside the test folder.
        scoped.dialogs.onSaveFileName = [&](const QString& name, const QString& filters,
                                            QString* filter) {
            proposed = name;
            *filter = filters.section(";;", 0, 0);
            return path;
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QCOMPARE(scoped.dialogs.calls, 1);
        // The proposed name carries the period's first and last dates in yyyy-MM-dd form.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("Трафик %1_%2.csv")
                                                     .arg(sampleFirstDay().toString("yyyy-MM-dd"),
                                                          sampleLastDay().toString("yyyy-MM-dd")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // The file starts with the three-byte UTF-8 byte order mark. It is skipped before the text
        // is decoded.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QList<QStringList> got;
        // Lines end in CRLF and cells are separated by ";". SkipEmptyParts drops the empty piece
        // after the final line break.
        for (const QString& line :
             QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts))
            got << line.split(';'); // the sample's names and sites hold no ';' or quote
        QCOMPARE(got, want);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The chosen type decides the format and the extension.
    void savedHtmlIsTheGridAsShown_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // In the first two rows the HTML filter gives the written file the .html extension. An
        // .HTM extension, in any letter case, is kept.
        QTest::newRow("no extension") << "out"
                                      << "out.html";
        QTest::newRow("the proposed .csv") << "out.csv"
                                           << "out.html";
        QTest::newRow(".htm") << "out.HTM"
                              << "out.HTM";
    }

    void savedHtmlIsTheGridAsShown()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        writeSample();
        TForm1 form;
        prepareShapedReport(form);
        if (QTest::currentTestFailed())
            return;
        const QList<QStringList> want = gridRows(form);
        ScopedDialogs scoped;
        const QString path = m_dir->filePath(chosen);
        QString offered;
        scoped.dialogs.onSaveFileName = [&](const QString&, const QString& filters,
                                            QString* filter) {
            // offered holds the selection on entry, which must be the CSV filter. The stub then
            // chooses the second filter, which is HTML.
            offered = *filter;
            *filter = filters.section(";;", 1, 1);
            return path;
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QCOMPARE(offered, QStringLiteral("Текст CSV для электронных таблиц (*.csv)"));
        // Exactly one file starting with "out" must exist, with the expected name, so nothing was
        // also written under the chosen name.
        QCOMPARE(QDir(m_dir->path()).entryList({"out*"}, QDir::Files), QStringList({written}));
        QFile f(m_dir->filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        QList<QStringList> got;
        bool inFoot = false;
        while (!xml.atEnd()) {
            xml.readNext();
            // Once tfoot begins, every later element is skipped, so the totals are left out of the
            // rows compared with the grid.
            if (xml.isStartElement() && xml.name() == u"tfoot")
                inFoot = true;
            if (!xml.isStartElement() || inFoot)
                continue;
            if (xml.name() == u"tr")
                got << QStringList();
            else if (xml.name() == u"th")
                got.last() << xml.readElementText();
            else if (xml.name() == u"td") {
                // Numbers by their exact value, text as shown.
                const QString value = xml.attributes().value("data-value").toString();
                const QString text = xml.readElementText();
                // A cell with data-value is compared by its exact number, printed with no
                // decimals. A cell without one is compared by its text.
                got.last() << (value.isEmpty() ? text : QString::number(value.toDouble(), 'f', 0));
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(got, want);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // "Записать..." as a workbook: every cell against the grid's rows and
    // columns, the totals summed here.
    void savedXlsxIsTheGridAsShown()
    {
        writeSample();
        TForm1 form;
        prepareShapedReport(form);
        if (QTest::currentTestFailed())
            return;
        ScopedDialogs scoped;
        QStringList offered;
        scoped.dialogs.onSaveFileName = [&](const QString&, const QString& filters,
                                            QString* filter) {
            // The stub chooses the third filter and returns a name without an extension, so the
            // workbook must be written as out.xlsx.
            offered = filters.split(";;");
            *filter = offered.value(2);
            return m_dir->filePath("out");
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QCOMPARE(offered.value(2), QStringLiteral("Книга Excel (*.xlsx)"));
        QVERIFY2(m_reports->texts.isEmpty(), qPrintable(m_reports->texts.join('\n')));
        const XlsxSheet sheet = readXlsx(m_dir->filePath("out.xlsx"));
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));

        // The period and the thresholds above the titles.
        const QString period = formatSettings().formatDate(sampleFirstDay()) + " - " +
                               formatSettings().formatDate(sampleLastDay());
        // Rows and columns are counted from 0 here. Row 0 holds the period's title and row 1 the
        // thresholds.
        QVERIFY(sheet.at(0, 0) && sheet.at(1, 0));
        QCOMPARE(sheet.at(0, 0)->text, "Отчёт по трафику за " + period);
        QVERIFY2(sheet.at(1, 0)->text.startsWith("Пороги: "), qPrintable(sheet.at(1, 0)->text));

        std::vector<TColumn*> columns;
        for (int i = 0; i < form.AdDBGrid2->Columns()->Count(); ++i)
            if (form.AdDBGrid2->Columns()->Items(i)->Visible())
                columns.push_back(form.AdDBGrid2->Columns()->Items(i));
        const int titles = 3;
        // The titles are on row 3, counted from 0, and four rows are frozen, so the titles stay in
        // view while scrolling.
        QCOMPARE(sheet.frozenRows, titles + 1);
        int row = titles;
        // When the expected text is empty, the cell must be missing or hold neither a number nor
        // text. Otherwise it must be a text cell with that text and boldness.
        auto expectText = [&](int column, const QString& text, bool bold) {
            const XlsxCell* cell = sheet.at(row, column);
            const QString at = xlsxCellName(row, column);
            if (text.isEmpty()) {
                QVERIFY2(!cell || (!cell->number && cell->text.isEmpty()), qPrintable(at));
                return;
            }
            QVERIFY2(cell && !cell->number, qPrintable(at));
            QCOMPARE(cell->text, text);
            QCOMPARE(cell->bold, bold);
        };
        auto expectNumber = [&](int column, double value, bool bold) {
            const XlsxCell* cell = sheet.at(row, column);
            const QString at = xlsxCellName(row, column);
            QVERIFY2(cell && cell->number, qPrintable(at));
            QCOMPARE(cell->value, value);
            QCOMPARE(cell->bold, bold);
            // Digit groups; a fraction where there is one.
            QCOMPARE(cell->format, value == std::floor(value) ? QStringLiteral("#,##0")
                                                              : QStringLiteral("#,##0.0"));
        };
        for (int c = 0; c < int(columns.size()); ++c) {
            // Each visible grid column's title becomes a bold text cell, in the grid's column
            // order. A failed check returns at once, so the loop stops at the first bad cell.
            expectText(c, columns[size_t(c)]->Title()->Caption(), true);
            if (QTest::currentTestFailed())
                return;
        }
        // A sum is kept for each column. Only the numeric columns add to theirs, and these sums
        // are the totals checked on the last row.
        std::vector<double> sums(columns.size(), 0.0);
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            ++row;
            for (int c = 0; c < int(columns.size()); ++c) {
                const TField* f = columns[size_t(c)]->Field();
                if (f->DataType() == ftString) {
                    expectText(c, f->AsString(), false);
                } else {
                    expectNumber(c, f->AsFloat(), false);
                    sums[size_t(c)] += f->AsFloat();
                }
                if (QTest::currentTestFailed())
                    return;
            }
        }
        QVERIFY(row > titles + 20);
        // The auto filter spans from the titles to the last data row. With titles on row 3 counted
        // from 0, it starts at "A4".
        QCOMPARE(sheet.autoFilter, "A" + QString::number(titles + 1) + ":" +
                                       xlsxCellName(row, int(columns.size()) - 1));
        // The totals row follows the data directly. It holds "Итого" in the first column, empty
        // text in the other text columns, and bold sums in the numeric ones.
        ++row;
        for (int c = 0; c < int(columns.size()); ++c) {
            if (columns[size_t(c)]->Field()->DataType() == ftString)
                expectText(c, c == 0 ? QStringLiteral("Итого") : QString(), true);
            else
                expectNumber(c, sums[size_t(c)], true);
            if (QTest::currentTestFailed())
                return;
        }
        // rowCount equals the totals row plus one, so nothing is written below the totals.
        QCOMPARE(sheet.rowCount(), row + 1);
    }

    void unwritableFileIsSaidAndNothingIsLeft()
    {
        writeSample();
        TForm1 form;
        prepareShapedReport(form);
        if (QTest::currentTestFailed())
            return;
        ScopedDialogs scoped;
        // The "missing" folder does not exist, so the write must fail. The message must name the
        // native path, and no file may be left at that path.
        const QString path = m_dir->filePath("missing/out.csv");
        scoped.dialogs.onSaveFileName = [&](const QString&, const QString&, QString*) {
            return path;
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts.first().startsWith("Не удалось записать файл " +
                                                     QDir::toNativeSeparators(path)),
                 qPrintable(m_reports->texts.first()));
        QVERIFY(!QFileInfo::exists(path));
        // A cancelled dialog writes nothing and says nothing.
        m_reports->texts.clear();
        // An empty name stands for a cancelled dialog.
        scoped.dialogs.onSaveFileName = [](const QString&, const QString&, QString*) {
            return QString();
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void nothingToSaveOrPrintBeforeTheFirstReport()
    {
        writeProcessedLog({QDate(2024, 6, 3)});
        TForm1 form;
        showActive(form);
        ScopedDialogs scoped;
        // Save and print are both clicked before any report exists. No dialog may open, and the
        // two messages must come in the same order as the clicks.
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QCOMPARE(scoped.dialogs.calls, 0);
        QCOMPARE(m_reports->texts, QStringList({"Отчёт не сформирован: нечего записывать",
                                                "Отчёт не сформирован: нечего печатать"}));
    }

    // The preview's printer writes PDF: the pages grow with the rows, and
    // the thresholds leave fewer.
    void printWritesTheReportAcrossPages()
    {
        writeSample();
        TForm1 form;
        prepareShapedReport(form);
        if (QTest::currentTestFailed())
            return;
        ScopedDialogs scoped;
        QString pdf;
        // The stub points the printer at whatever pdf holds when print is clicked, because the
        // lambda captures pdf by reference. Each print below therefore writes its own file.
        scoped.dialogs.onPrintPreview = [&](QPrinter& printer,
                                            const std::function<void(QPrinter*)>& paint) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            paint(&printer);
        };
        // The three charts follow the table, a page each.
        pdf = m_dir->filePath("all.pdf");
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        const int all = pdfPages(pdf);
        const int rows = form.Query2->RecordCount();
        // At least two table pages plus the three chart pages.
        QVERIFY2(all >= 2 + 3, qPrintable(QString("%1 pages for %2 rows").arg(all).arg(rows)));
        // The threshold at half the largest row leaves a few.
        double largest = 0;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            largest = std::max(largest, form.Query2->FieldByName("BYTESALL")->AsFloat());
        // The threshold is in kilobytes: half the largest row's bytes, divided by 1024. The
        // largest row then always stays, and the check below expects fewer than a quarter of the
        // rows to stay.
        form.SpinEdit1->SetValue(int(largest / 1024 / 2));
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form.Query2->RecordCount() > 0 && form.Query2->RecordCount() < rows / 4);
        pdf = m_dir->filePath("few.pdf");
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QCOMPARE(pdfPages(pdf), 1 + 3);
        // Without rows there is nothing to draw: the table alone.
        form.SpinEdit1->SetValue(int(largest / 1024) + 1);
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8)); // off
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8)); // on
        QCOMPARE(form.Query2->RecordCount(), 0);
        pdf = m_dir->filePath("none.pdf");
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        // With no rows, the table page alone is printed, without the three chart pages.
        QCOMPARE(pdfPages(pdf), 1);
        // Three prints in all, each opening the preview once.
        QCOMPARE(scoped.dialogs.calls, 3);
        QVERIFY(m_reports->texts.isEmpty());
    }
};

// QTEST_MAIN creates a full QApplication, because these tests show windows, grab their pixels and
// click widgets.
QTEST_MAIN(TestReportTab)
#include "tst_reporttab.moc"
