/*
 * Runs the trafficreport executable as a child process on sample logs written into a fresh
 * temporary folder, and compares its report rows with the rows the TForm1 window produces in this
 * process for the same files, period and thresholds. Each output format (TSV, CSV, HTML, XLSX) is
 * parsed back into the same "SITE|NAME|in|out|all|time|times" text, with numbers rewritten at 17
 * significant digits, so rows from any source compare as plain strings. init() gives each test its
 * own folders and points XDG_CONFIG_HOME at the test's config folder for both processes, and
 * cleanup() fails the test if the window reported any error. Further tests cover exit codes 1 and
 * 2, help, version, period presets, sorting, locales and linked libraries.
 */
#include "../report/XlsxReader.h"
#include "SampleLog.h"
#include "app/MainWindow.h"
#include "app/ReportTab.h"
#include "controls/DateTimePicker.h"
#include "controls/MessageReceivers.h"
#include "controls/SpinEdit.h"
#include "report/ReportPeriod.h"
#include "settings/SettingsFile.h"
#include "support/Environment.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// trafficreport run as a program on sample log folders, its rows against
// the rows the window's "Сформировать" shows on the same files.
class TestTrafficReport : public QObject
{
    Q_OBJECT

private:
    // Recreated in init() and deleted in cleanup(), so each test starts without log, work or
    // config files left by an earlier test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window under the system's format settings and clock, as the
    // program runs; its error reports kept instead of shown.
    std::unique_ptr<TestEnvironment> m_env;
    // Its onError handler appends to m_errors instead of showing a dialog; cleanup() requires
    // m_errors to be empty.
    MessageReceivers m_messages;
    QStringList m_errors;

    // logDir() ends with "/", so file names are appended directly (logDir() + "history.dbf");
    // workDir() and configDir() do not, so callers add the separator themselves ("/users.db").
    QString logDir() const { return m_dir->filePath(QStringLiteral("log")) + QLatin1Char('/'); }
    QString workDir() const { return m_dir->filePath(QStringLiteral("work")); }
    QString configDir() const { return m_dir->filePath(QStringLiteral("config")); }

    // code stays -1, and out and err stay empty, when the child does not finish normally; -1 then
    // fails every check against 0, 1 or 2.
    struct Run
    {
        int code = -1;
        QByteArray out;
        QByteArray err;
    };

