/*
 * Runs the report and the per-day traffic grouping end to end against a small proxy log and staff
 * tables. initTestCase writes them once into a temporary folder, with the log under log/ and the
 * staff tables under work. Tests compare result rows through texts(), check column totals against
 * sums over the rows, ordering, login-first matching, and errors for a missing staff folder. A
 * ReportRequest opener hook changes the log on a second thread right after the report opens it.
 * ReportRows storage is checked separately without the fixture.
 */
#include "SampleLog.h"
#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/StaffTables.h"
#include "report/ReportCharts.h"
#include "report/ReportTable.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QtTest>
#include <numeric>
#include <thread>

// Declared before the first test data that holds it.
Q_DECLARE_METATYPE(ReportThresholds)

// A log of processed records, two people on three addresses, in a folder
// of its own; the staff tables in another.
class TestReportTable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The trailing separator lets callers append "history.dbf" directly.
    QString logDir() const { return m_dir.filePath("log/"); }
    // No trailing separator here, so callers append "/users.db" and similar names.
    QString workDir() const { return m_dir.filePath("work"); }

    // The per-record values tests vary; every other log field is written as a constant.
    struct Row
    {
        QString ip;
        QDate date;
        QString site;
        double duration;
        double in;
        double out;
    };

    void writeFixture(const std::vector<Row>& rows)
    {
        QDir().mkpath(logDir());
        QDir().mkpath(workDir());
        auto log = DbfFile::create(logDir() + "history.dbf", historyLayout());
        int id = 0;
        // Record ids count from 1. An invalid date is stored as a null value so the record has no
        // date. Every record logs in as "user", which the login test relies on.
        for (const Row& r : rows)
            log->appendRecord({double(++id), "PC", "user", "USER", r.ip, "WWW", 5, "http://x", 0.0,
                               r.duration, r.in, r.out,
                               r.date.isValid() ? QVariant(r.date) : QVariant(), "12:00:00",
                               r.site});
        ensureStaffTables(workDir());
        auto users = openTableFile(workDir() + "/users.db", false);
        users->appendRecord({1, QStringLiteral("Иванов Иван")});
        users->appendRecord({2, QStringLiteral("Петров Пётр")});
        auto ip = openTableFile(workDir() + "/ip.db", false);
        ip->appendRecord({QVariant(), "10.0.0.1", 1});
        ip->appendRecord({QVariant(), "10.0.0.2", 2});
        ip->appendRecord({QVariant(), "10.0.0.3", 1});
    }

    // Flattens each row to one "|"-joined line. Strings stay as they are, and anything else
    // becomes a whole number: 2000300.0 gives "2000300", and an invalid value gives "0".
    static QStringList texts(const ReportTable& table)
    {
        QStringList out;
        for (const auto& row : table.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.typeId() == QMetaType::QString ? v.toString()
                                                           : QString::number(v.toDouble(), 'f', 0));
            out << cells.join('|');
        }
        return out;
    }

