/*
 * Drives the traffic-accounting main window end to end through its own widgets. Each test runs in
 * a fresh temporary folder that is the current directory and holds the proxy log, users.db, ip.db
 * and the settings file. Helpers write those files directly, build a TForm1 and act on it with
 * clicks, keys and dialog stubs. The tests then compare the window's datasets, labels and the
 * files on disk with values computed here in plain loops, above all expectedReport's join over the
 * same files. Errors the window reports collect in m_reports, and most tests end by requiring that
 * list empty or holding exactly the texts they expect. The groups cover the log tab and its pass,
 * the report, its filters, presets, totals, saving and printing, the staff and IP editors, the
 * charts tab, the menus, and the settings written on close and read at the next start.
 */
#include "../controls/KeyInput.h"
#include "../controls/ReportedErrors.h"
#include "DialogReceivers.h"
#include "SampleLog.h"
#include "app/MainWindow.h"
#include "app/WindowSettings.h"
#include "charts/TrafficCharts.h"
#include "controls/DBCtrlGrid.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBNavigator.h"
#include "controls/DateTimePicker.h"
#include "controls/ErrorReport.h"
#include "controls/SpinEdit.h"
#include "data/DatabaseError.h"
#include "data/FileAccess.h"
#include "data/FileReplacement.h"
#include "data/Table.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/StaffTables.h"
#include "data/sql/Query.h"
#include "filterdialog/FilterDialog.h"
#include "grid/AdDBGrid.h"
#include "grid/GridCommandReceivers.h"
#include "grid/LocatorEdit.h"
#include "gridsetup/GridSetupForm.h"
#include "report/ReportFormat.h"
#include "settings/SettingsFile.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>
#include <atomic>
#include <map>
#include <random>
#include <thread>

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    // Keeps a reference to the caller's counter, so the counter must outlive this filter;
    // installing it routes every event of the widget through eventFilter.
    PaintCounter(QWidget* widget, int& count) : m_count(count) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Counts paint events only. Returning false lets every event, paints included, still reach
        // the widget, so counting never changes what is drawn.
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    // A reference, so the test reads the same int it passed in and can reset it to zero once the
    // initial paints are done.
    int& m_count;
};