    // The program in the work folder, its settings in the test's config folder.
    Run run(const QStringList& arguments, const QString& locale = QString(),
            const QString& folder = QString()) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child looks for its settings under the test's config folder, which is the same one
        // init() sets for the window, so both read the same trafficacct.ini.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        // With no locale given, the child inherits this process's locale; LC_ALL is set as well as
        // LANG because LC_ALL takes precedence over LANG.
        if (!locale.isEmpty()) {
            env.insert(QStringLiteral("LC_ALL"), locale);
            env.insert(QStringLiteral("LANG"), locale);
        }
        process.setProcessEnvironment(env);
        // The default working folder is the work folder, which is where the program looks for its
        // files when --work-dir is left out.
        process.setWorkingDirectory(folder.isEmpty() ? workDir() : folder);
        process.start(QStringLiteral(TRAFFICREPORT_PATH), arguments);
        Run out;
        // The wait is capped at 300000 ms, which is five minutes; a timeout or crash returns the
        // empty Run with code -1.
        if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
            return out;
        out.code = process.exitCode();
        out.out = process.readAllStandardOutput();
        out.err = process.readAllStandardError();
        return out;
    }

    void writeSample(int records = 4000)
    {
        SampleLogOptions options;
        options.records = records;
        options.seed = 7;
        // The log goes to logDir() and the program's other files go to workDir();
        // failuresExitWithOne later removes users.db and ip.db from workDir().
        writeSampleLog(logDir(), workDir(), options);
    }

    // Seventeen significant digits are enough to tell any two doubles apart, so two cells print
    // the same text only if their values are identical; for example, 1024.0 prints as "1024".
    static QString number(double value) { return QString::number(value, 'g', 17); }

    // A row as "SITE|NAME|in|out|all|time|times".
    static QString rowText(const QStringList& cells) { return cells.join(QLatin1Char('|')); }

    // The report the window shows for a period and thresholds, its rows in
    // the grid's order.
    QStringList windowRows(const ReportPeriod& period, const ReportThresholds& thresholds)
    {
        // The window runs in the work folder, as the child does by default, and the stored
        // LogDirectory points it at the sample log.
        QDir::setCurrent(workDir());
        SettingsFile(true, SettingsFile::defaultName(true))
            .writeString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"), logDir());
        TForm1 form;
        form.DateTimePicker1->SetDate(period.from);
        form.DateTimePicker2->SetDate(period.to);
        form.CheckBox2->setChecked(thresholds.trafficOn);
        form.SpinEdit1->SetValue(int(thresholds.kilobytes));
        form.CheckBox3->setChecked(thresholds.timeOn);
        form.SpinEdit4->SetValue(int(thresholds.seconds));
        // The report is built first and the thresholds are applied to it afterwards; shownReport()
        // then returns the filtered grid.
        form.BitBtn2Click();
        form.ApplyReportThresholds();
        const ReportTable table = form.reportTab()->shownReport();
        QStringList rows;
        for (const auto& row : table.rows) {
            QStringList cells;
            // Cells follow the order of reportColumns(), and each one is matched to a grid column
            // by field name ignoring case, so the grid's column order does not matter. Text
            // columns are kept as strings and the others go through number(); a wanted field with
            // no grid column is simply missing from the row.
            for (const ReportColumn& wanted : reportColumns()) {
                for (size_t c = 0; c < table.columns.size(); ++c) {
                    if (table.columns[c].field.compare(wanted.field, Qt::CaseInsensitive) != 0)
                        continue;
                    cells << (wanted.kind == ReportColumnKind::Text ? row[c].toString()
                                                                    : number(row[c].toDouble()));
                }
            }
            rows << rowText(cells);
        }
        form.close();
        // Moves out of the temporary tree before returning, so later runs and the removal of m_dir
        // do not take place inside the work folder.
        QDir::setCurrent(QDir::tempPath());
        return rows;
    }

    // The rows of the program's TSV output; its first line names the columns.
    static QStringList tsvRows(const QByteArray& tsv)
    {
        QStringList lines = QString::fromUtf8(tsv).split(QLatin1Char('\n'));
        // An error comes back as a one-element list, so QCOMPARE against the expected rows fails
        // and prints the message.
        if (lines.isEmpty() || lines.first() != QStringLiteral("SITE\tNAME\tBYTESIN\tBYTESOUT\t"
                                                               "BYTESALL\tTimeAll\tTimes"))
            return {QStringLiteral("bad title line")};
        lines.removeFirst();
        // Because the output ends with "\n", splitting it leaves an empty last element; if that
        // element is not empty, the final line end is missing.
        if (lines.isEmpty() || !lines.last().isEmpty())
            return {QStringLiteral("no final line end")};
        lines.removeLast();
        QStringList rows;
        for (const QString& line : lines) {
            QStringList cells = line.split(QLatin1Char('\t'));
            // Only columns 2 and beyond are numbers; "1024.0" becomes "1024", so differences in
            // number formatting do not affect the comparison.
            for (int c = 2; c < cells.size(); ++c)
                cells[c] = number(cells[c].toDouble());
            rows << rowText(cells);
        }
        return rows;
    }

    // The rows of a CSV output: BOM, ";", CR LF, the titles first.
    static QStringList csvRows(const QByteArray& csv)
    {
        // EF BB BF is the UTF-8 byte-order mark; mid(3) removes it before decoding.
        if (!csv.startsWith("\xEF\xBB\xBF"))
            return {QStringLiteral("no byte-order mark")};
        QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
        // At least the title line plus the empty piece after the final CR LF must be present; both
        // are removed before the data rows are parsed.
        if (lines.size() < 2 || !lines.last().isEmpty())
            return {QStringLiteral("no final line end")};
        lines.removeFirst();
        lines.removeLast();
        QStringList rows;
        for (const QString& line : lines) {
            QStringList cells;
            // Cells holding ";" or '"' are quoted.
            QString cell;
            bool quoted = false;
            for (int i = 0; i < line.size(); ++i) {
                const QChar c = line[i];
                if (quoted) {
                    // Inside quotes, a doubled quote stands for one literal quote, and a single
                    // quote closes the cell; for example, "a""b" is read as a"b.
                    if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == '"') {
                        cell += c;
                        ++i;
                    } else if (c == QLatin1Char('"')) {
                        quoted = false;
                    } else {
                        cell += c;
                    }
                } else if (c == QLatin1Char('"')) {
                    quoted = true;
                } else if (c == QLatin1Char(';')) {
                    cells << cell;
                    cell.clear();
                } else {
                    cell += c;
                }
            }
            // The last cell has no ";" after it, so it is added once the line ends.
            cells << cell;
            for (int c = 2; c < cells.size(); ++c)
                cells[c] = number(QString(cells[c]).replace(QLatin1Char(','), '.').toDouble());
            rows << rowText(cells);
        }
        return rows;
    }

    // The rows of the page's table body: text cells as shown, number cells
    // by their exact data-value.
    static QStringList htmlRows(const QByteArray& html)
    {
        QXmlStreamReader xml(html);
        QStringList rows;
        QStringList cells;
        bool inBody = false;
        while (!xml.atEnd()) {
            xml.readNext();
            // Only cells inside tbody are collected, which leaves out the header and any footer
            // rows.
            if (xml.isStartElement() && xml.name() == QLatin1String("tbody"))
                inBody = true;
            else if (xml.isEndElement() && xml.name() == QLatin1String("tbody"))
                inBody = false;
            else if (inBody && xml.isStartElement() && xml.name() == QLatin1String("td")) {
                const QString value =
                    xml.attributes().value(QStringLiteral("data-value")).toString();
                // readElementText() consumes everything up to the closing td, so the next token
                // read is the one after that cell.
                const QString text = xml.readElementText();
                // When a cell has a data-value, that exact number is used rather than the shown
                // text, so --unit kbytes can change the text and still be checked against the
                // window's numbers.
                cells << (value.isEmpty() ? text : number(value.toDouble()));
            } else if (inBody && xml.isEndElement() && xml.name() == QLatin1String("tr")) {
                // A row is emitted at its closing tr, and its cells are cleared for the next row.
                rows << rowText(cells);
                cells.clear();
            }
        }
        if (xml.hasError())
            return {QStringLiteral("not well-formed: ") + xml.errorString()};
        return rows;
    }

    // The rows of a workbook, between its frozen titles and its totals row,
    // whose sums are checked against the rows.
    QStringList xlsxRows(const QByteArray& bytes) const
    {
        // The bytes are written to a file because readXlsx reads from a path.
        const QString path = m_dir->filePath(QStringLiteral("read-back.xlsx"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {QStringLiteral("cannot write ") + path};
        file.close();
        const XlsxSheet sheet = readXlsx(path);
        if (!sheet.error.isEmpty())
            return {sheet.error};
        const int columns = int(reportColumns().size());
        QStringList rows;
        std::vector<double> sums(size_t(columns), 0.0);
        // The last row of the sheet is taken as the totals row, and the data rows run from the
        // first row below the frozen titles up to it.
        const int totals = sheet.rowCount() - 1;
        for (int r = sheet.frozenRows; r < totals; ++r) {
            QStringList cells;
            for (int c = 0; c < columns; ++c) {
                const XlsxCell* cell = sheet.at(r, c);
                // A missing cell becomes empty text; numeric cells go through number() and are
                // also added to the sum for their column.
                cells << (!cell ? QString() : cell->number ? number(cell->value) : cell->text);
                if (cell && cell->number)
                    sums[size_t(c)] += cell->value;
            }
            rows << rowText(cells);
        }
        // Each numeric column's total must equal the sum of its rows exactly, with the rows added
        // in sheet order; the text columns 0 and 1 are not checked.
        for (int c = 2; c < columns; ++c)
            if (!sheet.at(totals, c) || sheet.at(totals, c)->value != sums[size_t(c)])
                return {QStringLiteral("the totals row differs from the rows' sums")};
        return rows;
    }

    static QStringList thresholdArguments(const ReportThresholds& t)
    {
        // A threshold that is switched off is passed as "off"; otherwise its value is passed as
        // the number.
        return {QStringLiteral("--min-kbytes"),
                t.trafficOn ? QString::number(t.kilobytes) : QStringLiteral("off"),
                QStringLiteral("--min-seconds"),
                t.timeOn ? QString::number(t.seconds) : QStringLiteral("off")};
    }

    static QStringList periodArguments(const ReportPeriod& p)
    {
        // Qt::ISODate writes days as yyyy-MM-dd, the form the program accepts (a regional form
        // like dd.MM.yyyy is rejected in badCommandLinesExitWithTwo).
        return {QStringLiteral("--from"), p.from.toString(Qt::ISODate), QStringLiteral("--to"),
                p.to.toString(Qt::ISODate)};
    }

    QStringList baseArguments() const
    {
        return {QStringLiteral("--log-dir"), logDir(), QStringLiteral("--work-dir"), workDir()};
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as "unreadable" rather than as empty bytes, so a
        // missing output does not look like an empty report.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The window in this process reads the same config folder that run() gives the child.
        qputenv("XDG_CONFIG_HOME", configDir().toUtf8());
        m_errors.clear();
        m_messages.onError = [this](QWidget*, const QString& text) { m_errors << text; };
        m_env = std::make_unique<TestEnvironment>();
        // The window sees the current time and the system's format settings, as the child does,
        // and its messages go to m_messages.
        m_env->setNow(QDateTime::currentDateTime());
        m_env->setFormatSettings(systemFormatSettings());
        m_env->setPart<UserMessages>(&m_messages);
    }
    void cleanup()
    {
        // Any error the window reported fails the test, and the failure text lists the messages.
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        m_env.reset();
        m_dir.reset();
    }

    void rowsEqualTheWindowsRows_data()
    {
        // For example, "part of the log" reports from the sample's first day + 3 to its last day −
        // 5.
        QTest::addColumn<int>("firstDay"); // days after the sample's first day
        QTest::addColumn<int>("lastDay");  // days before the sample's last day
        QTest::addColumn<bool>("trafficOn");
        QTest::addColumn<int>("kilobytes");
        QTest::addColumn<bool>("timeOn");
        QTest::addColumn<int>("seconds");
        QTest::newRow("whole log, no thresholds") << 0 << 0 << false << 0 << false << 0;
        QTest::newRow("part of the log") << 3 << 5 << false << 0 << false << 0;
        QTest::newRow("traffic threshold") << 0 << 0 << true << 20 << false << 0;
        QTest::newRow("time threshold") << 0 << 0 << false << 0 << true << 60;
        QTest::newRow("both thresholds") << 1 << 1 << true << 5 << true << 30;
    }
    void rowsEqualTheWindowsRows()
    {
        QFETCH(int, firstDay);
        QFETCH(int, lastDay);
        QFETCH(bool, trafficOn);
        QFETCH(int, kilobytes);
        QFETCH(bool, timeOn);
        QFETCH(int, seconds);
        writeSample();
        const ReportPeriod period{sampleFirstDay().addDays(firstDay),
                                  sampleLastDay().addDays(-lastDay)};
        ReportThresholds thresholds;
        thresholds.trafficOn = trafficOn;
        thresholds.kilobytes = kilobytes;
        thresholds.timeOn = timeOn;
        thresholds.seconds = seconds;

        const Run cli =
            run(baseArguments() + periodArguments(period) + thresholdArguments(thresholds));
        QCOMPARE(cli.code, 0);
        QCOMPARE(cli.err, QByteArray()); // quiet: standard error is no terminal
        const QStringList window = windowRows(period, thresholds);
        // Requiring more than three rows keeps the comparison from passing on two empty or nearly
        // empty reports.
        QVERIFY(window.size() > 3);
        QCOMPARE(tsvRows(cli.out), window);
        // A run without thresholds must give strictly more rows, which shows that the thresholds
        // really removed some.
        if (trafficOn || timeOn) {
            const Run all = run(baseArguments() + periodArguments(period) +
                                thresholdArguments(ReportThresholds()));
            QVERIFY(tsvRows(all.out).size() > window.size());
        }
    }

    void defaultsComeFromTheWindowsSettings()
    {
        writeSample();
        QDir().mkpath(configDir());
        QFile ini(configDir() + QStringLiteral("/trafficacct.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The stored settings switch the traffic threshold on at 20 and the time threshold off
        // ("False" with a capital letter); the 5 seconds are therefore ignored, which matches the
        // expected thresholds set below.
        ini.write(QStringLiteral("[TForm1]\nLogDirectory=%1\nCheckBox2_Checked=true\n"
                                 "SpinEdit1_Value=20\nCheckBox3_Checked=False\n"
                                 "SpinEdit4_Value=5\n")
                      .arg(logDir())
                      .toUtf8());
        ini.close();
        const ReportPeriod period{sampleFirstDay(), sampleLastDay()};
        ReportThresholds thresholds;
        thresholds.trafficOn = true;
        thresholds.kilobytes = 20;
        // No --log-dir, no thresholds, no --work-dir: the current folder.
        const Run cli = run(periodArguments(period));
        QCOMPARE(cli.code, 0);
        const QStringList window = windowRows(period, thresholds);
        QCOMPARE(tsvRows(cli.out), window);
        // An option given wins over the stored value.
        const Run all = run(periodArguments(period) + QStringList{"--min-kbytes", "off"});
        // With the traffic threshold overridden to off and the time threshold still off as stored,
        // the result must match a window with no thresholds.
        QCOMPARE(tsvRows(all.out), windowRows(period, ReportThresholds()));
        QVERIFY(tsvRows(all.out).size() > window.size());
    }

    void periodPresets_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate first = sampleFirstDay();
        const int y = first.year(), m = first.month();
        const QString ym = first.toString(QStringLiteral("yyyy-MM"));
        // A month preset covers the whole month; a decade preset splits it into days 1–10, 11–20
        // and 21 to the month's end, so in a 28-day month decade 3 runs from 21 to 28.
        QTest::newRow("month") << "month:" + ym << QDate(y, m, 1)
                               << QDate(y, m, first.daysInMonth());
        QTest::newRow("decade 1") << "decade:" + ym + ":1" << QDate(y, m, 1) << QDate(y, m, 10);
        QTest::newRow("decade 2") << "decade:" + ym + ":2" << QDate(y, m, 11) << QDate(y, m, 20);
        QTest::newRow("decade 3") << "decade:" + ym + ":3" << QDate(y, m, 21)
                                  << QDate(y, m, first.daysInMonth());
    }
    void periodPresets()
    {
        QFETCH(QString, preset);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        writeSample();
        const QStringList off = thresholdArguments(ReportThresholds());
        const Run byPreset = run(baseArguments() + QStringList{"--period", preset} + off);
        QCOMPARE(byPreset.code, 0);
        // The preset must give the same rows as the window given the explicit first and last days.
        QCOMPARE(tsvRows(byPreset.out), windowRows({from, to}, ReportThresholds()));
    }

    void sameReportInEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("en_US") << "en_US.UTF-8";
        QTest::newRow("de_DE") << "de_DE.UTF-8";
        QTest::newRow("ja_JP") << "ja_JP.UTF-8";
    }
    void sameReportInEveryLocale()
    {
        QFETCH(QString, locale);
        // A smaller sample is used because each row runs the program twice.
        writeSample(1500);
        const QStringList arguments = baseArguments() +
                                      periodArguments({sampleFirstDay(), sampleLastDay()}) +
                                      thresholdArguments(ReportThresholds());
        const Run russian = run(arguments, QStringLiteral("ru_RU.UTF-8"));
        const Run other = run(arguments, locale);
        QCOMPARE(russian.code, 0);
        QCOMPARE(other.code, 0);
        QVERIFY(tsvRows(russian.out).size() > 3);
        // The whole output is compared byte for byte with the output under ru_RU.UTF-8, not just
        // the parsed rows.
        QCOMPARE(other.out, russian.out);
    }

    // A Squid log: the same report in every locale, its days in the time
    // zone the window's settings name even when every option is given.
    void squidLogInEveryLocaleAndTheStoredTimeZone()
    {
        SampleLogOptions options;
        options.records = 3000;
        options.seed = 7;
        options.squid = true;
        writeSampleLog(logDir(), workDir(), options);
        QDir().mkpath(configDir());
        // Each call rewrites the ini with only the SquidTimeZone key, so the second call replaces
        // the first zone.
        auto storeZone = [this](const char* zone) {
            QFile ini(configDir() + QStringLiteral("/trafficacct.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(QByteArray("[TForm1]\nSquidTimeZone=") + zone + "\n");
        };
        // A single day is reported, so records that the zone moves across midnight change the
        // result.
        const QDate day = sampleFirstDay().addDays(3);
        const QStringList arguments =
            baseArguments() + periodArguments({day, day}) + thresholdArguments(ReportThresholds());
        storeZone("UTC+04:00");
        const Run c = run(arguments, QStringLiteral("C.UTF-8"));
        const Run russian = run(arguments, QStringLiteral("ru_RU.UTF-8"));
        QCOMPARE(c.code, 0);
        QCOMPARE(russian.code, 0);
        QVERIFY(tsvRows(c.out).size() > 3);
        QCOMPARE(russian.out, c.out);
        storeZone("UTC-08:00");
        const Run west = run(arguments, QStringLiteral("C.UTF-8"));
        QCOMPARE(west.code, 0);
        QVERIFY(tsvRows(west.out).size() > 3);
        // Moving from UTC+4 to UTC−8 shifts times by 12 hours, so the same arguments must give a
        // different single-day report.
        QVERIFY(west.out != c.out);
    }

    void sortOrders_data()
    {
        QTest::addColumn<QString>("sort");
        // Keys are 1-based column numbers in row order (1 SITE, 2 NAME, 5 BYTESALL, 7 Times); for
        // example, {-7, 1} means Times descending, then SITE ascending.
        QTest::addColumn<QList<int>>("keys"); // columns of a row, negative descending
        QTest::newRow("total traffic descending") << "BYTESALL desc" << QList<int>{-5};
        QTest::newRow("person then server") << "name,site" << QList<int>{2, 1};
        QTest::newRow("files descending, then server") << "Times DESC, Site" << QList<int>{-7, 1};
    }
    void sortOrders()
    {
        QFETCH(QString, sort);
        QFETCH(QList<int>, keys);
        writeSample();
        const QStringList arguments = baseArguments() +
                                      periodArguments({sampleFirstDay(), sampleLastDay()}) +
                                      thresholdArguments(ReportThresholds());
        const Run sorted = run(arguments + QStringList{"--sort", sort});
        QCOMPARE(sorted.code, 0);
        const QStringList rows = tsvRows(sorted.out);
        QVERIFY(rows.size() > 3);
        // Each pair of neighbouring rows is compared key by key until one key differs; columns 2
        // and beyond compare as numbers and the first two as text. For example, with key -7, Times
        // 3 before Times 5 gives cmp -1, which is negated to 1 and fails the check.
        for (int i = 1; i < rows.size(); ++i) {
            const QStringList a = rows[i - 1].split('|'), b = rows[i].split('|');
            int order = 0;
            for (int key : keys) {
                const int c = std::abs(key) - 1;
                const int cmp = c >= 2 ? (a[c].toDouble() < b[c].toDouble()   ? -1
                                          : a[c].toDouble() > b[c].toDouble() ? 1
                                                                              : 0)
                                       : QString::compare(a[c], b[c]);
                order = key < 0 ? -cmp : cmp;
                if (order != 0)
                    break;
            }
            QVERIFY2(order <= 0, qPrintable(rows[i - 1] + " before " + rows[i]));
        }
        // The same rows as the default order.
        QStringList unsorted = tsvRows(run(arguments).out);
        QStringList resorted = rows;
        unsorted.sort();
        resorted.sort();
        QCOMPARE(resorted, unsorted);
    }

    void formatsRoundTrip_data()
    {
        QTest::addColumn<QStringList>("options");
        // The format comes from --format, ignoring case ("XLSX"), or otherwise from the --output
        // suffix (.csv, .html, .htm, .xlsx).
        QTest::addColumn<QString>("file"); // empty: standard output
        QTest::addColumn<QString>("kind");
        QTest::newRow("tsv to stdout") << QStringList{"--format", "tsv"} << ""
                                       << "tsv";
        QTest::newRow("csv to stdout") << QStringList{"--format", "csv"} << ""
                                       << "csv";
        QTest::newRow("html to stdout") << QStringList{"--format", "html"} << ""
                                        << "html";
        QTest::newRow("tsv file") << QStringList{"--format", "tsv"} << "out.txt"
                                  << "tsv";
        QTest::newRow("csv file by its suffix") << QStringList() << "out.csv"
                                                << "csv";
        QTest::newRow("html file by its suffix") << QStringList() << "out.html"
                                                 << "html";
        QTest::newRow("html file in Kbytes") << QStringList{"--unit", "kbytes"} << "out.htm"
                                             << "html";
        QTest::newRow("xlsx file by its suffix") << QStringList() << "out.xlsx"
                                                 << "xlsx";
        QTest::newRow("xlsx file by --format") << QStringList{"--format", "XLSX"} << "out.bin"
                                               << "xlsx";
        QTest::newRow("xlsx to stdout") << QStringList{"--format", "xlsx"} << ""
                                        << "xlsx";
    }
    void formatsRoundTrip()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, file);
        QFETCH(QString, kind);
        writeSample();
        const ReportPeriod period{sampleFirstDay(), sampleLastDay()};
        ReportThresholds thresholds;
        thresholds.trafficOn = true;
        thresholds.kilobytes = 10;
        QStringList arguments =
            baseArguments() + periodArguments(period) + thresholdArguments(thresholds) + options;
        // The output file is placed in the test's temporary folder, so m_dir removes it with the
        // rest.
        const QString path = m_dir->filePath(file);
        if (!file.isEmpty())
            arguments << QStringLiteral("--output") << path;
        const Run cli = run(arguments);
        QCOMPARE(cli.code, 0);
        QByteArray bytes = cli.out;
        // When writing to a file, nothing may reach standard output; the file's contents are
        // parsed instead.
        if (!file.isEmpty()) {
            QCOMPARE(cli.out, QByteArray());
            bytes = fileBytes(path);
        }
        // Any kind other than tsv, csv and xlsx is parsed as HTML.
        const QStringList rows = kind == QLatin1String("tsv")    ? tsvRows(bytes)
                                 : kind == QLatin1String("csv")  ? csvRows(bytes)
                                 : kind == QLatin1String("xlsx") ? xlsxRows(bytes)
                                                                 : htmlRows(bytes);
        QCOMPARE(rows, windowRows(period, thresholds));
    }

    void processLeavesTheFileTheWindowsPassLeaves()
    {
        // Two copies of the same half-processed log; the window processes
        // one, the program the other.
        writeSample(3000);
        const QByteArray original = fileBytes(logDir() + "history.dbf");
        const QString cliLog = m_dir->filePath(QStringLiteral("clilog")) + QLatin1Char('/');
        QDir().mkpath(cliLog);
        QVERIFY(QFile::copy(logDir() + "history.dbf", cliLog + "history.dbf"));

        const ReportPeriod period{sampleFirstDay(), sampleLastDay()};
        // The rows before processing are taken from the program's own copy of the log, which is
        // still identical to the window's copy at this point.
        const QStringList before =
            tsvRows(run({"--log-dir", cliLog, "--work-dir", workDir(), "--from",
                         period.from.toString(Qt::ISODate), "--to", period.to.toString(Qt::ISODate),
                         "--min-kbytes", "off", "--min-seconds", "off"})
                        .out);

        {
            QDir::setCurrent(workDir());
            SettingsFile(true, SettingsFile::defaultName(true))
                .writeString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"), logDir());
            TForm1 form;
            // The window processes its copy of the log in logDir().
            form.Button3Click();
            form.close();
            QDir::setCurrent(QDir::tempPath());
        }
        const Run cli =
            run({"--log-dir", cliLog, "--work-dir", workDir(), "--from",
                 period.from.toString(Qt::ISODate), "--to", period.to.toString(Qt::ISODate),
                 "--min-kbytes", "off", "--min-seconds", "off", "--process"});
        QCOMPARE(cli.code, 0);
        QCOMPARE(cli.err, QByteArray());
        const QByteArray windowFile = fileBytes(logDir() + "history.dbf");
        QVERIFY(windowFile != original);
        // The program's --process pass on its own copy must leave the file byte for byte as the
        // window's pass left the window's copy.
        QVERIFY(fileBytes(cliLog + "history.dbf") == windowFile);
        // The report made after the pass counts the records it processed.
        const QStringList after = tsvRows(cli.out);
        QCOMPARE(after, windowRows(period, ReportThresholds()));
        // The report made after the pass must differ from the one before it, showing that
        // processing changed what the report counts.
        QVERIFY(after != before);
    }

    void relativeFoldersAreTakenFromTheCurrentFolder()
    {
        writeSample(3000);
        const ReportPeriod period{sampleFirstDay(), sampleLastDay()};
        const QStringList options =
            periodArguments(period) + thresholdArguments(ReportThresholds());
        const QStringList absolute = tsvRows(run(baseArguments() + options).out);
        QVERIFY(absolute.size() > 3);
        // From the folder above both: "log" and "work" are its subfolders.
        const Run relative = run(QStringList{"--log-dir", "log", "--work-dir", "work"} + options +
                                     QStringList{"--process"},
                                 QString(), m_dir->path());
        QCOMPARE(relative.code, 0);
        QVERIFY2(relative.err.isEmpty(), relative.err.constData());
        // The pass worked on the same log the report read.
        QCOMPARE(tsvRows(relative.out), windowRows(period, ReportThresholds()));
        QVERIFY(tsvRows(relative.out) != absolute);
    }

    void failuresExitWithOne_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said"); // a part of the message
        QTest::newRow("missing log") << "log"
                                     << "history.dbf";
        QTest::newRow("missing staff list") << "users"
                                            << "users.db";
        QTest::newRow("missing IP map") << "ip"
                                        << "ip.db";
        QTest::newRow("log that is no table") << "garbage"
                                              << "history.dbf";
    }
    void failuresExitWithOne()
    {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        writeSample(500);
        if (damage == QLatin1String("log"))
            QVERIFY(QFile::remove(logDir() + "history.dbf"));
        else if (damage == QLatin1String("users"))
            QVERIFY(QFile::remove(workDir() + "/users.db"));
        else if (damage == QLatin1String("ip"))
            QVERIFY(QFile::remove(workDir() + "/ip.db"));
        else {
            QFile log(logDir() + "history.dbf");
            QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The log is overwritten with 700 bytes that are not a table.
            log.write(QByteArray(700, '\x7f'));
        }
        // Each damage is tried both with and without --process; both runs must exit with 1, write
        // nothing to standard output, and name the file in a message prefixed "trafficreport: "
        // with no usage text.
        for (const QStringList& extra : {QStringList(), QStringList{"--process"}}) {
            const Run cli =
                run(baseArguments() + periodArguments({sampleFirstDay(), sampleLastDay()}) + extra);
            QCOMPARE(cli.code, 1);
            QCOMPARE(cli.out, QByteArray());
            const QString err = QString::fromUtf8(cli.err);
            QVERIFY2(err.startsWith("trafficreport: ") && err.contains(said, Qt::CaseInsensitive),
                     qPrintable(err));
            QVERIFY(!err.contains(QStringLiteral("Использование")));
        }
    }

    void unwritableOutputExitsWithOne()
    {
        writeSample(500);
        const QString target = m_dir->filePath(QStringLiteral("no/such/folder/out.csv"));
        const Run cli = run(baseArguments() + periodArguments({sampleFirstDay(), sampleLastDay()}) +
                            QStringList{"--output", target});
        QCOMPARE(cli.code, 1);
        QVERIFY2(QString::fromUtf8(cli.err).contains("out.csv"), cli.err.constData());
        // The missing folders are not created, so no output file may appear.
        QVERIFY(!QFile::exists(target));
    }

    void badCommandLinesExitWithTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        // A fixed month is used because these runs must fail while checking arguments, whatever
        // the sample holds.
        const QStringList from{"--from", "2026-11-01"};
        const QStringList to{"--to", "2026-11-30"};
        QTest::newRow("nothing") << QStringList() << "--from";
        QTest::newRow("no end") << from << "--to";
        QTest::newRow("no start") << to << "--from";
        QTest::newRow("regional date") << QStringList{"--from", "01.11.2026"} + to << "01.11.2026";
        // The day does not exist in February, so the date must be rejected even though its form is
        // valid ISO.
        QTest::newRow("no such day") << QStringList{"--from", "2026-02-30"} + to << "2026-02-30";
        QTest::newRow("end before start") << QStringList{"--from", "2026-12-01"} + to << "--to";
        QTest::newRow("month 13") << QStringList{"--period", "month:2026-13"} << "month:2026-13";
        QTest::newRow("decade 4") << QStringList{"--period", "decade:2026-11:4"}
                                  << "decade:2026-11:4";
        QTest::newRow("period and dates")
            << QStringList{"--period", "month:2026-11"} + from << "--period";
        QTest::newRow("unknown column") << from + to + QStringList{"--sort", "Cost"} << "Cost";
        // A sort text with a ";" and further words is rejected as a whole, and the message must
        // name the offending part.
        QTest::newRow("SQL in the order")
            << from + to + QStringList{"--sort", "TimeAll; drop table x"} << "drop";
        QTest::newRow("bad direction") << from + to + QStringList{"--sort", "Site up"} << "Site up";
        QTest::newRow("unknown format") << from + to + QStringList{"--format", "xls"} << "xls";
        QTest::newRow("unknown unit") << from + to + QStringList{"--unit", "gb"} << "gb";
        QTest::newRow("negative threshold")
            << from + to + QStringList{"--min-kbytes", "-1"} << "-1";
        QTest::newRow("threshold no number")
            << from + to + QStringList{"--min-seconds", "abc"} << "abc";
        QTest::newRow("unknown option") << from + to + QStringList{"--colour"} << "--colour";
        QTest::newRow("stray argument") << from + to + QStringList{"extra"} << "extra";
        QTest::newRow("option twice") << from + to + to << "--to";
        QTest::newRow("value missing") << from + QStringList{"--to"} << "--to";
    }
    void badCommandLinesExitWithTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        writeSample(200);
        // Only --log-dir is added, so each failure comes from the tested arguments themselves.
        const Run cli = run(QStringList{"--log-dir", logDir()} + arguments);
        QCOMPARE(cli.code, 2);
        QCOMPARE(cli.out, QByteArray());
        const QString err = QString::fromUtf8(cli.err);
        QVERIFY2(err.startsWith("trafficreport: ") && err.contains(said), qPrintable(err));
        // Unlike the run failures that exit with 1, a bad command line also prints the usage text.
        QVERIFY2(err.contains(QStringLiteral("Использование: trafficreport")), qPrintable(err));
    }

    void helpAndVersion()
    {
        // Only the work folder exists and there is no sample, so help and version must not need a
        // log or staff files.
        QVERIFY(QDir().mkpath(workDir()));
        const Run help = run({"--help"});
        QCOMPARE(help.code, 0);
        QVERIFY(
            QString::fromUtf8(help.out).startsWith(QStringLiteral("Использование: trafficreport")));
        QVERIFY(help.out.contains("--process"));
        QCOMPARE(help.err, QByteArray());
        const Run version = run({"--version"});
        QCOMPARE(version.code, 0);
        const QStringList lines = QString::fromUtf8(version.out).split('\n');
        // The first line is the program name followed by the build's TRAFFIC_VERSION, and the
        // second line begins with the license text.
        QCOMPARE(lines.value(0), QStringLiteral("trafficreport " TRAFFIC_VERSION));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral(
                     "Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later)")),
                 version.out.constData());
    }

    void linksNoWidgets()
    {
#ifdef Q_OS_LINUX
        // ldd lists the shared libraries the executable loads; the program must pull in Qt Core
        // but neither Qt Widgets nor Qt Gui.
        const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
        if (ldd.isEmpty())
            QSKIP("no ldd");
        QProcess process;
        process.start(ldd, {QStringLiteral(TRAFFICREPORT_PATH)});
        QVERIFY(process.waitForFinished());
        const QByteArray libraries = process.readAllStandardOutput();
        QVERIFY(libraries.contains("libQt6Core"));
        QVERIFY2(!libraries.contains("libQt6Widgets") && !libraries.contains("libQt6Gui"),
                 libraries.constData());
#else
        QSKIP("checked with ldd on Linux");
#endif
    }
};

// QTEST_MAIN creates a QApplication, which the TForm1 windows built in this process need.
QTEST_MAIN(TestTrafficReport)
#include "tst_trafficreport.moc"