private slots:
    // Rows kept compactly come back as appended, of the same types; a copy
    // keeps its rows when the original changes; rows are as wide as the
    // first one.
    void rowsComeBackAsAppended()
    {
        // Rows here are five cells wide, so the short row pushed later is padded to five.
        ReportRows rows = {{"http://a.ru", "Иванов", 1234567.0, 0.5, 3},
                           {"http://a.ru", QVariant(), 2.0, 0.0, 1}};
        // The copy must keep its two rows after the original is appended to and compacted.
        const ReportRows copy = rows;
        rows.push_back({"http://b.ru", "Петров", 1e15, 7.25, 2});
        rows.push_back({"short"});
        rows.compact();
        QCOMPARE(rows.size(), size_t(4));
        QCOMPARE(copy.size(), size_t(2));
        QCOMPARE(rows[0][0], QVariant("http://a.ru"));
        QCOMPARE(rows[0][1], QVariant("Иванов"));
        QCOMPARE(rows[0][2].typeId(), QMetaType::Double);
        QCOMPARE(rows[0][2].toDouble(), 1234567.0);
        QCOMPARE(rows[0][4].typeId(), QMetaType::Int);
        QVERIFY(!rows[1][1].isValid());
        QCOMPARE(rows[2][2].toDouble(), 1e15);
        QCOMPARE(rows[2][3].toDouble(), 7.25);
        QCOMPARE(rows[3].size(), size_t(5));
        QCOMPARE(rows[3][0], QVariant("short"));
        QVERIFY(!rows[3][1].isValid());
        // Cell access through at() past the row width throws std::out_of_range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, rows[0].at(5));
        QStringList seen;
        for (const auto& row : copy)
            seen << row[1].toString();
        QCOMPARE(seen, QStringList({"Иванов", ""}));
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDate d(2024, 3, 5);
        writeFixture({{"10.0.0.1", d, "a.ru", 100, 5000, 100},
                      {"10.0.0.3", d, "a.ru", 50, 1000, 20},
                      {"10.0.0.2", d, "b.ru", 400, 2000000, 300},
                      {"10.0.0.2", d.addDays(1), "b.ru", 7, 1, 1},
                      {"10.0.0.9", d, "c.ru", 9, 9, 9},
                      {"10.0.0.1", QDate(), "d.ru", 9, 9, 9}});
    }

    void runsTheReportOfThePeriod_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<ReportThresholds>("thresholds");
        QTest::addColumn<QStringList>("rows");
        const QDate d(2024, 3, 5);
        QTest::newRow("one day") << d << d << ReportThresholds()
                                 << QStringList({"a.ru|Иванов Иван|6000|120|6120|150|2",
                                                 "b.ru|Петров Пётр|2000000|300|2000300|400|1"});
        // The second day adds Петров's 7 s / 1 / 1 record: 2000001 in, 301 out, 2000302 all, 407
        // s, 2 records.
        QTest::newRow("two days") << d << d.addDays(1) << ReportThresholds()
                                  << QStringList({"a.ru|Иванов Иван|6000|120|6120|150|2",
                                                  "b.ru|Петров Пётр|2000001|301|2000302|407|2"});
        // 6 Kbytes is 6144 bytes, and Иванов's 6120 is below it, so only Петров remains.
        QTest::newRow("traffic above 6 Kbytes")
            << d << d << ReportThresholds{true, 6, false, 0}
            << QStringList({"b.ru|Петров Пётр|2000000|300|2000300|400|1"});
        // The comparison is strict: Иванов's 150 s is not above 150.
        QTest::newRow("time above 150 s")
            << d << d << ReportThresholds{false, 0, true, 150}
            << QStringList({"b.ru|Петров Пётр|2000000|300|2000300|400|1"});
        // A period whose end precedes its start gives no rows.
        QTest::newRow("end before start")
            << d << d.addDays(-1) << ReportThresholds() << QStringList();
    }
    void runsTheReportOfThePeriod()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(ReportThresholds, thresholds);
        QFETCH(QStringList, rows);
        TestEnvironment environment;
        ReportRequest request;
        request.logDirectory = m_dir.filePath("log"); // without the trailing separator
        request.workDirectory = workDir();
        request.period = {from, to};
        request.thresholds = thresholds;
        const ReportTable table = runReport(request);
        QCOMPARE(texts(table), rows);
        QCOMPARE(table.period, (ReportPeriod{from, to}));
        // Followed as it reads the log, it gives the same rows, and its last
        // word counts every record of the log.
        std::vector<std::pair<qint64, qint64>> told;
        // The second run has a progress callback and must give the same rows. Its last call
        // reports done == total == the log's record count, 6 here.
        request.progress = [&told](qint64 done, qint64 total) { told.emplace_back(done, total); };
        QCOMPARE(texts(runReport(request)), rows);
        const qint64 records =
            openTableFile(m_dir.filePath("log/history.dbf"), true)->recordCount();
        QVERIFY(!told.empty());
        QCOMPARE(told.back(), std::make_pair(records, records));
        QCOMPARE(table.columns.size(), size_t(7));

        // Totals of the numeric columns over the rows shown.
        double in = 0, time = 0, times = 0;
        for (const auto& row : table.rows) {
            in += row[2].toDouble();
            time += row[5].toDouble();
            times += row[6].toDouble();
        }
        // Text columns have no total (an invalid value); numeric totals equal the sums over the
        // rows shown.
        QVERIFY(!table.total(0).isValid());
        QCOMPARE(table.total(2).toDouble(), in);
        QCOMPARE(table.total(5).toDouble(), time);
        QCOMPARE(table.total(6).toDouble(), times);
    }

    void ordersByTheGivenColumns()
    {
        TestEnvironment environment;
        ReportRequest request;
        request.logDirectory = logDir();
        request.workDirectory = workDir();
        request.period = {QDate(2024, 3, 5), QDate(2024, 3, 5)};
        // By BytesAll, a.ru (6120) comes first ahead of b.ru (2000300). By Name, Иванов comes
        // first.
        request.orderBy = "BytesAll";
        QCOMPARE(texts(runReport(request)).first().section('|', 0, 0), QStringLiteral("a.ru"));
        request.orderBy = "Name";
        QCOMPARE(texts(runReport(request)).first().section('|', 1, 1),
                 QStringLiteral("Иванов Иван"));
    }

    // The per-day grouping counts the records the report counts: its days
    // add up to the report's BYTESALL, days without traffic are 0, records
    // of unmapped addresses or without a date are left out.
    void dailyTrafficAddsUpToTheReport()
    {
        TestEnvironment environment;
        const QDate d(2024, 3, 5);
        // Four days, 4 to 7 March, index 0 to 3.
        const ReportPeriod period{d.addDays(-1), d.addDays(2)};
        const DailyTraffic daily = runDailyTraffic(logDir(), workDir(), period);
        QCOMPARE(daily.period, period);
        QCOMPARE(daily.total, (std::vector<double>{0, 2006420, 2, 0}));
        QCOMPARE(daily.people, (QStringList{"Иванов Иван", "Петров Пётр"}));
        QCOMPARE(daily.series("Иванов Иван"), (std::vector<double>{0, 6120, 0, 0}));
        QCOMPARE(daily.series("Петров Пётр"), (std::vector<double>{0, 2000300, 2, 0}));

        ReportRequest request;
        request.logDirectory = logDir();
        request.workDirectory = workDir();
        request.period = period;
        const ReportTable table = runReport(request);
        double days = 0;
        for (double value : daily.total)
            days += value;
        // 2006420 + 2 = 2006422, which equals the report's BytesAll total over the same period.
        QCOMPARE(days, table.total(4).toDouble());

        // A reversed period gives zero days and no people.
        const DailyTraffic none = runDailyTraffic(logDir(), workDir(), {d, d.addDays(-1)});
        QCOMPARE(none.days(), 0);
        QVERIFY(none.people.isEmpty());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 runDailyTraffic(logDir(), m_dir.filePath("nowhere"), period));
    }

    // With entries in the login map the per-day grouping matches records to
    // staff as the report does, by login first: every record of the log
    // logs in as "user", which the map gives Петров, whatever its address.
    void dailyTrafficMatchesByLoginAsTheReportDoes()
    {
        TestEnvironment environment;
        // The address tables are copied into a fresh folder, so login.db added there does not
        // affect other tests.
        QTemporaryDir work;
        for (const char* table : {"/users.db", "/ip.db"})
            QVERIFY(QFile::copy(workDir() + table, work.path() + table));
        ensureStaffTables(work.path());
        // Login "user" is mapped to code 2, Петров.
        openTableFile(work.filePath("login.db"), false)->appendRecord({QVariant(), "user", 2});

        const QDate d(2024, 3, 5);
        const ReportPeriod period{d.addDays(-1), d.addDays(2)};
        std::vector<double> perDay(4, 0.0);
        const auto log = openTableFile(logDir() + "history.dbf", true);
        for (int r = 0; r < log->recordCount(); ++r) {
            const QDate date = log->value(r, log->fieldIndex("DATE")).toDate();
            if (date.isValid() && date >= period.from && date <= period.to)
                perDay[size_t(period.from.daysTo(date))] +=
                    log->value(r, log->fieldIndex("BYTESIN")).toDouble() +
                    log->value(r, log->fieldIndex("BYTESOUT")).toDouble();
        }

        const DailyTraffic daily = runDailyTraffic(logDir(), work.path(), period);
        QCOMPARE(daily.people, QStringList{"Петров Пётр"});
        QCOMPARE(daily.total, perDay);
        QCOMPARE(daily.series("Петров Пётр"), perDay);

        ReportRequest request;
        request.logDirectory = logDir();
        request.workDirectory = work.path();
        request.period = period;
        const ReportTable table = runReport(request);
        // The report's BytesAll total equals the same per-day sum, and every row names Петров.
        QCOMPARE(table.total(4).toDouble(), std::accumulate(perDay.begin(), perDay.end(), 0.0));
        for (const auto& row : table.rows)
            QCOMPARE(row[1].toString(), QStringLiteral("Петров Пётр"));
    }

    void missingStaffTablesAreAnError()
    {
        TestEnvironment environment;
        ReportRequest request;
        request.logDirectory = logDir();
        request.workDirectory = m_dir.filePath("nowhere");
        request.period = {QDate(2024, 3, 5), QDate(2024, 3, 5)};
        // Without the staff tables the report throws EDatabaseError and returns no empty table.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, runReport(request));
    }

    // Another program cuts the log while the report reads it: the report is
    // refused, naming the file, since its totals would belong to neither
    // file. A log that grows meanwhile (the proxy appending) is no fault.
    void aLogCutUnderTheReportIsRefused_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut to half") << true;
        QTest::newRow("grown by the proxy") << false;
    }
    void aLogCutUnderTheReportIsRefused()
    {
        QFETCH(bool, cut);
        TestEnvironment environment;
        const QString folder = m_dir.filePath(cut ? "cut/" : "grown/");
        QDir().mkpath(folder);
        const QDate d(2024, 3, 5);
        // 3000 records, enough for the file to be read in several steps.
        const int records = 3000;
        {
            auto log = DbfFile::create(folder + "history.dbf", historyLayout());
            for (int i = 0; i < records; ++i)
                log->appendRecord({double(i + 1), "PC", "user", "USER", "10.0.0.1", "WWW", 5,
                                   "http://x", 0.0, 1.0, double(100 + i % 7), 10.0, d, "12:00:00",
                                   "a.ru"});
        }
        // What the file held when the report began, in a plain loop.
        double expectedIn = 0;
        // 3000 = 428 × 7 + 4, so the sum is 300000 + 428 × 21 + (0 + 1 + 2 + 3) = 308994.
        for (int i = 0; i < records; ++i)
            expectedIn += 100 + i % 7;

        ReportRequest request;
        request.logDirectory = folder;
        request.workDirectory = workDir();
        request.period = {d, d};
        // The log is changed by a second thread once the report has it open.
        request.opener = [cut](const QString& path, bool forWriting) {
            std::shared_ptr<TableFile> table(forWriting ? openTableFileForUpdate(path)
                                                        : openTableFile(path, true));
            if (path.endsWith("history.dbf")) {
                std::thread other([&path, cut] {
                    if (cut) {
                        QFile file(path);
                        if (file.open(QIODevice::ReadWrite))
                            file.resize(file.size() / 2);
                    } else {
                        // The appended record has 5 bytes in on the same day.
                        auto proxy = DbfFile::open(path, false);
                        proxy->appendRecord({0.0, "PC", "user", "USER", "10.0.0.1", "WWW", 5,
                                             "http://x", 0.0, 1.0, 5.0, 5.0, QDate(2024, 3, 5),
                                             "12:00:00", "a.ru"});
                    }
                });
                other.join();
            }
            return table;
        };
        if (!cut) {
            const ReportTable table = runReport(request);
            QCOMPARE(table.rows.size(), size_t(1));
            // The total equals the records present at opening, 308994. The 5 bytes appended
            // afterwards are not included.
            QCOMPARE(table.rows[0][2].toDouble(), expectedIn);
            return;
        }
        try {
            runReport(request);
            QFAIL("a report over a cut log was taken");
        } catch (const EDatabaseError& e) {
            // The error has to say the file changed size ("изменил размер") and give its path with
            // native separators.
            QVERIFY2(e.message().contains("изменил размер") &&
                         e.message().contains(QDir::toNativeSeparators(folder + "history.dbf")),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestReportTable)
#include "tst_reporttable.moc"