// The main window over a small log, staff list and IP map in a folder of
// its own, with its settings in a folder of their own.
class TestForm1 : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() and made current there. It is the parent of the log folder, the staff
    // files and config/, and resetting it in cleanup() removes them all, since QTemporaryDir
    // deletes its folder on destruction.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Collects the error texts the window reports. Tests clear it between steps and compare it
    // with exactly the texts they expect.
    std::unique_ptr<ReportedErrors> m_reports;

    // Only logFolderIsFoundHoweverItIsWritten sets other names (quotes and apostrophes); init()
    // restores "log" so a changed name cannot leak into the next test.
    QString m_logName = QStringLiteral("log"); // the log folder's name in the test folder
    // Always ends in "/", the form in which LogDirectory() is compared; a test folder T gives
    // T/log/.
    QString logDir() const { return m_dir->filePath(m_logName) + "/"; }
    QString iniPath() const
    {
        // The settings file the window reads and writes, below config/ in the test folder, which
        // is where init() points XDG_CONFIG_HOME.
        return m_dir->filePath("config/") + SettingsFile::programBaseName() + ".ini";
    }

    // A record of the proxy's log; an empty SITE is unprocessed.
    struct LogRow
    {
        QString desc;
        // 5 unless set. The log query shows types 4, 5 and 14, so 9 is used where a record must be
        // left out.
        int type = 5;
        QString ip;
        // Seconds since 1970-01-01. 20000 * 86400 is midnight of day 20000, which the window shows
        // as 04:00 of that day in this environment.
        double start = 0;
        // Written as null when empty, so such a record starts unprocessed.
        QString site;
        double duration = 10;
        // With these defaults one record adds 1000 + 100 = 1100 bytes to BYTESALL and 10 seconds
        // to TimeAll.
        double bytesIn = 1000;
        double bytesOut = 100;
    };

    // Creates the folder and a new history.dbf with IDs counting from 1. The two nulls before SITE
    // are DATE and TIME, left for the window's pass to fill; the proxy record in
    // proxyAppendsWhileTheWindowWorks fills the same places with a date and a time.
    void writeLog(const std::vector<LogRow>& rows)
    {
        QDir().mkpath(logDir());
        auto t = DbfFile::create(logDir() + "history.dbf", historyLayout());
        int id = 0;
        for (const LogRow& r : rows)
            t->appendRecord({double(++id), "PC", "user", "USER", r.ip, "WWW", r.type, r.desc,
                             r.start, r.duration, r.bytesIn, r.bytesOut, QVariant(), QVariant(),
                             r.site.isEmpty() ? QVariant() : QVariant(r.site)});
    }

    void writeSetting(const QString& name, const QString& value)
    {
        // Goes into the TForm1 group of the store the window reads. Tests write before building
        // the window, so the value is in force when the window starts.
        SettingsFile(true, SettingsFile::defaultName(true)).writeString("TForm1", name, value);
    }

    // Types text where the keyboard focus is, as a user would: the first
    // character may open an editor that takes the rest.
    static void typeAtFocus(const QString& text)
    {
        // One character per call, each sent to whatever has focus at that moment: the first
        // character on a grid opens its in-place editor, which then has focus and takes the rest.
        for (const QChar c : text)
            typeText(QApplication::focusWidget(), QString(c));
    }

    // Later key and mouse input needs an active window. A failed wait marks the test failed
    // through QVERIFY.
    static void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

    // The records of a table file as "field|field|..." lines.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // An unopenable file gives an empty array, so before/after byte comparisons stay
        // meaningful without an exception.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opened with true, the way these tests open files they only read. Deleted records are
    // skipped, so a deleted row leaves the list even though its bytes stay in the file.
    static QStringList fileRows(const QString& path)
    {
        auto t = openTableFile(path, true);
        QStringList out;
        for (int r = 0; r < t->recordCount(); ++r) {
            if (t->isDeleted(r))
                continue;
            QStringList values;
            // All fields in file order, each as text; e.g. a member with code 5 is written "5|"
            // followed by the name.
            for (size_t f = 0; f < t->fields().size(); ++f)
                values << t->value(r, int(f)).toString();
            out << values.join('|');
        }
        return out;
    }

    // users.db with the given members (code, name) and ip.db with the given
    // entries (IP, owner's code), in this order.
    void writeStaff(const std::vector<std::pair<int, QString>>& members,
                    const std::vector<std::pair<QString, int>>& entries = {})
    {
        // Both staff files are prepared in the test folder before they are opened for appending.
        ensureStaffTables(m_dir->path());
        // A relative name resolves in the test folder, which init() made current.
        auto users = openTableFile("users.db", false);
        for (const auto& [code, name] : members)
            users->appendRecord({code, name});
        auto ip = openTableFile("ip.db", false);
        for (const auto& [address, owner] : entries)
            ip->appendRecord({QVariant(), address, owner});
    }

    // The main window on its staff tab, active, over an empty log.
    std::unique_ptr<TForm1> openStaffTab()
    {
        // An existing, empty log, so opening the window reports nothing about the log and any
        // later report comes from the staff edits.
        writeLog({});
        writeSetting("LogDirectory", logDir());
        auto form = std::make_unique<TForm1>();
        // The staff tab is chosen before showing, so the staff grids are laid out when the window
        // first paints.
        form->PageControl1->setCurrentWidget(form->TabSheet3);
        showActive(*form);
        return form;
    }

    // The staff grid's in-place editor sits on the row of the current record.
    static bool editorOnCurrentRow(TForm1& form)
    {
        const TDBGrid* grid = form.DBGrid1;
        const auto* editor = grid->findChild<QLineEdit*>("InplaceEditor");
        // The grid row of the current record: its position minus the first visible position, plus
        // the title offset. Position 3 with TopRow 1 and one title row gives grid row 3.
        const int row = form.Table2->CurrentPosition() - grid->TopRow() + grid->TitleOffset();
        // Fails if the editor is absent, hidden, or on another cell, which is where typed text
        // would go to the wrong record.
        return editor && editor->isVisible() &&
               editor->geometry() == grid->CellRect(grid->Col(), row);
    }

    // The report of a period computed from the files in a plain loop: the
    // log joined with the IP map and the staff list, records of the period
    // grouped by server and person, as sorted "SITE|NAME|in|out|all|time|times".
    QStringList expectedReport(const QDate& d1, const QDate& d2)
    {
        struct Sums
        {
            double in = 0, out = 0, time = 0;
            int times = 0;
        };
        // Keyed by (SITE, NAME), so one person's traffic to one server sums into one entry and
        // std::map keeps the groups ordered.
        std::map<std::pair<QString, QString>, Sums> expected;
        auto log = DbfFile::open(logDir() + "history.dbf", true);
        auto ip = openTableFile(m_dir->filePath("ip.db"), true);
        auto users = openTableFile(m_dir->filePath("users.db"), true);
        auto f = [&](const char* name) { return log->fieldIndex(name); };
        for (int r = 0; r < log->recordCount(); ++r) {
            // Records without a valid DATE drop out. The pass leaves DATE empty on type-9 records,
            // so those records fall away here just as in the report, which selects by DATE.
            const QDate date = log->value(r, f("DATE")).toDate();
            if (!date.isValid() || date < d1 || date > d2)
                continue;
            // An address with two entries counts the record once for each owner, and an address
            // without an entry drops it, as an inner join would.
            for (int m = 0; m < ip->recordCount(); ++m) {
                if (ip->value(m, 1).toString() != log->value(r, f("IP_NUMBER")).toString())
                    continue;
                for (int u = 0; u < users->recordCount(); ++u) {
                    // Field 0 of users is the code and field 2 of ip the owner's code; an owner
                    // code with no staff member drops the record.
                    if (users->value(u, 0).toInt() != ip->value(m, 2).toInt())
                        continue;
                    Sums& s = expected[{log->value(r, f("SITE")).toString(),
                                        users->value(u, 1).toString()}];
                    s.in += log->value(r, f("BYTESIN")).toDouble();
                    s.out += log->value(r, f("BYTESOUT")).toDouble();
                    s.time += log->value(r, f("DURATION")).toDouble();
                    ++s.times;
                }
            }
        }
        // Numbers go through QString::number, as reportRows renders the query's values, so both
        // lists compare as strings; e.g. in 3000 and out 21 give "3000|21|3021".
        QStringList want;
        for (const auto& [key, s] : expected)
            want << QStringList{key.first,
                                key.second,
                                QString::number(s.in),
                                QString::number(s.out),
                                QString::number(s.in + s.out),
                                QString::number(s.time),
                                QString::number(s.times)}
                        .join('|');
        // Sorted as text, so the comparison ignores the report's row order, which
        // reportMatchesAPlainLoopOverTheFiles checks separately.
        want.sort();
        return want;
    }

    // The rows of the open report in the same form, sorted.
    static QStringList reportRows(TForm1& form)
    {
        QStringList got;
        // A closed query yields an empty list, and a test expecting rows then fails on the
        // comparison.
        if (!form.Query2->Active())
            return got;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            // Mixed-case names such as BytesIN are used here while other tests use BYTESALL;
            // FieldByName accepts both spellings.
            auto v = [&](const char* name) { return form.Query2->FieldByName(name)->AsFloat(); };
            got << QStringList{form.Query2->FieldByName("SITE")->AsString(),
                               form.Query2->FieldByName("NAME")->AsString(),
                               QString::number(v("BytesIN")),
                               QString::number(v("BytesOut")),
                               QString::number(v("BytesAll")),
                               QString::number(v("TimeAll")),
                               QString::number(v("Times"))}
                       .join('|');
        }
        got.sort();
        return got;
    }

    // Two people on three addresses, two sites, records at noon on the
    // given days, processed by the window (dates and servers written).
    void writeProcessedLog(const std::vector<QDate>& days)
    {
        std::vector<LogRow> rows;
        int n = 0;
        for (const QDate& day : days) {
            // Noon UTC in seconds since 1970. For example 1970-01-02 gives (1 + 0.5) * 86400 =
            // 129600. Noon is far enough from midnight that the environment's offset keeps each
            // record on its own day.
            const double noon = (QDate(1970, 1, 1).daysTo(day) + 0.5) * 86400;
            for (int k = 0; k < 3; ++k) {
                LogRow r;
                r.desc = QStringLiteral("http://%1.ru/p%2").arg(k % 2 ? "a" : "b").arg(++n);
                r.ip = QStringLiteral("10.0.0.%1").arg(1 + k);
                r.start = noon + k * 60;
                // n counts records across all days, so no two records share their numbers. The
                // first day's three get durations 11, 12 and 13, incoming bytes 1000, 2000 and
                // 3000, and outgoing bytes 7, 14 and 21.
                r.duration = 10 + n;
                r.bytesIn = 1000 * n;
                r.bytesOut = 7 * n;
                rows.push_back(r);
            }
        }
        writeLog(rows);
        writeSetting("LogDirectory", logDir());
        // .1 and .3 belong to code 1 and .2 to code 2. Each day therefore gives two report rows:
        // b.ru for code 1 with two records, and a.ru for code 2 with one.
        writeStaff({{1, QStringLiteral("Иванов Иван")}, {2, QStringLiteral("Петров Пётр")}},
                   {{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.3", 1}});
        TForm1 form;
        // A throwaway window runs the pass, which writes DATE, TIME and SITE into the file; tests
        // then build their own window over the processed log.
        form.Button3Click();
        QVERIFY(m_reports->texts.isEmpty());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Points the settings at config/ below the test folder, where iniPath() looks, so no test
        // reads or writes settings outside it.
        qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8());
        // Relative names in the tests, and the staff files the window uses, resolve here.
        QDir::setCurrent(m_dir->path());
        // A test environment (Russian format settings, a fixed clock) that
        // keeps the error texts.
        m_reports = std::make_unique<ReportedErrors>();
        m_logName = QStringLiteral("log");
    }
    void cleanup()
    {
        m_reports.reset();
        // The current directory leaves the test folder before that folder is removed.
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    void firstRunOpensWithDesignValuesAndWritesSettingsOnClose()
    {
        // One unprocessed record, so the log query opens with content.
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        writeSetting("LogDirectory", logDir());
        {
            // The braces end the window before the settings are read below, so what is checked is
            // what closing and destruction left on disk.
            TForm1 form;
            QCOMPARE(form.windowTitle(), QStringLiteral("Учёт Internet-трафика"));
            // Index 1, the report tab, is where the window starts when no setting says otherwise.
            QCOMPARE(form.PageControl1->currentIndex(), 1);
            QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("Log-файл Proxy-сервера"));
            QVERIFY(form.Table2->Active() && form.Table3->Active() && form.Query1->Active());
            QVERIFY(!form.Query2->Active() && !form.Query3->Active());
            QVERIFY(QFile::exists("users.db") && QFile::exists("ip.db")); // created empty
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // 815 by 589 is the design size when no settings exist.
            QCOMPARE(form.geometry().size(), QSize(815, 589));
            QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
            form.close();
            // Closing shuts the log query and the staff table, besides writing the settings
            // checked below.
            QVERIFY(!form.Query1->Active() && !form.Table2->Active());
        }
        QVERIFY(m_reports->texts.isEmpty());
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup("TForm1");
        // Dates are stored as whole days since 1899-12-30. 1999-06-29 is 2 days to 1900-01-01,
        // plus 36159 for 99 years with 24 leap days, plus 179 days of 1999 before 29 June: 36340.
        QCOMPARE(ini.value("DateTimePicker1_Date").toString(), QStringLiteral("36340"));
        // The time's number: its fraction is the time of day, 23:59:59.
        const double end = ini.value("DateTimePicker4_Time").toString().toDouble();
        // 23:59:59 is 86399 of a day's 86400 seconds, so the fraction must be 0.9999884 to within
        // 1e-9.
        QVERIFY(qAbs((end - std::floor(end)) - (86399.0 / 86400.0)) < 1e-9);
        // Booleans are stored as "False" or "True" text and spin values as integers. 1000 and 300
        // are the design thresholds, which thresholdFilter sees as BytesAll>1024000 and
        // TimeAll>300.
        QCOMPARE(ini.value("CheckBox2_Checked").toString(), QStringLiteral("False"));
        QCOMPARE(ini.value("SpinEdit1_Value").toString(), QStringLiteral("1000"));
        QCOMPARE(ini.value("SpinEdit4_Value").toString(), QStringLiteral("300"));
        // The normal-state position is written even for a window that was never moved.
        QVERIFY(ini.contains("NormPos"));
    }

    // The four pickers of the report period show their whole text at the
    // default fonts, one beside the other inside the period box, the start
    // pickers between "с" and "по", the end pickers after "по".
    void reportPeriodPickersShowTheirWholeText()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Listed left to right as they must sit: start date, start time, end date, end time.
        const TDateTimePicker* pickers[] = {form.DateTimePicker1, form.DateTimePicker3,
                                            form.DateTimePicker2, form.DateTimePicker4};
        // The times' default texts, the longest text the time pickers must show whole.
        QCOMPARE(form.DateTimePicker3->text(), QStringLiteral("0:00:00"));
        QCOMPARE(form.DateTimePicker4->text(), QStringLiteral("23:59:59"));
        // The radio group's contents rectangle, so a picker overlapping the frame fails the
        // containment check.
        const QRect box = form.RadioGroup1->contentsRect();
        for (const TDateTimePicker* picker : pickers) {
            const QLineEdit* edit = picker->findChild<QLineEdit*>();
            // The width the text needs in the edit's own font; any clipping fails.
            const int needed = edit->fontMetrics().horizontalAdvance(picker->text());
            QVERIFY2(edit->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("%1: \"%2\" needs %3 pixels, has %4")
                                    .arg(picker->objectName(), picker->text())
                                    .arg(needed)
                                    .arg(edit->contentsRect().width())));
            QVERIFY2(box.contains(picker->geometry()), qPrintable(picker->objectName()));
        }
        // Each right edge lies strictly left of the next picker's left edge, so no two pickers
        // overlap.
        for (int i = 1; i < 4; ++i)
            QVERIFY(pickers[i - 1]->geometry().right() < pickers[i]->geometry().left());
        // The words of the third item's caption stay uncovered.
        const QRadioButton* item = form.RadioItems[2];
        const QString caption = item->text();
        // The caption text starts after the radio indicator and its label spacing, per the current
        // style.
        const int textLeft = item->x() +
                             item->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                             item->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        // The x just past the letter "с"; the start date picker must begin no earlier.
        const int afterS = textLeft + item->fontMetrics().horizontalAdvance(
                                          caption.left(caption.indexOf("с") + 1));
        // The x where "по" begins; the start time picker must end before it, and the end date
        // picker begins only after the whole caption.
        const int beforePo =
            textLeft + item->fontMetrics().horizontalAdvance(caption.left(caption.indexOf("по")));
        const int afterPo = textLeft + item->fontMetrics().horizontalAdvance(caption);
        QVERIFY(form.DateTimePicker1->x() >= afterS);
        QVERIFY(form.DateTimePicker3->geometry().right() < beforePo);
        QVERIFY(form.DateTimePicker2->x() >= afterPo);
    }

    // The log tab shows records of types 4, 5 and 14 with their local date,
    // time of day and server address.
    void logShowsDerivedDateTimeAndServer()
    {
        // A start of 0 shows as 04:00:00, and day - 14400 shows as midnight of 2 January. The
        // shown time is therefore 14400 seconds (4 hours) ahead of the stored one in this
        // environment.
        const double day = 86400;
        const QString longHost = QStringLiteral("http://") + QString(40, QLatin1Char('h')) + "/x";
        const struct
        {
            LogRow row;
            QString date, time, site;
        } cases[] = {
            {{"a b c d e", 4, "10.0.0.1", 0, ""}, "01.01.1970", "04:00:00", "Map://d"},
            {{"a b c", 4, "10.0.0.1", day - 14400, ""}, "02.01.1970", "00:00:00", "Map://"},
            {{"  one two  three four", 14, "10.0.0.1", day - 14401, ""},
             "01.01.1970",
             "23:59:59",
             "Socks://three"},
            {{"x://y/z", 5, "10.0.0.1", 20000 * day - 14400, ""},
             QDate(1970, 1, 1).addDays(20000).toString("dd.MM.yyyy"),
             "00:00:00",
             "x://y"},
            {{"http://y", 5, "10.0.0.1", 0, ""}, "01.01.1970", "04:00:00", ""},
            {{longHost, 5, "10.0.0.1", 0, ""}, "01.01.1970", "04:00:00", longHost.left(40)},
            {{"skipped", 9, "10.0.0.1", 0, ""}, "", "", ""},
        };
        // Only the records go to the file; the expected texts stay in cases for the walk below.
        std::vector<LogRow> rows;
        for (const auto& c : cases)
            rows.push_back(c.row);
        writeLog(rows);
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The type-9 record is in the file but not in the log query.
        QCOMPARE(form.Query1->RecordCount(), int(std::size(cases)) - 1); // no type 9
        form.Query1->First();
        // The query keeps file order, so cases and rows advance together, with the type-9 case
        // skipped on this side only.
        for (const auto& c : cases) {
            if (c.row.type == 9)
                continue;
            QCOMPARE(form.Query1->FieldByName("CalcDate")->Value().toDate().toString("dd.MM.yyyy"),
                     c.date);
            QCOMPARE(form.Query1->FieldByName("CalcTime")->Value().toTime().toString("HH:mm:ss"),
                     c.time);
            QCOMPARE(form.Query1->FieldByName("CalcSite")->AsString(), c.site);
            form.Query1->Next();
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    void unreachableLogReportsOneErrorAndOpensTheStaffTables()
    {
        // A folder that does not exist. The log cannot open, while the staff tables in the test
        // folder still do.
        writeSetting("LogDirectory", m_dir->filePath("nowhere") + "/");
        TForm1 form;
        // Exactly one report, raised while the window was being built.
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY(form.Table2->Active() && form.Table3->Active());
        QVERIFY(!form.Query1->Active());
        m_reports->texts.clear();
        // Refreshing with the log query closed fails with the data layer's closed-dataset message,
        // reported once.
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(m_reports->texts,
                 QStringList{QStringLiteral(
                     "Не могу выполнить эту операцию для закрытого набора данных (dataset)")});
    }

    // Each check box adds its clause from the design threshold: 1000 Kbytes becomes
    // BytesAll>1024000 bytes, and 300 seconds stays TimeAll>300. Both clauses together are joined
    // by "and".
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
        form.CheckBox2->setChecked(traffic);
        form.CheckBox3->setChecked(time);
        // The filter is built when a check box changes, before any report exists.
        QCOMPARE(form.Query2->Filter(), filter);
        // A threshold change alone does not rebuild the filter.
        form.SpinEdit1->SetValue(5);
        QCOMPARE(form.Query2->Filter(), filter);
    }

    void restoredCheckBoxesBuildTheFilterFromDesignThresholds()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        // Booleans are accepted in any letter case.
        writeSetting("CheckBox2_Checked", "TRUE");
        writeSetting("CheckBox3_Checked", "true");
        writeSetting("SpinEdit1_Value", "500");
        writeSetting("SpinEdit4_Value", "60");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.CheckBox2->isChecked() && form.CheckBox3->isChecked());
        QCOMPARE(form.SpinEdit1->Value(), 500);
        // The spin shows the stored 500, yet the filter holds 1024000 and 300. It was built while
        // the check boxes were restored, before the thresholds came back.
        QCOMPARE(form.Query2->Filter(), QStringLiteral("BytesAll>1024000 and TimeAll>300"));
    }

    void postProcessingFillsUnprocessedRecords()
    {
        const double day = 86400;
        // Record 0 is type 4, record 1 already has SITE "done", record 2 has a SITE of three
        // spaces and starts one second before local midnight, record 3 is type 14, and record 4 is
        // type 9. The view shows four of the five.
        writeLog({{"a b c d e", 4, "10.0.0.1", 20000 * day, ""},
                  {"x://y/z", 5, "10.0.0.1", 20000 * day + 3600, "done"},
                  {"abc", 5, "10.0.0.2", 20001 * day - 14400 - 1, "   "},
                  {"  one two  three four", 14, "10.0.0.2", 20001 * day, ""},
                  {"ignored", 9, "10.0.0.2", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        QVERIFY(form.Query1->Active());
        QCOMPARE(form.Query1->RecordCount(), 4);
        // The cursor is left on the third record, where the pass must put it back.
        form.Query1->MoveBy(2);
        // The progress label stays hidden until a pass runs.
        QVERIFY(form.Label4->isHidden());
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(!form.Label4->isHidden());
        QCOMPARE(form.Query1->RecNo(), 3); // back on the record it started from

        auto file = DbfFile::open(logDir() + "history.dbf", true);
        const int site = file->fieldIndex("SITE"), date = file->fieldIndex("DATE"),
                  time = file->fieldIndex("TIME");
        QCOMPARE(file->value(0, site).toString(), QStringLiteral("Map://d"));
        QCOMPARE(file->value(0, date).toDate(), QDate(1970, 1, 1).addDays(20000));
        QCOMPARE(file->value(0, time).toString(), QStringLiteral("4:00:00"));
        QCOMPARE(file->value(1, site).toString(), QStringLiteral("done")); // untouched
        // Record 1 already had a SITE, so the pass writes neither its DATE nor anything else.
        QVERIFY(file->value(1, date).isNull());
        // An address that cannot be derived: date and time written, SITE stays empty.
        QCOMPARE(file->value(2, site).toString(), QString());
        QCOMPARE(file->value(2, date).toDate(), QDate(1970, 1, 1).addDays(20000));
        // 20001 * day - 14400 - 1 is 23:59:59 local time on day 20000, one second before the
        // 4-hour offset would carry it into the next day.
        QCOMPARE(file->value(2, time).toString(), QStringLiteral("23:59:59"));
        // Type 14's third word, with the leading and doubled spaces skipped.
        QCOMPARE(file->value(3, site).toString(), QStringLiteral("Socks://three"));
        // The label below names day 20001, record 3's day and the latest written, and counts the
        // three records written: 0, 2 and 3.
        QVERIFY(file->value(4, date).isNull()); // type 9 is not in the log query
        // The last date written and how many records were.
        QCOMPARE(form.Label4->text(),
                 QDate(1970, 1, 1).addDays(20001).toString("dd.MM.yyyy") + " (записано: 3)");
    }

    // A record whose address cannot be derived is done once its DATE and
    // TIME hold the derived values: a second pass writes nothing and says
    // so, and the unprocessed-only view no longer shows it.
    void recordsWithoutAnAddressAreDoneAfterOnePass()
    {
        const double day = 86400;
        // A host:port without a scheme and a URL without a path give no address; the third record
        // is already processed.
        writeLog({{"www.example.com:443", 5, "10.0.0.1", 20000 * day, ""},
                  {"http://host-without-path", 5, "10.0.0.1", 20000 * day + 60, ""},
                  {"http://a.ru/1", 5, "10.0.0.2", 20000 * day + 120, "http://a.ru"}});
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.CheckBox1->setChecked(true);
        // The unprocessed-only view holds the two records with an empty SITE.
        QCOMPARE(form.Query1->RecordCount(), 2);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        // Both records count as written even though no SITE came out of them.
        QCOMPARE(form.Label4->text(),
                 QDate(1970, 1, 1).addDays(20000).toString("dd.MM.yyyy") + " (записано: 2)");
        // After the pass the view is empty although both SITE fields stay empty, as the file check
        // below confirms.
        QCOMPARE(form.Query1->RecordCount(), 0);
        {
            auto file = DbfFile::open(path, true);
            for (int r = 0; r < 2; ++r) {
                QCOMPARE(file->value(r, file->fieldIndex("SITE")).toString(), QString());
                QCOMPARE(file->value(r, file->fieldIndex("DATE")).toDate(),
                         QDate(1970, 1, 1).addDays(20000));
            }
        }

        // Over the whole log: nothing left to write, and the file is not touched.
        form.CheckBox1->setChecked(false);
        QCOMPARE(form.Query1->RecordCount(), 3);
        // The file's bytes before a second pass, to prove that pass writes nothing.
        const QByteArray before = readAll(path);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QCOMPARE(readAll(path), before);
        QCOMPARE(form.Label4->text(), QStringLiteral("нет необработанных записей"));
        // The longer text pushes the check box aside instead of running under it.
        QVERIFY(!form.Label4->isHidden());
        QVERIFY(form.Label4->geometry().right() < form.CheckBox1->geometry().left());
        // The label is exactly as wide as its text, so the longer message is not clipped.
        QCOMPARE(form.Label4->width(), form.Label4->sizeHint().width());

        // The unprocessed-only view stays empty after a refresh too.
        form.CheckBox1->setChecked(true);
        // A refresh rereads the file, and the two records stay out of the view.
        form.Button2Click();
        QCOMPARE(form.Query1->RecordCount(), 0);
    }

    // An empty view: nothing is written, and the label says so.
    // A staff table deleted while the window is open is not made again from
    // memory without a word: the next edit asks, and "Нет" writes nothing.
    void deletedStaffTableIsNotMadeAgainUnasked()
    {
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        writeStaff({{1, QStringLiteral("Иванов Иван")}}, {{"10.0.0.1", 1}});
        MessageReceivers messages;
        QStringList questions;
        bool answer = false;
        // Records each question and answers with the current value of answer, so the test can
        // decline first and accept later.
        messages.onConfirm = [&](const QString& question) {
            questions << question;
            return answer;
        };
        // Errors land in the same list as the environment's reports, so a declined question can be
        // told apart from a failure.
        messages.onError = [this](QWidget*, const QString& text) { m_reports->texts << text; };
        TestEnvironment environment;
        // The hooks are installed before the window is built, so the window uses them from its
        // start.
        environment.setPart<UserMessages>(&messages);
        TForm1 form;
        QVERIFY(form.Table2->Active() && form.Table3->Active());
        const QString users = m_dir->filePath("users.db");
        const QString ip = m_dir->filePath("ip.db");
        // Both staff files vanish under the open tables, which still show their records.
        QVERIFY(QFile::remove(users));
        QVERIFY(QFile::remove(ip));

        // Declined: nothing is created, the new name stays in the editor.
        form.Table2->Append();
        form.Table2->FieldByName("Name")->SetAsString(QStringLiteral("Петров Пётр"));
        // guarded reports that the post did not complete, because the question was declined.
        QVERIFY(!guarded(&form, [&] { form.Table2->Post(); }));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QDir::toNativeSeparators(users)) &&
                     questions[0].contains("не найден"),
                 qPrintable(questions[0]));
        QVERIFY(m_reports->texts.isEmpty()); // declining is no error
        QVERIFY(!QFileInfo::exists(users));
        // The insert stays open with the typed name, so accepting later can post the same record.
        QCOMPARE(form.Table2->State(), dsInsert);
        QCOMPARE(form.Table2->FieldByName("Name")->AsString(), QStringLiteral("Петров Пётр"));

        // Deleting an address asks too.
        form.Table3->First();
        // Deleting on the IP map asks about ip.db. Declining keeps the one shown entry and creates
        // no file.
        QVERIFY(!guarded(&form, [&] { form.Table3->Delete(); }));
        QCOMPARE(questions.size(), 2);
        QVERIFY(questions[1].contains(QDir::toNativeSeparators(ip)));
        QVERIFY(!QFileInfo::exists(ip));
        QCOMPARE(form.Table3->RecordCount(), 1);

        // Accepted: the file is made again with the records shown and the edit.
        answer = true;
        // The file is rebuilt from the records shown plus the new one, which gets code 2 after the
        // existing 1.
        QVERIFY(guarded(&form, [&] { form.Table2->Post(); }));
        QCOMPARE(questions.size(), 3);
        QCOMPARE(fileRows(users), QStringList({"1|Иванов Иван", "2|Петров Пётр"}));
        // The file is there again: no further question.
        form.Table2->Edit();
        form.Table2->FieldByName("Name")->SetAsString(QStringLiteral("Петров Пётр Петрович"));
        QVERIFY(guarded(&form, [&] { form.Table2->Post(); }));
        // Still three questions: only a missing file triggers one.
        QCOMPARE(questions.size(), 3);
        QCOMPARE(fileRows(users).last(), QStringLiteral("2|Петров Пётр Петрович"));
    }

    void passOverAnEmptyViewSaysThereIsNothingToDo()
    {
        // The only record already has a SITE, so the unprocessed-only view is empty.
        writeLog({{"http://a.ru/1", 5, "10.0.0.2", 0, "http://a.ru"}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.CheckBox1->setChecked(true);
        QCOMPARE(form.Query1->RecordCount(), 0);
        // The label shows even when the pass finds nothing to write.
        form.Button3Click();
        QVERIFY(!form.Label4->isHidden());
        QCOMPARE(form.Label4->text(), QStringLiteral("нет необработанных записей"));
    }

    // "Обновить" reads the raw table anew as well: a log replaced by a
    // shorter copy shows in both grids.
    void refreshReadsTheRawTableAnew()
    {
        // Two type-1 records appear only in the raw table; the two type-5 records appear in both
        // views.
        writeLog({{"a", 1, "10.0.0.1", 0, ""},
                  {"http://b.ru/1", 5, "10.0.0.1", 0, ""},
                  {"c", 1, "10.0.0.1", 0, ""},
                  {"http://d.ru/1", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        // CheckBox4 opens Query3 over every record of the file, whatever its type.
        form.CheckBox4->setChecked(true);
        QCOMPARE(form.Query3->RecordCount(), 4);
        QCOMPARE(form.Query1->RecordCount(), 2);

        // The shorter copy is written beside the log and renamed over it.
        const QString path = logDir() + "history.dbf";
        {
            auto copy = DbfFile::create(logDir() + "copy.dbf", historyLayout());
            copy->appendRecord({1.0, "PC", "user", "USER", "10.0.0.1", "WWW", 5, "http://e.ru/1",
                                0.0, 0.0, 0.0, 0.0, QVariant(), QVariant(), QVariant()});
        }
        QVERIFY(QFile::remove(path));
        // Remove, then rename: the window finds a different file of one record under the same
        // name.
        QVERIFY(QFile::rename(logDir() + "copy.dbf", path));
        // One "Обновить" click rereads both the log query and the raw query.
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(form.Query1->RecordCount(), 1);
        QCOMPARE(form.Query3->RecordCount(), 1);
        QCOMPARE(form.Query3->FieldByName("DESC")->AsString(), QStringLiteral("http://e.ru/1"));
    }

    void unprocessedOnlyView()
    {
        // The same description twice, once processed ("done") and once not.
        writeLog({{"x://y/z", 5, "10.0.0.1", 0, "done"}, {"x://y/z", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.CheckBox1->setChecked(true);
        // The view is a filter on an empty Site, so it follows changes to the records without a
        // reread.
        QCOMPARE(form.Query1->Filter(), QStringLiteral("Site=''"));
        QCOMPARE(form.Query1->RecordCount(), 1);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        // The processed record no longer passes the filter: it leaves at once.
        QCOMPARE(form.Query1->RecordCount(), 0);
        // A refresh keeps the view at zero, so the pass wrote the file and not only the shown row.
        form.Button2Click();
        QCOMPARE(form.Query1->RecordCount(), 0);
        form.CheckBox1->setChecked(false);
        // Unchecking drops the filter, and both records show again.
        QCOMPARE(form.Query1->RecordCount(), 2);
    }

    void rawTableCheckBoxOpensAndClosesTheRawQuery()
    {
        writeLog({{"a", 1, "10.0.0.1", 0, ""}, {"b", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        // Twice, so reopening after a close also works and again reads both records, type 1
        // included.
        for (int i = 0; i < 2; ++i) {
            form.CheckBox4->setChecked(true);
            QVERIFY(form.Query3->Active());
            QCOMPARE(form.Query3->RecordCount(), 2);
            form.CheckBox4->setChecked(false);
            QVERIFY(!form.Query3->Active());
        }
    }

    void cyrillicLetterOpensTheSearchInTheLogGrid()
    {
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.AdDBGrid1->setFocus();
        QKeyEvent press(QEvent::KeyPress, 0x6e1, Qt::NoModifier, QStringLiteral("А"));
        // Sent straight to the grid, so what opens the search is the key's Cyrillic text.
        QApplication::sendEvent(form.AdDBGrid1, &press);
        QVERIFY(form.AdDBGrid1->SearchShown());
        QVERIFY(form.AdDBGrid2->FIncEdit == nullptr); // the report grid is not concerned
    }

    // A window made without main() has working grid commands: "Настройка"
    // docks the setup toolbar above the grid, "Фильтр" opens the filter
    // dialog on the grid's dataset.
    void gridCommandsOpenTheirDialogs_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<QString>("command");
        QTest::newRow("log grid, setup") << 1 << "Настройка";
        QTest::newRow("report grid, setup") << 2 << "Настройка";
        QTest::newRow("log grid, filter") << 1 << "Фильтр";
    }
    void gridCommandsOpenTheirDialogs()
    {
        QFETCH(int, grid);
        QFETCH(QString, command);
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(grid == 1 ? 0 : 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TAdDBGrid* g = grid == 1 ? form.AdDBGrid1 : form.AdDBGrid2;
        QAction* chosen = nullptr;
        // Finds the command by caption in the grid's own menu. The last match wins, and no match
        // fails at the QVERIFY below.
        for (QAction* a : g->Menu()->actions()) {
            if (a->text() == command)
                chosen = a;
        }
        QVERIFY(chosen);
        // The popup never shows: the stub returns the chosen action as the user's pick.
        ScopedMenuPopup popup([&](QMenu*, const QPoint&) { return chosen; });
        // A click on the top-left cell opens the grid's menu.
        const QPoint corner = g->CellRect(0, 0).center();
        if (command == QStringLiteral("Настройка")) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, corner);
            QVERIFY(g->FSetupForm);
            QVERIFY(g->FSetupBar);
            // The setup form and bar exist at once, but the bar's visibility may wait for the
            // event loop, hence QTRY.
            QTRY_VERIFY(g->FSetupBar->isVisible());
        } else {
            TDataSet* opened = nullptr;
            // The filter dialog runs modally inside the click. A zero timer queued before the
            // click fires in the dialog's own event loop, records its dataset and rejects it, so
            // the click returns.
            QTimer::singleShot(0, &form, [&] {
                if (auto* dialog = qobject_cast<TFormFltr*>(QApplication::activeModalWidget())) {
                    opened = dialog->FDataSet;
                    dialog->reject();
                }
            });
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, corner);
            // opened stays null if no dialog came up, and the comparison then fails.
            QCOMPARE(opened, g->DataSet());
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    void reportCountsMappedStaffOverTheDateRange()
    {
        // On day 20000 the log has a.ru from .1, b.ru from .2, and c.ru from .9, an address with
        // no entry; the second a.ru record falls on day 20001.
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
            // Codes left null are numbered by the table; the entries below refer to them as 1 and
            // 2.
            users->appendRecord({QVariant(), QStringLiteral("Иванов Иван")});
            users->appendRecord({QVariant(), QStringLiteral("Петров Пётр")});
            auto ip = openTableFile("ip.db", false);
            ip->appendRecord({QVariant(), "10.0.0.1", 1});
            ip->appendRecord({QVariant(), "10.0.0.2", 2});
        }
        TForm1 form;
        // The pass must run first, because the report selects by DATE.
        form.Button3Click();
        const QDate d = QDate(1970, 1, 1).addDays(20000);
        form.DateTimePicker1->SetDate(d);
        form.DateTimePicker2->SetDate(d);
        // One day: D1 = D2 = day 20000.
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->Active());
        QCOMPARE(form.Query2->RecordCount(), 2);
        QStringList rows;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            rows << form.Query2->FieldByName("SITE")->AsString() + "|" +
                        form.Query2->FieldByName("NAME")->AsString() + "|" +
                        form.Query2->FieldByName("BYTESALL")->AsString() + "|" +
                        form.Query2->FieldByName("Times")->AsString();
        rows.sort();
        // 1100 is one record's 1000 in plus 100 out. c.ru falls away with its unmapped address.
        QCOMPARE(rows,
                 QStringList({"http://a.ru|Иванов Иван|1100|1", "http://b.ru|Петров Пётр|1100|1"}));

        form.DateTimePicker2->SetDate(d.addDays(-1)); // D2 before D1
        form.BitBtn2Click();
        // An inverted period gives an empty report, not an error.
        QCOMPARE(form.Query2->RecordCount(), 0);
        QVERIFY(m_reports->texts.isEmpty());
    }
    // The report against a plain loop over the same files: the log joined
    // with the IP map and the staff list, records of the period grouped by
    // server and person, ordered by time.
    void reportMatchesAPlainLoopOverTheFiles()
    {
        // A fixed seed, so the 300 records are the same on every run.
        std::mt19937 random(7);
        // An index from 0 to n - 1.
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const QStringList hosts{"a.ru", "b.ru", "c.ru"};
        std::vector<LogRow> rows;
        for (int i = 0; i < 300; ++i) {
            LogRow r;
            const QString host = hosts[pick(3)];
            // About a quarter of the records are type 9, which the pass skips and the report never
            // counts.
            r.type = QList<int>{4, 5, 14, 9}[pick(4)];
            r.desc = r.type == 5   ? "http://" + host + "/p" + QString::number(i)
                     : r.type == 4 ? "Mapped link to " + host + " now"
                                   : "SOCKS to " + host + " granted";
            // Addresses .1 to .6; the map below gives owners to .1 to .4 only.
            r.ip = QStringLiteral("10.0.0.%1").arg(1 + pick(6));
            // Starts fall on days 20000 to 20004, at any second of the day.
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
        // Days 20001 to 20003, so records of the first and last generated days fall outside and
        // the bounds are tested.
        const QDate d1 = QDate(1970, 1, 1).addDays(20001), d2 = d1.addDays(2);
        form.DateTimePicker1->SetDate(d1);
        form.DateTimePicker2->SetDate(d2);
        form.BitBtn2Click();
        QVERIFY(m_reports->texts.isEmpty());

        const QStringList want = expectedReport(d1, d2);
        // More than 10 groups, so an almost empty report cannot pass.
        QVERIFY(want.size() > 10);

        // The report's own order is TimeAll ascending; rows with equal times may come in any
        // order.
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
        // writeSample may have failed its own check; the test then stops rather than run over an
        // unwritten sample.
        if (QTest::currentTestFailed())
            return;
        TForm1 form;
        form.show(); // the stored values are restored when the window first shows
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The sample's settings give the log folder with its trailing separator.
        QCOMPARE(form.LogDirectory(), logDir());
        QCOMPARE(form.DateTimePicker1->Date(), sampleFirstDay());
        QCOMPARE(form.DateTimePicker2->Date(), sampleLastDay());
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_reports->texts, QStringList());
        const QStringList want = expectedReport(sampleFirstDay(), sampleLastDay());
        // More than 20 groups in the sample's whole period.
        QVERIFY(want.size() > 20);
        QCOMPARE(reportRows(form), want);
    }

    // Whatever the regional short date format, the report selects the same
    // records: the dates the window writes into its query are read back by
    // the same rules. Days 12.01 and 01.12 tell day and month apart.
    void reportIsTheSameUnderEveryDateFormat_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* name :
             {"C", "en_US", "de_DE", "ru_RU", "uk_UA", "en_GB", "ko_KR", "hu_HU", "ja_JP", "fi_FI"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void reportIsTheSameUnderEveryDateFormat()
    {
        QFETCH(QString, locale);
        std::vector<QDate> days;
        // 28 December 2025 to 4 January 2026: eight days across a year's end.
        for (QDate d(2025, 12, 28); d <= QDate(2026, 1, 4); d = d.addDays(1))
            days.push_back(d);
        // 12 January and 1 December: if day and month were swapped while parsing, records would
        // move between these two.
        days.push_back(QDate(2026, 1, 12));
        days.push_back(QDate(2026, 12, 1));
        writeProcessedLog(days);

        TestEnvironment env;
        // The locale's format settings apply to the window built next.
        env.setFormatSettings(formatSettingsOf(QLocale(locale)));
        TForm1 form;
        const std::pair<QDate, QDate> periods[] = {
            {QDate(2025, 12, 31), QDate(2025, 12, 31)}, // one day
            {QDate(2025, 12, 30), QDate(2026, 1, 2)},   // across the new year
            {QDate(2026, 1, 12), QDate(2026, 1, 12)},   // not 1 December
            {QDate(2026, 12, 1), QDate(2026, 12, 31)},  // not 12 January
            {QDate(2025, 1, 1), QDate(2026, 12, 31)},   // everything
        };
        for (const auto& [d1, d2] : periods) {
            form.DateTimePicker1->SetDate(d1);
            form.DateTimePicker2->SetDate(d2);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            QCOMPARE(m_reports->texts, QStringList());
            const QStringList want = expectedReport(d1, d2);
            // Each period holds at least one day of records, so an empty report cannot pass.
            QVERIFY(!want.isEmpty());
            QCOMPARE(reportRows(form), want);
        }
    }

    // The log folder may be written with or without its trailing separator,
    // and its name may hold quotes and apostrophes.
    void logFolderIsFoundHoweverItIsWritten_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("setting"); // how the setting ends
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
        // writeProcessedLog writes under logDir(), which follows m_logName.
        m_logName = folder;
        writeProcessedLog({QDate(2026, 3, 1), QDate(2026, 3, 2)});
        // The setting ends with "/", with nothing, or with "\", as the data row says.
        writeSetting("LogDirectory", m_dir->filePath(folder) + setting);
        TForm1 form;
        QCOMPARE(m_reports->texts, QStringList());
        QVERIFY(form.Query1->Active());
        // Two days of three records.
        QCOMPARE(form.Query1->RecordCount(), 6);
        form.DateTimePicker1->SetDate(QDate(2026, 3, 1));
        form.DateTimePicker2->SetDate(QDate(2026, 3, 1));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_reports->texts, QStringList());
        const QStringList want = expectedReport(QDate(2026, 3, 1), QDate(2026, 3, 1));
        // Two groups for the day, as writeProcessedLog arranges.
        QCOMPARE(want.size(), 2);
        QCOMPARE(reportRows(form), want);
    }

    // A report that cannot be built says why, naming the file; the grid
    // stays empty. It never passes for a period without traffic.
    void reportFailuresAreSaid_data()
    {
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
    }
    void reportFailuresAreSaid()
    {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        writeProcessedLog({QDate(2026, 3, 1)});
        TForm1 form;
        form.DateTimePicker1->SetDate(QDate(2026, 3, 1));
        form.DateTimePicker2->SetDate(QDate(2026, 3, 1));
        form.BitBtn2Click();
        // A working report first, so the failure below is seen to close it.
        QCOMPARE(form.Query2->RecordCount(), 2);
        // The window's own datasets are closed first. None of them then holds a file that is
        // removed or overwritten, and the report has to open the files itself.
        form.Query1->Close();
        form.Table2->Close();
        form.Table3->Close();
        if (damage == "log") {
            QVERIFY(QFile::remove(logDir() + "history.dbf"));
        } else if (damage == "damaged log") {
            QFile file(logDir() + "history.dbf");
            // Truncated and rewritten with text that is not a table.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a table");
        } else {
            QVERIFY(QFile::remove(m_dir->filePath(damage)));
        }
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts.first().contains(named), qPrintable(m_reports->texts.first()));
        // The failed report leaves the query closed and its grid without rows, rather than showing
        // them as a period without traffic.
        QVERIFY(!form.Query2->Active());
        QCOMPARE(form.AdDBGrid2->DataSource()->DataSet()->ViewCount(), 0);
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
        const QString bad = QStringLiteral("BYTESIN>'много'");
        QString closedMessage;
        try {
            // CheckFilter tests a filter against the closed query's known fields without applying
            // it; comparing a number field with text throws.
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
            // The open query rejects the same filter with the same message.
            form.Query2->SetFilter(bad);
            QFAIL("a filter the report cannot apply is taken");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), closedMessage);
        }
        form.Query2->Close();
        // Set while closed and applied by the next report. Only b.ru for code 1 has more than one
        // record, so one row remains.
        form.Query2->SetFilter("Times>1");
        form.BitBtn2Click();
        QCOMPARE(form.Query2->RecordCount(), 1);
    }

    // The log grid names its order in its footer line; the report grid's
    // one line holds its totals, never the order, and it re-sorts all the same.
    void titleClicksReSortBothGrids()
    {
        // a.ru gets 30 seconds as its sixth value, the duration; b.ru and c.ru keep the default
        // 10. All three are on day 20000 and owned by code 1.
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
        // Clicks the title cell of the column bound to the field, matched case-insensitively;
        // IndicatorOffset skips the indicator column.
        auto clickTitle = [](TAdDBGrid* grid, const QString& field) {
            for (int i = 0; i < grid->Columns()->Count(); ++i)
                if (grid->Columns()->Items(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->CellRect(i + grid->IndicatorOffset(), 0).center());
        };

        clickTitle(form.AdDBGrid1, "IP_NUMBER");
        // The log grid re-sorts by rewriting its query's ORDER BY to the clicked field.
        QVERIFY(form.Query1->SQL().join(' ').endsWith(" ORDER BY IP_NUMBER"));
        QStringList ips;
        for (form.Query1->First(); !form.Query1->Eof(); form.Query1->Next())
            ips << form.Query1->FieldByName("IP_NUMBER")->AsString();
        QCOMPARE(ips, QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        // The footer names the order by the column's title, not its field name.
        QCOMPARE(form.AdDBGrid1->Footers()->GetFooter(0)->Caption(),
                 QStringLiteral(" Упорядочено по: IP-адрес"));

        form.Button3Click();
        form.DateTimePicker1->SetDate(QDate(1970, 1, 1).addDays(20000));
        form.DateTimePicker2->SetDate(QDate(1970, 1, 1).addDays(20000));
        form.BitBtn2Click();
        form.PageControl1->setCurrentIndex(1);
        // The footer height before re-sorting, to show that the order adds no footer line.
        const int footerHeight = form.AdDBGrid2->Footers()->TotalHeight();
        auto reportSites = [&form] {
            QStringList sites;
            for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
                sites << form.Query2->FieldByName("SITE")->AsString();
            return sites;
        };
        // In the report's own TimeAll order, a.ru with 30 seconds comes last.
        QCOMPARE(reportSites().last(), QStringLiteral("http://a.ru"));
        clickTitle(form.AdDBGrid2, "Site");
        // The site joins the report's own order: it breaks the tie of b and c.
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY TIMEALL,SITE"));
        QStringList sites = reportSites();
        QCOMPARE(sites, QStringList({"http://b.ru", "http://c.ru", "http://a.ru"}));
        // No footer line is given to the order: the height is unchanged and FooterOrderNum is -1.
        QCOMPARE(form.AdDBGrid2->Footers()->TotalHeight(), footerHeight);
        QCOMPARE(form.AdDBGrid2->FooterOrderNum(), -1);
        QVERIFY(form.AdDBGrid2->Footers()->GetFooter(0)->Caption().startsWith(" Итого "));
        // A click on the report's own key takes it out: the sites alone order
        // the rows, and a.ru, last by time, comes first.
        clickTitle(form.AdDBGrid2, "TimeAll");
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY SITE"));
        sites = reportSites();
        QCOMPARE(sites, QStringList({"http://a.ru", "http://b.ru", "http://c.ru"}));
        QCOMPARE(form.AdDBGrid2->Footers()->Count(), 1);
        QVERIFY(form.AdDBGrid2->Footers()->GetFooter(0)->Caption().startsWith(" Итого "));
        QVERIFY(m_reports->texts.isEmpty());
    }

    void staffAndIpMapAreEditedThroughTheWindow()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        {
            // Codes out of order in the file, as another program may leave them.
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            users->appendRecord({5, QStringLiteral("Петров Пётр")});
            users->appendRecord({2, QStringLiteral("Сидоров Сидор")});
            users->appendRecord({9, QStringLiteral("Алексеев Алексей")});
        }
        TForm1 form;
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        showActive(form);

        // A new staff member: insert, type the name into the staff grid, post.
        QTest::mouseClick(form.DBNavigator1->button(nbInsert), Qt::LeftButton);
        QCOMPARE(form.Table2->State(), dsInsert);
        form.DBGrid1->setFocus();
        typeAtFocus(QStringLiteral("Иванов Иван"));
        QTest::mouseClick(form.DBNavigator1->button(nbPost), Qt::LeftButton);
        QCOMPARE(form.Table2->State(), dsBrowse);
        // The new code is the largest plus one, 9 + 1 = 10, and the record is appended after the
        // file's existing order.
        QCOMPARE(fileRows("users.db"), QStringList({"5|Петров Пётр", "2|Сидоров Сидор",
                                                    "9|Алексеев Алексей", "10|Иванов Иван"}));

        // The owner box lists the staff in Code order.
        QStringList owners;
        // The lookup box's items in order: codes 2, 5, 9, 10.
        for (int i = 0; i < form.DBLookupComboBox2->count(); ++i)
            owners << form.DBLookupComboBox2->itemText(i);
        QCOMPARE(owners,
                 QStringList({"Сидоров Сидор", "Петров Пётр", "Алексеев Алексей", "Иванов Иван"}));

        // A new address in the control grid: its edit, then its owner box.
        QTest::mouseClick(form.DBNavigator2->button(nbInsert), Qt::LeftButton);
        QCOMPARE(form.Table3->State(), dsInsert);
        // While focus is in the control grid the staff table's controls are disabled; leaving
        // restores them, as checked below.
        form.DBEdit1->setFocus();
        QVERIFY(form.Table2->ControlsDisabled()); // inside the control grid
        typeText(form.DBEdit1, QStringLiteral("10.0.0.7"));
        form.DBLookupComboBox2->setFocus();
        QTest::keyClick(form.DBLookupComboBox2, Qt::Key_Down);
        // From no selection, two Downs reach index 1 in code order: code 2 first, then code 5.
        QTest::keyClick(form.DBLookupComboBox2, Qt::Key_Down);
        QCOMPARE(form.DBLookupComboBox2->currentText(), QStringLiteral("Петров Пётр"));
        QTest::mouseClick(form.DBNavigator2->button(nbPost), Qt::LeftButton);
        QCOMPARE(form.Table3->State(), dsBrowse);
        QCOMPARE(form.Table3->FieldByName("UserName")->AsString(), QStringLiteral("Петров Пётр"));
        // The entry is numbered 1 and stores the owner's code 5, not the name.
        QCOMPARE(fileRows("ip.db"), QStringList{"1|10.0.0.7|5"});

        // Leaving the control grid gives the staff grid its display back.
        form.DBGrid1->setFocus();
        QVERIFY(!form.Table2->ControlsDisabled());

        // Delete asks first; Cancel keeps the record, OK removes it.
        QStringList questions;
        bool answer = false;
        // Replaces the navigator's delete confirmation; each press records the question and
        // answers with answer.
        form.DBNavigator2->setConfirmation([&](QWidget*, const QString& q) {
            questions << q;
            return answer;
        });
        QTest::mouseClick(form.DBNavigator2->button(nbDelete), Qt::LeftButton);
        QCOMPARE(fileRows("ip.db").size(), 1);
        answer = true;
        QTest::mouseClick(form.DBNavigator2->button(nbDelete), Qt::LeftButton);
        // Both presses asked the same question, and the declined first one left the file alone.
        QCOMPARE(questions, QStringList(2, QStringLiteral("Удалить запись?")));
        QCOMPARE(fileRows("ip.db"), QStringList());
        QVERIFY(m_reports->texts.isEmpty());
    }

    // A staff member renamed in the staff list is renamed in the IP map at
    // once: in the current entry's owner, in the other entries' owners, and
    // on the screen.
    void ipMapFollowsARenameInTheStaffList()
    {
        writeStaff({{1, QStringLiteral("Иванов Иван")}, {2, QStringLiteral("Петров Пётр")}},
                   {{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.3", 1}});
        auto form = openStaffTab();
        TField* owner = form->Table3->FieldByName("UserName");
        QCOMPARE(owner->AsString(), QStringLiteral("Иванов Иван"));
        QCOMPARE(form->DBLookupComboBox2->currentText(), QStringLiteral("Иванов Иван"));
        int paints = 0;
        // Counts the control grid's paints from here on. The count is reset after processEvents,
        // so initial paints are not counted.
        PaintCounter counter(form->DBCtrlGrid1, paints);
        QApplication::processEvents();
        paints = 0;

        form->DBGrid1->setFocus();
        QCOMPARE(form->Table2->FieldByName("Name")->AsString(), QStringLiteral("Иванов Иван"));
        // Typing on the name cell opens its editor, and the typed text replaces the name.
        typeAtFocus(QStringLiteral("Сидоров"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return ends the editor and Down leaves the row, which posts it.
        QTest::keyClick(form->DBGrid1, Qt::Key_Down);
        QCOMPARE(form->Table2->State(), dsBrowse);
        QCOMPARE(fileRows("users.db"), QStringList({"1|Сидоров", "2|Петров Пётр"}));

        QCOMPARE(owner->AsString(), QStringLiteral("Сидоров"));
        QCOMPARE(form->Table3->ViewValue(2, owner).toString(), QStringLiteral("Сидоров"));
        QCOMPARE(form->DBLookupComboBox2->currentText(), QStringLiteral("Сидоров"));
        // The control grid repaints, possibly later, hence QTRY.
        QTRY_VERIFY(paints > 0);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Members added one after another in the staff grid: each insertion
    // starts a row of its own, with an editor of its own; the one before is
    // posted first.
    void staffMembersAddedInARow_data()
    {
        QTest::addColumn<bool>("byNavigator");
        QTest::newRow("Insert key, Down posts") << false;
        QTest::newRow("navigator's insert and post") << true;
    }
    void staffMembersAddedInARow()
    {
        QFETCH(bool, byNavigator);
        writeStaff({{5, QStringLiteral("Петров Пётр")}});
        auto form = openStaffTab();
        form->DBGrid1->setFocus();
        for (const QString& name :
             {QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")}) {
            // An insertion while another row is being inserted posts that row first.
            if (byNavigator)
                QTest::mouseClick(form->DBNavigator1->button(nbInsert), Qt::LeftButton);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
            QCOMPARE(form->Table2->State(), dsInsert);
            typeAtFocus(name);
            // The editor must follow to the new row, not stay on the previous one.
            QVERIFY(editorOnCurrentRow(*form));
            QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), name);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (byNavigator)
            QTest::mouseClick(form->DBNavigator1->button(nbPost), Qt::LeftButton);
        else
            QTest::keyClick(form->DBGrid1, Qt::Key_Down);
        QCOMPARE(form->Table2->State(), dsBrowse);
        // Codes after 5 are 6, 7 and 8, in the order typed.
        QCOMPARE(fileRows("users.db"),
                 QStringList({"5|Петров Пётр", "6|Альфа", "7|Бета", "8|Гамма"}));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Entries added one after another in the IP map: address typed into its
    // edit, owner chosen in its box, then the next insertion.
    void ipEntriesAddedInARow()
    {
        writeStaff({{2, QStringLiteral("Сидоров Сидор")}, {5, QStringLiteral("Петров Пётр")}});
        auto form = openStaffTab();
        const struct
        {
            const char* address;
            int downs; // presses of Down in the empty owner box: 1 is the first in Code order
        } entries[] = {{"10.0.0.1", 2}, {"10.0.0.2", 1}, {"10.0.0.3", 2}};
        for (const auto& e : entries) {
            QTest::mouseClick(form->DBNavigator2->button(nbInsert), Qt::LeftButton);
            QCOMPARE(form->Table3->State(), dsInsert);
            // A click gives the edit focus, and it starts empty for each new entry.
            QTest::mouseClick(form->DBEdit1, Qt::LeftButton);
            QVERIFY(form->DBEdit1->hasFocus());
            QCOMPARE(form->DBEdit1->text(), QString());
            typeText(form->DBEdit1, QLatin1String(e.address));
            form->DBLookupComboBox2->setFocus();
            // The owner box starts with no selection on a new entry.
            QCOMPARE(form->DBLookupComboBox2->currentIndex(), -1);
            // In code order, two Downs choose code 5 and one chooses code 2, so the entries get 5,
            // 2 and 5.
            for (int i = 0; i < e.downs; ++i)
                QTest::keyClick(form->DBLookupComboBox2, Qt::Key_Down);
        }
        // One post for the last entry; each earlier entry was posted by the next insertion.
        QTest::mouseClick(form->DBNavigator2->button(nbPost), Qt::LeftButton);
        QCOMPARE(form->Table3->State(), dsBrowse);
        QCOMPARE(fileRows("ip.db"), QStringList({"1|10.0.0.1|5", "2|10.0.0.2|2", "3|10.0.0.3|5"}));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // A new row is stored when the user typed into it and dropped when he
    // left it as it was, whichever way he leaves it.
    void newRowIsStoredOnlyWhenChanged_data()
    {
        QTest::addColumn<bool>("staff"); // the staff grid, else the IP map
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("typed");
        // 24 rows: for each table, five ways of leaving plus close, each done untouched and typed.
        for (const bool staff : {true, false}) {
            for (const char* leave : {"Up", "Down", "click another row", "insert again", "post"}) {
                for (const bool typed : {false, true})
                    QTest::addRow("%s, %s, %s", staff ? "staff" : "map", leave,
                                  typed ? "typed" : "untouched")
                        << staff << QString::fromLatin1(leave) << typed;
            }
            for (const bool typed : {false, true})
                QTest::addRow("%s, close, %s", staff ? "staff" : "map",
                              typed ? "typed" : "untouched")
                    << staff << QStringLiteral("close") << typed;
        }
    }
    void newRowIsStoredOnlyWhenChanged()
    {
        QFETCH(bool, staff);
        QFETCH(QString, leave);
        QFETCH(bool, typed);
        writeStaff({{5, QStringLiteral("Петров Пётр")}, {2, QStringLiteral("Сидоров Сидор")}},
                   {{"10.0.0.1", 5}, {"10.0.0.2", 2}});
        const QString file = staff ? "users.db" : "ip.db";
        // The file's rows before the change, extended below by the row that typing should add.
        QStringList expected = fileRows(file);
        auto form = openStaffTab();
        TDBNavigator* navigator = staff ? form->DBNavigator1 : form->DBNavigator2;
        TTable* table = staff ? form->Table2 : form->Table3;
        // Staff names are typed on the grid; IP addresses are typed into the control grid's edit.
        QWidget* focus = staff ? static_cast<QWidget*>(form->DBGrid1) : form->DBEdit1;
        focus->setFocus();
        QTest::mouseClick(navigator->button(nbInsert), Qt::LeftButton);
        QCOMPARE(table->State(), dsInsert);
        // The new row takes position 0, the current position after the window opens.
        QCOMPARE(table->CurrentPosition(), 0);
        if (typed) {
            typeAtFocus(staff ? QStringLiteral("Новиков Ной") : QStringLiteral("10.0.0.9"));
            // A new member gets code 6 after 5; a new entry gets number 3 with no owner, so its
            // third field is empty.
            expected << (staff ? "6|Новиков Ной" : "3|10.0.0.9|");
        }
        if (leave == "Up" || leave == "Down") {
            QTest::keyClick(QApplication::focusWidget(), leave == "Up" ? Qt::Key_Up : Qt::Key_Down);
        } else if (leave == "click another row") {
            // The row under the new one at the top: grid row 2 below the title row, or row 1 of
            // the control grid.
            if (staff)
                QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, {},
                                  form->DBGrid1->CellRect(1, 2).center());
            else
                QTest::mouseClick(form->DBCtrlGrid1, Qt::LeftButton, {},
                                  form->DBCtrlGrid1->rowRect(1).center());
        } else if (leave == "insert again") {
            QTest::mouseClick(navigator->button(nbInsert), Qt::LeftButton);
            QCOMPARE(table->State(), dsInsert);
        } else if (leave == "post") {
            QTest::mouseClick(navigator->button(nbPost), Qt::LeftButton);
        }
        // After "insert again" another insert is open, and "close" is checked only below.
        if (leave != "close" && leave != "insert again")
            QCOMPARE(table->State(), dsBrowse);
        if (leave != "close")
            QCOMPARE(fileRows(file), expected);
        // After closing the window the file is the same: an untouched row was dropped and a typed
        // one stored.
        form->close();
        QCOMPARE(fileRows(file), expected);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // A settings file the store cannot read: one report says so, the window
    // opens with its design values and closes, and the file stays as it was.
    void unreadableSettingsAreReportedOnceAndTheWindowOpens_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: the path is a folder
        // Lines a lenient reading would take: they must not come into force
        // (the test puts the log's folder in place of the mark).
        const QByteArray values = "SpinEdit1_Value=5\nCheckBox2_Checked=True\n"
                                  "NormPos=10,20,410,320\nLogDirectory=<log>\n";
        QTest::newRow("group without its bracket") << "[TForm1\n" + values;
        QByteArray binary = "[TForm1]\n" + values;
        // 512 bytes of binary after valid lines.
        for (int i = 0; i < 512; ++i)
            binary.append(char(i * 37 + 11));
        QTest::newRow("binary bytes") << binary;
        QTest::newRow("binary bytes, no zero byte") << "[TForm1]\n" + values + "\x01\xfe\xff\x80\n";
        // A null array marks the folder case below.
        QTest::newRow("path is a folder") << QByteArray();
    }
    void unreadableSettingsAreReportedOnceAndTheWindowOpens()
    {
        QFETCH(QByteArray, content);
        // <log> becomes the real log folder, so the line would work if the file were read
        // leniently.
        if (!content.isNull())
            content.replace("<log>", logDir().toUtf8());
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        QDir().mkpath(m_dir->filePath("config"));
        if (content.isNull()) {
            // mkpath on the file's path makes a folder where the settings file should be.
            QVERIFY(QDir().mkpath(iniPath()));
        } else {
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QString unreadable = QStringLiteral("Невозможно прочитать ") + iniPath();
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The log directory is the default, not the one in the file.
            QCOMPARE(form.LogDirectory(), defaultLogDirectory());
            // Geometry, tab, date, check box and threshold all keep design values; none comes from
            // the file.
            QCOMPARE(form.geometry(), QRect(208, 101, 815, 589));
            QCOMPARE(form.PageControl1->currentIndex(), 1);
            QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
            QVERIFY(!form.CheckBox2->isChecked());
            QCOMPARE(form.SpinEdit1->Value(), 1000);
            QVERIFY(form.Table2->Active() && form.Table3->Active());
            QVERIFY(form.close());
            QVERIFY(!form.isVisible());
        }
        // Exactly one report names the settings file.
        QCOMPARE(m_reports->texts.count(unreadable), 1);
        // The only other report is the log's: the design log directory is
        // not reachable from the test.
        QCOMPARE(m_reports->texts.size(), 2);
        // The last report is the log's, naming history.dbf.
        QVERIFY(m_reports->texts.last().contains(QStringLiteral("history.dbf")));
        if (content.isNull()) {
            QVERIFY(QFileInfo(iniPath()).isDir());
        } else {
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The file stays byte for byte as written; closing did not overwrite it.
            QCOMPARE(f.readAll(), content);
        }
    }

    // Settings that cannot be written when the window closes are reported
    // once, and the window closes.
    void unwritableSettingsAreReportedOnceAtClose_data()
    {
        QTest::addColumn<bool>("closeFirst");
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
            m_reports->texts.clear(); // the design log directory is not reachable
            if (closeFirst) {
                // close() still returns true: the failed write does not keep the window open.
                QVERIFY(form.close());
                QVERIFY(!form.isVisible());
                QVERIFY(!form.Query1->Active() && !form.Table2->Active());
            }
        }
        // Exactly one report, whether the failure came at close or at destruction.
        QCOMPARE(m_reports->texts,
                 QStringList{QStringLiteral("Невозможно записать на ") + iniPath()});
    }

    void failedStaffWritesAreReportedAndLoseNothing()
    {
        // The disk fills up: a new staff member, a renamed one and a deleted
        // one all fail to reach users.db. Each failure is reported once, the
        // file keeps every byte, and the grid's table keeps its records.
        writeLog({});
        writeSetting("LogDirectory", logDir());
        ensureStaffTables(m_dir->path());
        {
            auto users = openTableFile("users.db", false);
            users->appendRecord({QVariant(), QStringLiteral("Петров Пётр")});
            users->appendRecord({QVariant(), QStringLiteral("Сидоров Сидор")});
        }
        const QStringList staff = {"1|Петров Пётр", "2|Сидоров Сидор"};
        QFile file(m_dir->filePath("users.db"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes before any edit, which every failure below must leave intact.
        const QByteArray before = file.readAll();
        file.close();
        const auto unchanged = [&] {
            QFile f(m_dir->filePath("users.db"));
            return f.open(QIODevice::ReadOnly) && f.readAll() == before;
        };

        TForm1 form;
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        showActive(form);
        // Deletions are confirmed without asking.
        form.DBNavigator1->setConfirmation([](QWidget*, const QString&) { return true; });
        // Every write step of a file replacement fails with a disk-full message, and other steps
        // pass; the fault lasts to the end of the test.
        ScopedFileFault full([](FileReplacement::Step step) {
            return step == FileReplacement::Step::Write ? QStringLiteral("нет места на диске")
                                                        : QString();
        });
        // Exactly one report naming users.db and the cause; the list is cleared for the next step.
        const auto reportedOnce = [&] {
            QCOMPARE(m_reports->texts.size(), 1);
            QVERIFY2(m_reports->texts[0].contains("users.db") &&
                         m_reports->texts[0].contains(QStringLiteral("нет места на диске")),
                     qPrintable(m_reports->texts[0]));
            m_reports->texts.clear();
        };

        // Insert: the post fails, the record stays in insert until cancelled.
        QTest::mouseClick(form.DBNavigator1->button(nbInsert), Qt::LeftButton);
        form.DBGrid1->setFocus();
        typeAtFocus(QStringLiteral("Иванов Иван"));
        QTest::mouseClick(form.DBNavigator1->button(nbPost), Qt::LeftButton);
        reportedOnce();
        // The failed post stays in insert, so the user can retry or cancel.
        QCOMPARE(form.Table2->State(), dsInsert);
        QVERIFY(unchanged());
        QTest::mouseClick(form.DBNavigator1->button(nbCancel), Qt::LeftButton);
        QCOMPARE(form.Table2->State(), dsBrowse);
        // Cancel drops the new record, leaving the two stored ones.
        QCOMPARE(form.Table2->RecordCount(), 2);

        // Edit in place: the old name comes back on cancel.
        form.Table2->First();
        form.DBGrid1->setFocus();
        typeAtFocus(QStringLiteral("Кузнецов"));
        QCOMPARE(form.Table2->State(), dsEdit);
        QTest::mouseClick(form.DBNavigator1->button(nbPost), Qt::LeftButton);
        reportedOnce();
        QVERIFY(unchanged());
        QTest::mouseClick(form.DBNavigator1->button(nbCancel), Qt::LeftButton);
        // Cancel brings back the name from before the edit.
        QCOMPARE(form.Table2->FieldByName("Name")->AsString(), QStringLiteral("Петров Пётр"));

        // Delete: the record stays.
        QTest::mouseClick(form.DBNavigator1->button(nbDelete), Qt::LeftButton);
        reportedOnce();
        QVERIFY(unchanged());
        QCOMPARE(form.Table2->RecordCount(), 2);
        QCOMPARE(form.Table2->FieldByName("Name")->AsString(), QStringLiteral("Петров Пётр"));
        // The file still reads and holds both members in order.
        QCOMPARE(fileRows("users.db"), staff);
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
            // The normal size before maximising, to compare after restoring.
            normal = form.geometry();
            form.showMaximized();
            QTRY_VERIFY(form.isMaximized());
            form.close();
        }
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup("TForm1");
        // A window closed while maximised stores ShowCmd as 3.
        QCOMPARE(ini.value("ShowCmd").toString(), QStringLiteral("3"));
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The stored state applies on the first show; QTRY because the window state may change
            // only after the event loop runs.
            QTRY_VERIFY(form.isMaximized());
            // Back to normal it takes its former size.
            form.showNormal();
            QTRY_VERIFY(!form.isMaximized());
            QTRY_COMPARE(form.geometry().size(), normal.size());
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Dates and times are stored with "." whatever the regional decimal
    // separator, and read back under ",".
    void datesReadBackUnderACommaDecimalSeparator()
    {
        FormatSettings comma = russianFormatSettings();
        // A comma separator, the case in which a locale-bound number would be written as "0,35".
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
        QCOMPARE(ini.value("DateTimePicker1_Date").toString(),
                 QString::number(QDate(1899, 12, 30).daysTo(from)));
        const QString time = ini.value("DateTimePicker3_Time").toString();
        // 8:30 is 8.5 / 24 = 0.3541666 of a day, written with "." despite the comma setting.
        QVERIFY2(time.contains('.') && !time.contains(','), qPrintable(time));
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.DateTimePicker1->Date(), from);
            QCOMPARE(form.DateTimePicker3->Time(), QTime(8, 30, 0));
            // The end time, never touched, still reads 23:59:59.
            QCOMPARE(form.DateTimePicker4->Time(), QTime(23, 59, 59));
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The pass changes only SITE, DATE and TIME of the records it writes
    // (and the header's date of last change), also while the proxy appends
    // records to the file.
    void passChangesOnlyTheDerivedFieldsWhileTheProxyAppends()
    {
        const double day = 86400;
        // Records 0, 3 and 4 are unprocessed types 5, 5 and 4; record 1 is type 9 and record 2 is
        // already done.
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 20000 * day, ""},
                  {"other", 9, "10.0.0.1", 20000 * day, ""},
                  {"x://y/z", 5, "10.0.0.2", 20000 * day, "done"},
                  {"http://b.ru/2", 5, "10.0.0.2", 20002 * day, ""},
                  {"Mapped to host", 4, "10.0.0.3", 20003 * day, ""}});
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        // A copy from before the pass, for byte comparison.
        QVERIFY(QFile::copy(path, m_dir->filePath("before.dbf")));
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The proxy appends two records when the progress label first shows
        // a date, in the middle of the pass.
        struct ProxyAppends : QObject
        {
            QString path;
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && ++paints == 1) {
                    // Opened for writing while the window's pass has the same file open.
                    auto proxy = DbfFile::open(path, false);
                    for (int i = 0; i < 2; ++i)
                        proxy->appendRecord({100.0 + i, "PC", "user", "USER", "10.0.0.9", "WWW", 5,
                                             "http://new.ru/", 0.0, 1.0, 2.0, 3.0, QVariant(),
                                             QVariant(), QVariant()});
                }
                return false;
            }
        } proxy;
        proxy.path = path;
        form.Label4->installEventFilter(&proxy);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        form.Label4->removeEventFilter(&proxy);
        // The label painted, so the append happened during the pass.
        QVERIFY(proxy.paints > 0);
        QVERIFY(m_reports->texts.isEmpty());

        auto before = DbfFile::open(m_dir->filePath("before.dbf"), true);
        auto after = DbfFile::open(path, true);
        // The 5 original records plus the 2 appended.
        QCOMPARE(after->recordCount(), 7);
        QCOMPARE(after->headerLength(), before->headerLength());
        QFile a(path), b(m_dir->filePath("before.dbf"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = b.readAll(), newBytes = a.readAll();
        // The header: the record count is the proxy's, the rest as before but
        // the date of last change.
        QCOMPARE(newBytes.mid(0, 1), oldBytes.mid(0, 1));
        // In the dBASE header, byte 0 is the version, bytes 1 to 3 the date of last change, and
        // bytes 4 to 7 the record count. Everything from byte 8 to the header's end must stay as
        // it was.
        QCOMPARE(newBytes.mid(8, before->headerLength() - 8),
                 oldBytes.mid(8, before->headerLength() - 8));
        // The written records differ only inside SITE, DATE and TIME.
        QList<QPair<int, int>> derived;
        for (const char* name : {"SITE", "DATE", "TIME"}) {
            const int f = before->fieldIndex(name);
            derived.append({before->fieldOffset(f), before->fieldWidth(f)});
        }
        // The records the pass writes; records 1 (type 9) and 2 (done) must stay byte for byte.
        const QList<int> written{0, 3, 4};
        for (int r = 0; r < before->recordCount(); ++r) {
            const QByteArray o(before->recordData(r), before->recordLength());
            QByteArray n(after->recordData(r), after->recordLength());
            if (written.contains(r)) {
                QVERIFY2(o != n, qPrintable(QString("record %1 not written").arg(r)));
                // The old bytes of the three derived fields are copied back, so any other
                // difference fails below.
                for (const auto& [offset, width] : derived)
                    n.replace(offset, width, o.mid(offset, width));
            }
            QVERIFY2(o == n,
                     qPrintable(QString("record %1 changed outside its derived fields").arg(r)));
        }
        // The proxy's records stay as the proxy wrote them, unprocessed.
        const int site = after->fieldIndex("SITE"), id = after->fieldIndex("ID");
        for (int r = 5; r < 7; ++r) {
            // IDs 100 and 101 at positions 5 and 6.
            QCOMPARE(after->value(r, id).toInt(), 100 + r - 5);
            QCOMPARE(after->value(r, site).toString(), QString());
            QVERIFY(after->value(r, after->fieldIndex("DATE")).isNull());
        }
        // b.ru's record got its address. The file may then end with one byte past the last record,
        // the dBASE end-of-file mark.
        QCOMPARE(after->value(3, site).toString(), QStringLiteral("http://b.ru"));
        // The file ends where its last record does (plus the end mark).
        QVERIFY(newBytes.size() - (after->headerLength() + 7 * after->recordLength()) <= 1);
    }

    // A log of n type-5 records, record i with ID i + 1; none processed.
    void writeNumberedLog(int n)
    {
        std::vector<LogRow> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({QString("http://h%1.ru/p").arg(i), 5, "10.0.0.1", 20000 * 86400.0, ""});
        writeLog(rows);
    }

    // Another program cuts the open log to half: Ctrl+End in the log grid
    // shows the last record left, the program says so once, and "Обновить"
    // reads the file as it is now.
    void logCutToHalfUnderTheOpenWindow()
    {
        writeNumberedLog(600);
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        showActive(form);
        QCOMPARE(form.Query1->RecordCount(), 600);
        {
            auto probe = DbfFile::open(path, true);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // 300 whole records and 5 bytes of the next: the partial record must not count.
            QVERIFY(f.resize(probe->headerLength() + 300 * qint64(probe->recordLength()) + 5));
        }
        form.AdDBGrid1->setFocus();
        // Ctrl+End reads to the end of the file and so meets the cut.
        QTest::keyClick(form.AdDBGrid1, Qt::Key_End, Qt::ControlModifier);
        // The message comes through the event loop: a busy machine may need a while.
        QTRY_COMPARE(m_reports->texts.size(), 1);
        QCOMPARE(form.Query1->RecordCount(), 300);
        // The last record left has ID 300.
        QCOMPARE(form.Query1->FieldByName("ID")->Value().toInt(), 300);
        QVERIFY2(m_reports->texts[0].contains("изменил размер"), qPrintable(m_reports->texts[0]));
        // Painting the remaining rows must not raise a second message.
        form.AdDBGrid1->grab(); // paints the rows left without another message
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        // Time for any queued message; the count must stay at one after the refresh.
        QTest::qWait(50);
        QCOMPARE(form.Query1->RecordCount(), 300);
        QCOMPARE(m_reports->texts.size(), 1);
        // The proxy goes on writing: "Обновить" shows its new records.
        {
            auto proxy = DbfFile::open(path, false);
            // The proxy's handle rereads the header before appending after the cut.
            proxy->refresh();
            proxy->appendRecord({1000.0, "PC", "user", "USER", "10.0.0.1", "WWW", 5,
                                 "http://new.ru/", 0.0, 1.0, 2.0, 3.0, QVariant(), QVariant(),
                                 QVariant()});
        }
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        // 300 + 1.
        QCOMPARE(form.Query1->RecordCount(), 301);
    }

    // The log is cut while the pass writes it: the pass ends at the new end,
    // writes nothing past it and the file keeps the length it was cut to.
    void passStopsWhereTheCutLogEnds()
    {
        writeNumberedLog(400);
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        qint64 cut = 0;
        {
            auto probe = DbfFile::open(path, true);
            // Exactly 150 whole records with no end mark, so the file must keep exactly this size.
            cut = probe->headerLength() + 150 * qint64(probe->recordLength());
        }
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        struct Cutter : QObject
        {
            QString path;
            qint64 size = 0;
            bool done = false;
            bool eventFilter(QObject*, QEvent* e) override
            {
                // Cuts once, on the first paint of the progress label during the pass.
                if (e->type() == QEvent::Paint && !done) {
                    done = true;
                    QFile f(path);
                    if (f.open(QIODevice::ReadWrite))
                        f.resize(size);
                }
                return false;
            }
        } cutter;
        cutter.path = path;
        cutter.size = cut;
        form.Label4->installEventFilter(&cutter);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        form.Label4->removeEventFilter(&cutter);
        QTest::qWait(50);
        QVERIFY(cutter.done);
        // The pass did not grow the file past the cut, neither with records 150 to 399 nor with an
        // end mark.
        QCOMPARE(QFileInfo(path).size(), cut);
        QCOMPARE(form.Query1->RecordCount(), 150);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts[0].contains("изменил размер"), qPrintable(m_reports->texts[0]));
        auto after = DbfFile::open(path, true);
        QCOMPARE(after->recordCount(), 150);
        const int site = after->fieldIndex("SITE");
        // The 150 records before the cut were processed.
        for (int r = 0; r < 150; ++r)
            QCOMPARE(after->value(r, site).toString(), QString("http://h%1.ru").arg(r));
    }

    // A log that cannot be opened for writing (a read-only share) is shown
    // and reported on; the pass says the log is read-only and writes nothing.
    void readOnlyLogIsShownAndThePassRefuses()
    {
        const double day = 86400;
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 20000 * day, "a.ru"},
                  {"http://b.ru/2", 5, "10.0.0.2", 20000 * day, ""}});
        {
            auto t = DbfFile::open(logDir() + "history.dbf", false);
            // Record 0 gets a DATE so the report counts it; it already has a SITE, so it is
            // processed.
            t->writeRecord(0, {{t->fieldIndex("DATE"), QDate(1970, 1, 1).addDays(20000)}});
        }
        {
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            users->appendRecord({QVariant(), QStringLiteral("Иванов Иван")});
            auto ip = openTableFile("ip.db", false);
            ip->appendRecord({QVariant(), "10.0.0.1", 1});
        }
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        struct ReadOnlyLog : FileOpening
        {
            // Refuses only opens of history.dbf for writing, with a read-only file system message;
            // every other open goes ahead.
            QString refusal(const QString& file, QIODevice::OpenMode mode) const override
            {
                return file.endsWith("history.dbf") && (mode & QIODevice::WriteOnly)
                           ? QStringLiteral("Файловая система доступна только для чтения")
                           : QString();
            }
        } readOnly;
        TestEnvironment env;
        // Installs the refusal for the window built next.
        env.setPart<FileOpening>(&readOnly);

        TForm1 form;
        // Opening the log for reading only is no error.
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(form.Query1->Active());
        QCOMPARE(form.Query1->RecordCount(), 2);
        form.DateTimePicker1->SetDate(QDate(1970, 1, 1).addDays(20000));
        form.DateTimePicker2->SetDate(QDate(1970, 1, 1).addDays(20000));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->Active());
        // Only record 0 has a DATE and a mapped address.
        QCOMPARE(form.Query2->RecordCount(), 1);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        // The pass is refused with one message, and the file's bytes stay the same.
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts[0].contains("только для чтения"),
                 qPrintable(m_reports->texts[0]));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // The proxy appends records the way it does (the record in two writes,
    // then the header's count) while the log grid reads, the report runs and
    // the pass writes. No appended byte is changed by us, no record is shown
    // before it is whole, and "Обновить" then shows every new record.
    void proxyAppendsWhileTheWindowWorks()
    {
        const int initial = 200, appended = 60;
        writeNumberedLog(initial);
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        // The records the proxy will write: processed already, so that the
        // pass has no reason to touch them.
        QByteArray records;
        int header = 0, length = 0;
        {
            auto scratch = DbfFile::create(m_dir->filePath("proxy.dbf"), historyLayout());
            // A scratch file with the log's layout yields the exact record bytes the proxy will
            // write: whole, processed records with DATE, TIME and SITE filled.
            for (int i = 0; i < appended; ++i)
                scratch->appendRecord({double(initial + 1 + i), "PC", "user", "USER", "10.0.0.1",
                                       "WWW", 5, QString("http://p%1.ru/x").arg(initial + 1 + i),
                                       20000 * 86400.0, 1.0, 2.0, 3.0,
                                       QDate(1970, 1, 1).addDays(20000), "4:00:00", "proxy.ru"});
            for (int i = 0; i < appended; ++i)
                records.append(scratch->recordData(i), scratch->recordLength());
            header = scratch->headerLength();
            length = scratch->recordLength();
        }
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QDate day = QDate(1970, 1, 1).addDays(20000);
        form.DateTimePicker1->SetDate(day);
        form.DateTimePicker2->SetDate(day);

        std::atomic<bool> done{false};
        // The proxy thread writes straight at byte offsets: record i goes after the header plus
        // (200 + i) record lengths.
        std::thread proxy([&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                return;
            for (int i = 0; i < appended; ++i) {
                const qint64 at = header + qint64(initial + i) * length;
                const QByteArray rec = records.mid(i * length, length);
                f.seek(at);
                // Half a record, a pause, the rest with an end mark, another pause, and only then
                // the header count; meanwhile a reader may meet a half-written record beyond the
                // count.
                f.write(rec.left(length / 2));
                QThread::usleep(300);
                f.seek(at + length / 2);
                f.write(rec.mid(length / 2) + char(0x1A));
                QThread::usleep(300);
                const quint32 count = quint32(initial + i + 1);
                // The count in little-endian at byte 4; for example 201 gives the bytes 201, 0, 0,
                // 0.
                char le[4] = {char(count), char(count >> 8), char(count >> 16), char(count >> 24)};
                f.seek(4);
                f.write(le, 4);
                QThread::usleep(200);
            }
            done = true;
        });
        int rounds = 0;
        // At least three rounds, and more until the proxy is done.
        while (!done.load() || rounds < 3) {
            ++rounds;
            QTest::mouseClick(form.Button2, Qt::LeftButton);
            TField* id = form.Query1->FieldByName("ID");
            TField* desc = form.Query1->FieldByName("DESC");
            TField* site = form.Query1->FieldByName("SITE");
            // Every shown new record must be whole, with DESC and SITE matching its ID.
            for (int pos = 0; pos < form.Query1->ViewCount(); ++pos) {
                const int n = form.Query1->ViewValue(pos, id).toInt();
                if (n <= initial)
                    continue;
                QCOMPARE(form.Query1->ViewValue(pos, desc).toString(),
                         QString("http://p%1.ru/x").arg(n));
                QCOMPARE(form.Query1->ViewValue(pos, site).toString(), QStringLiteral("proxy.ru"));
            }
            form.AdDBGrid1->grab();
            // The report and the pass run while the proxy writes; neither may touch appended
            // bytes.
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            QTest::mouseClick(form.Button3, Qt::LeftButton);
        }
        proxy.join();
        QVERIFY(m_reports->texts.isEmpty());
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        // All 260 records once the proxy is done.
        QCOMPARE(form.Query1->RecordCount(), initial + appended);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The appended bytes are exactly the proxy's.
        QCOMPARE(bytes.mid(header + initial * length, appended * length), records);
        auto log = DbfFile::open(path, true);
        QCOMPARE(log->recordCount(), initial + appended);
        // The original records were processed by the passes.
        for (int r = 0; r < initial; ++r)
            QCOMPARE(log->value(r, log->fieldIndex("SITE")).toString(),
                     QString("http://h%1.ru").arg(r));
    }

    // --- report tab: period presets --------------------------------------------

    // Choosing "За N-ю декаду" or "За месяц" sets the date pickers; so does
    // changing the decade, month or year while that item is chosen. With no
    // month chosen, the clock's month (June 2024 in tests) is used and shown.
    void periodPresetsSetThePickers_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("decade");
        QTest::addColumn<int>("month"); // list index, -1 none
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Decade 2 is days 11 to 20; decade 3 runs to the month's end, the 29th in leap 2024.
        QTest::newRow("decade 2 of March 2023")
            << 0 << 2 << 2 << 2023 << QDate(2023, 3, 11) << QDate(2023, 3, 20);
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
        // The third item is checked by default, with the pickers at their design date.
        QVERIFY(form.RadioItems[2]->isChecked()); // the pickers' own period by default
        form.SpinEdit2->SetValue(decade);
        form.ComboBox1->setCurrentIndex(month);
        form.SpinEdit3->SetValue(year);
        // Nothing changes while the third item is chosen.
        QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
        // Clicked at (5, 8), on the item's indicator.
        QTest::mouseClick(form.RadioItems[item], Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form.RadioItems[item]->isChecked());
        QCOMPARE(form.DateTimePicker1->Date(), from);
        QCOMPARE(form.DateTimePicker2->Date(), to);
        if (month < 0) {
            // With no month chosen, the clock's month is selected: index 5 is June, and the year
            // becomes 2024.
            QCOMPARE(form.ComboBox1->currentIndex(), 5);
            QCOMPARE(form.SpinEdit3->Value(), 2024);
        }
        // "Сформировать" reports the period and names it in the status line.
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->Active());
        // The status line names the period in the format settings' date form.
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
        QTest::mouseClick(form.RadioItems[0], Qt::LeftButton, {}, QPoint(5, 8));
        // Decade 1 by default, so January 2020 ends on the 10th.
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2020, 1, 10));
        form.SpinEdit2->setFocus();
        QTest::keyClick(form.SpinEdit2, Qt::Key_Up); // decade 2
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2020, 1, 11));
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2020, 1, 20));
        // February: the period moves to 11 to 20 February 2020.
        form.ComboBox1->setCurrentIndex(1);
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2020, 2, 11));
        form.SpinEdit3->SetValue(2021);
        // Year 2021: still decade 2 of February.
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2021, 2, 20));
        QTest::mouseClick(form.RadioItems[1], Qt::LeftButton, {}, QPoint(5, 8));
        // Whole month: 2021 is not a leap year, so the period ends on 28 February.
        QCOMPARE(form.DateTimePicker1->Date(), QDate(2021, 2, 1));
        QCOMPARE(form.DateTimePicker2->Date(), QDate(2021, 2, 28));
        // Back on the third item the pickers are the user's again: the
        // presets' controls no longer move them.
        QTest::mouseClick(form.RadioItems[2], Qt::LeftButton, {}, QPoint(5, 8));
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
            QTest::mouseClick(form.RadioItems[0], Qt::LeftButton, {}, QPoint(5, 8));
            // Decade 3 of March 2023 starts on the 21st and ends on the 31st.
            QCOMPARE(form.DateTimePicker1->Date(), QDate(2023, 3, 21));
            form.close();
        }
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

    // --- report tab: totals and status line ------------------------------------

    // The shown rows' sums of a numeric field of the report.
    static double shownSum(TForm1& form, const char* field)
    {
        // Sums over the rows the filter leaves; the cursor ends on Eof.
        double sum = 0;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            sum += form.Query2->FieldByName(field)->AsFloat();
        return sum;
    }

    void totalsAndStatusFollowTheRowsShown()
    {
        writeSample();
        if (QTest::currentTestFailed())
            return;
        TForm1 form;
        showActive(form);
        // On the report tab the status line is visible even before a report, with empty text.
        QVERIFY(form.ReportStatus->isVisible());
        QCOMPARE(form.ReportStatus->text(), QString());
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // Recomputes the footer from the shown rows: each total with grouped digits, parts joined
        // by "; ".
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
        // The median time; only rows strictly above it, counted as longer, may pass the TimeAll
        // filter.
        const int seconds = times[times.size() / 2];
        const auto longer = std::count_if(times.begin(), times.end(),
                                          [seconds](int time) { return time > seconds; });
        form.SpinEdit4->SetValue(seconds);
        // Switching CheckBox3 on builds TimeAll>seconds from the threshold just set.
        QTest::mouseClick(form.CheckBox3, Qt::LeftButton, {}, QPoint(5, 8));
        const int shown = form.Query2->RecordCount();
        QVERIFY(shown > 0 && shown < all);
        // Rows equal to the median go, since the filter is strictly greater.
        QCOMPARE(shown, int(longer));
        QCOMPARE(form.AdDBGrid2->Footers()->GetFooter(0)->Caption(), expected());
        QCOMPARE(form.ReportStatus->text(), QString("Строк: %1; период %2; фильтр: TimeAll>%3")
                                                .arg(shown)
                                                .arg(period)
                                                .arg(seconds));
        // The status line shows with the report tab only.
        form.PageControl1->setCurrentIndex(0);
        QVERIFY(!form.ReportStatus->isVisible());
        form.PageControl1->setCurrentIndex(1);
        QVERIFY(form.ReportStatus->isVisible());
        QVERIFY(m_reports->texts.isEmpty());
    }

    // --- report tab: readable sizes ---------------------------------------------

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
                // Walks the corner menu's submenus for the item, triggers it, and returns it as
                // the user's pick.
                for (QAction* a : menu->actions())
                    if (a->menu())
                        for (QAction* sub : a->menu()->actions())
                            if (sub->text() == item) {
                                sub->trigger();
                                return sub;
                            }
                return nullptr;
            });
            QTest::mouseClick(form.AdDBGrid2->viewport(), Qt::LeftButton, {},
                              form.AdDBGrid2->CellRect(0, 0).center());
            QCOMPARE(int(form.sizeUnit()), unit);
            TField* all = form.Query2->FieldByName("BYTESALL");
            // The display text follows the unit, while AsFloat stays in bytes.
            QCOMPARE(all->DisplayText(), sizeText(all->AsFloat(), SizeUnit(unit)));
            const QString footer = form.AdDBGrid2->Footers()->GetFooter(0)->Caption();
            QVERIFY(
                footer.startsWith(" Итого (трафик в " + sizeUnitPlural(SizeUnit(unit)) + "): "));
            QVERIFY(footer.contains("Общий трафик " +
                                    sizeText(shownSum(form, "BYTESALL"), SizeUnit(unit)) + ";"));
            // Sorting and the thresholds read the exact values.
            QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8));
            // The first call takes the report's own TimeAll key out of the order, as a click on
            // its title does, so BYTESALL then orders alone.
            form.AdDBGrid2->SortByField(form.Query2->FieldByName("TimeAll")); // out of the order
            form.AdDBGrid2->SortByField(all);
            QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY BYTESALL"));
            double last = -1;
            for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
                // Every shown row passes BytesAll>1024000, compared in bytes whatever the display
                // unit.
                QVERIFY(all->AsFloat() > 1000 * 1024);
                QVERIFY(all->AsFloat() >= last);
                last = all->AsFloat();
            }
            QVERIFY(last > 0);
            form.close();
        }
        // The unit comes back at the next start.
        TForm1 form;
        showActive(form);
        // The unit comes back from the settings written at close.
        QCOMPARE(int(form.sizeUnit()), unit);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // --- report tab: saving ----------------------------------------------------

    // The grid's rows, after its filter and in its order, columns in its
    // order, as text cells: text fields as they are, numbers exact.
    static QList<QStringList> gridRows(TForm1& form)
    {
        QList<QStringList> rows;
        QStringList titles;
        std::vector<TColumn*> columns;
        // Visible columns only, in grid order, with their current titles as the first row.
        for (int i = 0; i < form.AdDBGrid2->Columns()->Count(); ++i)
            if (form.AdDBGrid2->Columns()->Items(i)->Visible()) {
                columns.push_back(form.AdDBGrid2->Columns()->Items(i));
                titles << columns.back()->Title()->Caption();
            }
        rows << titles;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            QStringList cells;
            for (TColumn* c : columns) {
                const TField* f = c->Field();
                // Text as shown; numbers with no decimals, so 1536.0 becomes "1536".
                cells << (f->DataType() == ftString ? f->AsString()
                                                    : QString::number(f->AsFloat(), 'f', 0));
            }
            rows << cells;
        }
        return rows;
    }

    void writeSample()
    {
        SampleLogOptions options;
        options.records = 3000;
        writeSampleLog(logDir(), m_dir->path(), options);
        // A false return fails the test, so callers check QTest::currentTestFailed() before going
        // on.
        QVERIFY(writeSampleSettings(m_dir->path(), iniPath()));
    }

    // The report of the sample, its grid re-sorted, a column moved, another
    // hidden and a title changed.
    void prepareShapedReport(TForm1& form)
    {
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // After the move the columns are NAME, SITE, BYTESIN, BYTESOUT, BYTESALL, TimeAll, Times,
        // so index 3 is BYTESOUT and index 2 is BYTESIN.
        form.AdDBGrid2->Columns()->Move(1, 0);                  // NAME first
        form.AdDBGrid2->Columns()->Items(3)->SetVisible(false); // BYTESOUT
        form.AdDBGrid2->Columns()->Items(2)->Title()->SetCaption("Получено");
        form.AdDBGrid2->SortByField(form.Query2->FieldByName("NAME"));
        // Sorting by NAME appends it to the report's order; on failure the message shows the SQL
        // and any reports.
        QVERIFY2(form.Query2->SQL().join(' ').endsWith("NAME"),
                 qPrintable(form.Query2->SQL().join(' ') + " / " + m_reports->texts.join(" / ")));
    }

    void savedCsvIsTheGridAsShown()
    {
        writeSample();
        TForm1 form;
        prepareShapedReport(form);
        if (QTest::currentTestFailed())
            return;
        // The expected cells come from the grid as it now stands.
        const QList<QStringList> want = gridRows(form);
        QVERIFY(want.size() > 20);
        QCOMPARE(want.first(), QStringList({"Пользователь", "Web-адрес", "Получено", "Общий трафик",
                                            "Время(сек.)", "Файлов"}));
        ScopedDialogs scoped;
        QString proposed;
        const QString path = m_dir->filePath("out.csv");
        scoped.dialogs.onSaveFileName = [&](const QString& name, const QString& filters,
                                            QString* filter) {
            proposed = name;
            *filter = filters.section(";;", 0, 0);
            return path;
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QCOMPARE(scoped.dialogs.calls, 1);
        // The proposed name is "Трафик" plus the period's first and last days in ISO form, with a
        // .csv extension.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("Трафик %1_%2.csv")
                                                     .arg(sampleFirstDay().toString("yyyy-MM-dd"),
                                                          sampleLastDay().toString("yyyy-MM-dd")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // The file opens with a UTF-8 byte order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QList<QStringList> got;
        // CRLF line ends and ";" between cells.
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
            // The dialog opens with the CSV filter preselected.
            offered = *filter;
            *filter = filters.section(";;", 1, 1);
            return path;
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QCOMPARE(offered, QStringLiteral("Текст CSV для электронных таблиц (*.csv)"));
        // Exactly one out* file, with the extension the row expects: added when missing, replacing
        // .csv, and .HTM kept.
        QCOMPARE(QDir(m_dir->path()).entryList({"out*"}, QDir::Files), QStringList({written}));
        QFile f(m_dir->filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        QList<QStringList> got;
        bool inFoot = false;
        while (!xml.atEnd()) {
            xml.readNext();
            // Rows from <tfoot> on are totals and are skipped.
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
                // data-value holds a number cell's exact value; it is formatted with no decimals
                // to match gridRows.
                const QString text = xml.readElementText();
                got.last() << (value.isEmpty() ? text : QString::number(value.toDouble(), 'f', 0));
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(got, want);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void unwritableFileIsSaidAndNothingIsLeft()
    {
        writeSample();
        TForm1 form;
        prepareShapedReport(form);
        if (QTest::currentTestFailed())
            return;
        ScopedDialogs scoped;
        // A path in a folder that does not exist.
        const QString path = m_dir->filePath("missing/out.csv");
        scoped.dialogs.onSaveFileName = [&](const QString&, const QString&, QString*) {
            return path;
        };
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts.first().startsWith("Не удалось записать файл " +
                                                     QDir::toNativeSeparators(path)),
                 qPrintable(m_reports->texts.first()));
        // No partial file is left behind.
        QVERIFY(!QFileInfo::exists(path));
        // A cancelled dialog writes nothing and says nothing.
        m_reports->texts.clear();
        // An empty name means the dialog was cancelled.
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
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        // Neither the save dialog nor the preview opens; each button gives its own message.
        QCOMPARE(scoped.dialogs.calls, 0);
        QCOMPARE(m_reports->texts, QStringList({"Отчёт не сформирован: нечего записывать",
                                                "Отчёт не сформирован: нечего печатать"}));
    }

    // --- report tab: printing --------------------------------------------------

    static int pdfPages(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        // Counts page objects in the PDF text: "/Type /Page" not followed by "s", so the "/Pages"
        // tree node does not count.
        QRegularExpressionMatchIterator page =
            QRegularExpression("/Type\\s*/Page(?!s)").globalMatch(QString::fromLatin1(f.readAll()));
        int pages = 0;
        for (; page.hasNext(); page.next())
            ++pages;
        return pages;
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
        // The stub preview points the printer at a PDF file and paints once, as a preview would.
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
        // At least two table pages plus one page per chart.
        QVERIFY2(all >= 2 + 3, qPrintable(QString("%1 pages for %2 rows").arg(all).arg(rows)));
        // The threshold at half the largest row leaves a few.
        double largest = 0;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            largest = std::max(largest, form.Query2->FieldByName("BYTESALL")->AsFloat());
        // Half the largest BYTESALL, converted to the Kbytes that SpinEdit1 takes.
        form.SpinEdit1->SetValue(int(largest / 1024 / 2));
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form.Query2->RecordCount() > 0 && form.Query2->RecordCount() < rows / 4);
        pdf = m_dir->filePath("few.pdf");
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        // One table page plus the three charts.
        QCOMPARE(pdfPages(pdf), 1 + 3);
        // Without rows there is nothing to draw: the table alone.
        form.SpinEdit1->SetValue(int(largest / 1024) + 1);
        // The threshold is now above the largest row. The box is toggled off and on because a
        // threshold change alone does not rebuild the filter.
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8)); // off
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8)); // on
        QCOMPARE(form.Query2->RecordCount(), 0);
        pdf = m_dir->filePath("none.pdf");
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        // With no rows there are no chart pages, just one page of table.
        QCOMPARE(pdfPages(pdf), 1);
        // Three prints, three previews.
        QCOMPARE(scoped.dialogs.calls, 3);
        QVERIFY(m_reports->texts.isEmpty());
    }

    // --- charts tab -------------------------------------------------------------

    // The chart's bars as "label in+out", top bar first, in the chart's unit.
    static QStringList chartBars(TForm1& form)
    {
        QStringList out;
        QChart* chart = form.Charts->currentChart();
        if (!chart)
            return out;
        // Series 0 holds the stacked bars: set 0 incoming and set 1 outgoing per category.
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().value(0));
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        if (!series || !axis)
            return out;
        // From the last category down, since in a horizontal bar chart the last category is drawn
        // at the top.
        for (int i = axis->count() - 1; i >= 0; --i)
            out << QStringLiteral("%1 %2+%3")
                       .arg(axis->at(i))
                       .arg(series->barSets()[0]->at(i))
                       .arg(series->barSets()[1]->at(i));
        return out;
    }

    // The same from the grid's rows in a plain loop: sums by the field, the
    // largest `count` in Kbytes (the sample's totals stay under 10 Mbytes).
    static QStringList gridBars(TForm1& form, const QString& field, int count)
    {
        std::map<QString, std::pair<double, double>> sums;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            // Sums incoming and outgoing bytes per label over the shown rows.
            auto& sum = sums[form.Query2->FieldByName(field)->AsString()];
            sum.first += form.Query2->FieldByName("BYTESIN")->AsFloat();
            sum.second += form.Query2->FieldByName("BYTESOUT")->AsFloat();
        }
        std::vector<std::pair<QString, std::pair<double, double>>> sorted(sums.begin(), sums.end());
        // Largest total first; stable_sort keeps equal totals in the map's label order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.second.first + a.second.second > b.second.first + b.second.second;
        });
        QStringList out;
        for (int i = 0; i < count && i < int(sorted.size()); ++i) {
            const auto& [label, sum] = sorted[size_t(i)];
            // A total of 10 Mbytes or more would be shown in another unit, so this marker makes
            // the comparison fail visibly.
            if (sum.first + sum.second >= 10.0 * 1024 * 1024)
                return {"a total of 10 Mbytes or more"};
            // Kbytes to one decimal place; for example 1536 bytes gives 1.5.
            out << QStringLiteral("%1 %2+%3")
                       .arg(label)
                       .arg(std::round(sum.first / 1024 * 10) / 10)
                       .arg(std::round(sum.second / 1024 * 10) / 10);
        }
        return out;
    }

    void chartsFollowTheRowsTheGridShows()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        // The charts tab is the third.
        QCOMPARE(form.PageControl1->indexOf(form.TabSheet4), 2);
        QCOMPARE(form.PageControl1->tabText(2), QStringLiteral("Диаграммы"));
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        QCOMPARE(form.Charts->message(), QStringLiteral("Отчёт не сформирован: нажмите "
                                                        "«Сформировать» на вкладке «Отчёт по "
                                                        "трафику»"));
        // The report's status line is hidden while the charts tab is current.
        QVERIFY(!form.ReportStatus->isVisible());

        form.PageControl1->setCurrentWidget(form.TabSheet2);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        // Ten bars, the chart's default count.
        const QStringList people = gridBars(form, "NAME", 10);
        QCOMPARE(people.size(), 10);
        QCOMPARE(chartBars(form), people);
        form.Charts->setCurrentKind(TrafficChartKind::Sites);
        QCOMPARE(chartBars(form), gridBars(form, "SITE", 10));

        // The per-day total adds up to the report's total traffic.
        const double reportTotal = shownSum(form, "BYTESALL");
        form.Charts->setCurrentKind(TrafficChartKind::Daily);
        auto* line = qobject_cast<QLineSeries*>(form.Charts->currentChart()->series().value(0));
        QVERIFY(line);
        QCOMPARE(line->count(), int(sampleFirstDay().daysTo(sampleLastDay()) + 1));
        double days = 0;
        for (int i = 0; i < line->count(); ++i)
            days += line->at(i).y();
        // Up to 0.05 Kbytes of rounding per day plus 0.01; 10 days allow 0.51 Kbytes.
        QVERIFY2(std::abs(days - reportTotal / 1024) < line->count() * 0.05 + 0.01,
                 qPrintable(QString("%1 Kbytes over the days, %2 in the report")
                                .arg(days)
                                .arg(reportTotal / 1024)));

        // A threshold typed on the report tab: the bars are the rows left.
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        const int all = form.Query2->RecordCount();
        // 40 Kbytes on BYTESALL; the check box click then builds the filter.
        form.SpinEdit1->SetValue(40);
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form.Query2->RecordCount() > 0 && form.Query2->RecordCount() < all);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        form.Charts->setCurrentKind(TrafficChartKind::Sites);
        // TopCount limits the bars to 5.
        form.Charts->TopCount->setValue(5);
        QCOMPARE(chartBars(form), gridBars(form, "SITE", 5));
        form.Charts->setCurrentKind(TrafficChartKind::People);
        QCOMPARE(chartBars(form), gridBars(form, "NAME", 5));
        // The filtered top five differ from the unfiltered first five.
        QVERIFY(chartBars(form) != people.mid(0, 5));
        QVERIFY(m_reports->texts.isEmpty());
    }

    void aSiteBarSelectsItsRowsInTheGrid()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        form.Charts->setCurrentKind(TrafficChartKind::Sites);
        QChart* chart = form.Charts->currentChart();
        QVERIFY(chart);
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().value(0));
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        // The top bar is the last category.
        const int top = axis->count() - 1;
        const QString site = axis->at(top);
        // Halfway along the top bar's incoming part, mapped from chart values to scene and then to
        // view coordinates.
        const QPoint at = form.Charts->ChartView->mapFromScene(chart->mapToScene(
            chart->mapToPosition(QPointF(series->barSets()[0]->at(top) / 2, top), series)));
        QTest::mouseClick(form.Charts->ChartView->viewport(), Qt::LeftButton, {}, at);

        // Clicking a bar switches to the report tab.
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
        std::vector<int> positions;
        const TField* field = form.Query2->FieldByName("SITE");
        // The site's positions in the view, in ascending order.
        for (int p = 0; p < form.Query2->ViewCount(); ++p)
            if (form.Query2->ViewValue(p, field).toString() == site)
                positions.push_back(p);
        QVERIFY(positions.size() > 1);
        QCOMPARE(form.AdDBGrid2->SelectedRows(), positions);
        // RecNo counts from 1, so the current record is the first selected.
        QCOMPARE(form.Query2->RecNo(), positions.front() + 1);
        const int lastTop = form.Query2->ViewCount() - form.AdDBGrid2->VisibleRowCount();
        // The first selected row scrolls to the top, clamped to the last full page: 100 rows, 20
        // visible and a first match at 90 give 80.
        QCOMPARE(form.AdDBGrid2->TopRow(), std::max(0, std::min(positions.front(), lastTop)));
        QCOMPARE(form.StatusBar1->currentMessage(),
                 QString("Выделено строк: %1 (%2)").arg(positions.size()).arg(site));

        // The chosen rows on screen are painted as selected, the others not.
        QTest::qWait(50);
        const QImage image = form.AdDBGrid2->viewport()->grab().toImage();
        // The highlight of an active or inactive window (the grab may see either).
        const QPalette palette = form.AdDBGrid2->palette();
        const QColor highlights[] = {palette.color(QPalette::Active, QPalette::Highlight),
                                     palette.color(QPalette::Inactive, QPalette::Highlight)};
        int marked = 0, others = 0;
        for (int p = 0; p < form.AdDBGrid2->VisibleRowCount(); ++p) {
            const int position = form.AdDBGrid2->TopRow() + p;
            // Column 2 of grid row p + 1, under the title row.
            const QRect cell = form.AdDBGrid2->CellRect(2, p + 1);
            // binary_search needs positions sorted, which the ascending loop ensures.
            const bool chosen = std::binary_search(positions.begin(), positions.end(), position);
            // Left of the text, which is drawn in the highlight's text colour.
            const QColor pixel(image.pixel(cell.left() + 1, cell.center().y()));
            const bool painted = pixel == highlights[0] || pixel == highlights[1];
            QCOMPARE(painted, chosen);
            (chosen ? marked : others) += 1;
        }
        // Both kinds of row were on screen, so the check was not vacuous.
        QVERIFY(marked > 0 && others > 0);

        // A click on a row lets them go.
        QTest::mouseClick(form.AdDBGrid2->viewport(), Qt::LeftButton, {},
                          form.AdDBGrid2->CellRect(1, 2).center());
        // A click on a row clears the selection.
        QVERIFY(form.AdDBGrid2->SelectedRows().empty());
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The per-day series is read when the preview is asked for: a failure
    // is said there, and no preview opens.
    void aChartThatCannotBeReadIsSaidBeforeThePreview()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->RecordCount() > 0);
        // users.db is moved away after the report, so the per-day read fails.
        QVERIFY(QFile::rename(m_dir->filePath("users.db"), m_dir->filePath("users.bak")));
        ScopedDialogs scoped;
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        // No preview opened; one report names users.db.
        QCOMPARE(scoped.dialogs.calls, 0);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts.first().contains("users.db"),
                 qPrintable(m_reports->texts.first()));
        // The tab says it in its line.
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        form.Charts->setCurrentKind(TrafficChartKind::Daily);
        QVERIFY2(form.Charts->message().startsWith("Диаграмма не построена: "),
                 qPrintable(form.Charts->message()));
        // The tab shows the failure without a second report.
        QCOMPARE(m_reports->texts.size(), 1);
    }

    void chartIsSavedAsPngOrSvg_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("png, no extension") << 0 << "chart"
                                           << "chart.png";
        QTest::newRow("svg over the proposed .png") << 1 << "chart.png"
                                                    << "chart.svg";
        QTest::newRow("svg") << 1 << "chart.SVG"
                             << "chart.SVG";
        QTest::newRow("svg, another extension kept") << 1 << "chart.pic"
                                                     << "chart.pic";
    }
    void chartIsSavedAsPngOrSvg()
    {
        QFETCH(int, type);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        writeSample();
        TForm1 form;
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        ScopedDialogs scoped;
        QString proposed;
        scoped.dialogs.onSaveFileName = [&](const QString& name, const QString& filters,
                                            QString* filter) {
            proposed = name;
            *filter = filters.section(";;", type, type);
            return m_dir->filePath(chosen);
        };
        QTest::mouseClick(form.Charts->SaveButton, Qt::LeftButton);
        // Always proposed with .png, named after the period.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("Диаграмма %1_%2.png")
                                                     .arg(sampleFirstDay().toString("yyyy-MM-dd"),
                                                          sampleLastDay().toString("yyyy-MM-dd")));
        // The extension is added when missing, a .png is replaced for SVG, and .SVG or any other
        // extension is kept.
        QCOMPARE(QDir(m_dir->path()).entryList({"chart*"}, QDir::Files), QStringList({written}));
        QFile f(m_dir->filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(512);
        // The PNG signature, or an <svg element within the first 512 bytes.
        QVERIFY(type == 0 ? head.startsWith("\x89PNG") : head.contains("<svg"));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // --- menus: the log folder and the about box ----------------------------------

    void missingLogShowsANoticeThatSetsTheFolder()
    {
        writeStaff({{1, QStringLiteral("Иванов Иван")}});
        // No trailing separator; the notice shows the folder with one.
        writeSetting("LogDirectory", m_dir->filePath("nowhere"));
        TForm1 form;
        showActive(form);
        form.PageControl1->setCurrentIndex(0);
        QVERIFY(form.LogNotice->isVisible());
        QCOMPARE(form.LogNoticeLabel->text(),
                 "Папка журнала прокси-сервера " +
                     QDir::toNativeSeparators(m_dir->filePath("nowhere") + "/") + " не найдена.");
        QCOMPARE(m_reports->texts.size(), 1); // the open's own error, said once
        QVERIFY(!form.Query1->Active());

        // A folder without the log.
        QDir().mkpath(m_dir->filePath("empty"));
        ScopedDialogs scoped;
        // The folder dialog returns a folder without the log.
        scoped.dialogs.onFolderName = [&](const QString&) { return m_dir->filePath("empty"); };
        QTest::mouseClick(form.LogNoticeButton, Qt::LeftButton);
        QCOMPARE(form.LogNoticeLabel->text(),
                 "В папке журнала прокси-сервера " +
                     QDir::toNativeSeparators(m_dir->filePath("empty") + "/") +
                     " нет файла history.dbf.");
        QVERIFY(form.LogNotice->isVisible());

        // The folder with the log: opened at once, stored at once.
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        // Returns the real log folder; N5 opens the same dialog from the menu.
        scoped.dialogs.onFolderName = [&](const QString&) { return m_dir->filePath(m_logName); };
        form.N5->trigger();
        QVERIFY(form.Query1->Active());
        QCOMPARE(form.Query1->RecordCount(), 1);
        QVERIFY(!form.LogNotice->isVisible());
        QCOMPARE(form.LogDirectory(), logDir());
        // Stored at once, without waiting for close.
        QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value("TForm1/LogDirectory").toString(),
                 logDir());
        // A cancelled dialog changes nothing.
        scoped.dialogs.onFolderName = [](const QString&) { return QString(); };
        form.N5->trigger();
        QCOMPARE(form.LogDirectory(), logDir());
        // Three dialog calls: the notice button, then the menu twice.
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
        // The notice is hidden when the log opened.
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
        // Receives the about dialog instead of it being shown.
        scoped.dialogs.onDialog = [&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("О программе"));
            text = dialog.findChild<QLabel*>("AboutText")->text();
        };
        form.N6->trigger();
        QCOMPARE(scoped.dialogs.calls, 1);
        const QStringList lines = text.split('\n');
        QVERIFY2(lines.first().startsWith("Учёт Internet-трафика, версия "), qPrintable(text));
        QVERIFY(text.contains("Лицензия: "));
        QVERIFY(lines.contains("Журнал прокси-сервера: " +
                               QDir::toNativeSeparators(logDir() + "history.dbf")));
        QVERIFY(lines.contains("Рабочая папка: " + QDir::toNativeSeparators(m_dir->path())));
        QVERIFY(lines.contains("Файл настроек: " + QDir::toNativeSeparators(iniPath())));
    }

    // --- grid layouts remembered ---------------------------------------------------

    static QString layoutOf(const TDBGrid* grid)
    {
        QStringList parts;
        for (int i = 0; i < grid->Columns()->Count(); ++i) {
            const TColumn* c = grid->Columns()->Items(i);
            // For example "SITE:271:1": field, width, and visibility as 1 or 0.
            parts << QString("%1:%2:%3").arg(c->FieldName()).arg(c->Width()).arg(c->Visible());
        }
        return parts.join(',');
    }

    void gridLayoutsAndTheReportOrderComeBack()
    {
        writeSample();
        QString log, raw, report;
        {
            TForm1 form;
            showActive(form);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            // Changes on all three grids: moved, resized and hidden columns.
            form.AdDBGrid1->Columns()->Move(0, 3);
            form.AdDBGrid1->Columns()->Items(1)->SetWidth(77);
            form.DBGrid2->Columns()->Items(2)->SetVisible(false);
            form.AdDBGrid2->Columns()->Move(6, 0);
            form.AdDBGrid2->Columns()->Items(2)->SetWidth(150);
            form.AdDBGrid2->Columns()->Items(4)->SetVisible(false);
            // Sorting by SITE joins the report's own TimeAll order.
            form.AdDBGrid2->SortByField(form.Query2->FieldByName("SITE"));
            QVERIFY(form.Query2->SQL().join(' ').endsWith(" ORDER BY TIMEALL,SITE"));
            log = layoutOf(form.AdDBGrid1);
            raw = layoutOf(form.DBGrid2);
            report = layoutOf(form.AdDBGrid2);
            form.close();
        }
        TForm1 form;
        showActive(form);
        QCOMPARE(layoutOf(form.AdDBGrid1), log);
        QCOMPARE(layoutOf(form.DBGrid2), raw);
        QCOMPARE(layoutOf(form.AdDBGrid2), report);
        QVERIFY(!form.AdDBGrid2->Columns()->Items(4)->Visible());
        // The next report is in the stored order, and keeps it when rebuilt.
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // The next report uses the stored order.
        QVERIFY(
            form.Query2->SQL().join(' ').endsWith(" group by Site, Name order by TIMEALL,SITE"));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // Rebuilt, the report keeps that order.
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" order by TIMEALL,SITE"));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // A stored layout that does not name exactly the grid's columns is
    // ignored; so is an order naming anything but report columns.
    void storedLayoutThatNoLongerFitsIsIgnored_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("order");
        // Names the seven report columns; the rows below spoil it in different ways.
        const QString ok = "Times:46:1,SITE:271:1,NAME:89:1,BYTESIN:96:1,BYTESOUT:64:1,"
                           "BYTESALL:80:1,TimeAll:65:1";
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
            // The layout the window shows when nothing is stored.
            design = layoutOf(form.AdDBGrid2);
        }
        writeSetting("AdDBGrid2_Layout", layout);
        writeSetting("AdDBGrid2_Order", order);
        TForm1 form;
        showActive(form);
        QCOMPARE(layoutOf(form.AdDBGrid2), design);
        form.BitBtn2Click();
        // The report keeps its own TimeAll order, and the stored one is ignored.
        QVERIFY(form.Query2->SQL().join(' ').endsWith(" group by Site, Name order by TimeAll"));
        QVERIFY(m_reports->texts.isEmpty());
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
