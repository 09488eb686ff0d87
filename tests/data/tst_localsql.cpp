/*
 * Builds a seeded log file, a staff table and an address map in a temporary folder, then runs
 * local SQL statements over them and checks every answer against loops over m_log, m_staff and
 * m_ipMap, which hold exactly what was written. initTestCase writes the files once and every other
 * slot reads them, so a test that changes a file either works on a copy in its own temporary
 * folder or writes the old value back. Tests reach the engine through run or runLocalSql and read
 * the returned table by the record numbers in its row list. Format settings come from m_env for
 * the whole object, and one test replaces the date format with a local environment.
 */
#include "SampleLog.h"
#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/LocalSql.h"
#include "data/sql/TableCache.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"
#include "support/WorkProgress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>
#include <random>

// Local SQL over real table files: the log query and its re-sorted forms,
// the traffic report as the main window builds it, date literals, result
// types and the statements that are refused. Expected answers are computed
// from the files with plain loops.
class TestLocalSql : public QObject
{
    Q_OBJECT

private:
    // Column indexes of the log layout as writeHistory fills them; index 9 holds the duration and
    // is used as a bare number, and indexes 2, 3, 5, 8 and 13 stay null.
    enum HistoryField {
        ID,
        COMPNAME,
        IP_NUMBER = 4,
        TYPE = 6,
        DESC,
        BYTESIN = 10,
        BYTESOUT,
        DATE,
        SITE = 14
    };

    // One log record as the fixture writes it.
    struct LogRecord
    {
        // Unique whole number from 1 to 600, scattered over record order; the sorts in logQuery
        // use it as the tiebreaker.
        double id;
        // One of seven fixture addresses, among them an empty one and a zero-padded form that no
        // map entry matches.
        QString ip;
        int type;
        QDate date; // invalid: blank
        QString site;
        // Whole numbers drawn by writeHistory, so every sum stays exact in a double and Totals can
        // be compared with ==.
        double bytesIn, bytesOut, duration;
        // Deleted in the file after appending; expected answers skip such records, but record
        // numbers still count them.
        bool deleted;
    };
    // A users.db row; code is whatever the file's autoincrement field assigned, read back after
    // the append.
    struct Staff
    {
        int code;
        QString name;
    };
    // An ip.db row; several rows may share an address or a user code, and one points at no staff
    // member.
    struct IpEntry
    {
        QString ip;
        int userCode;
    };

    // Owns every fixture file, which is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_workDir; // users.db, ip.db
    QString m_logDir;  // history.dbf
    // m_log[i] describes record i of history.dbf, so an index into it is also a record number in
    // results.
    std::vector<LogRecord> m_log;
    std::vector<Staff> m_staff;
    std::vector<IpEntry> m_ipMap;

    // The report's default range; fixture dates fall one day before it, on each bound, inside it
    // and one day after it.
    const QDate m_d1{1999, 6, 29};
    const QDate m_d2{1999, 7, 2};

    // Writes 600 records to history.dbf and mirrors each in m_log. The generator has a constant
    // seed, so every run builds the same file and the same expected answers.
    void writeHistory()
    {
        // The last three addresses match no map entry: an unmapped one, a zero-padded form of .10
        // that differs from it as text, and an empty one.
        const QStringList ips = {"192.168.1.10",
                                 "192.168.1.11",
                                 "192.168.1.12",
                                 "192.168.1.13",
                                 "10.0.0.1",
                                 "192.168.001.010",
                                 ""};
        const QStringList sites = {"http://www.ru", "Map://pop.mail.ru:110", "", "Socks://irc.ru",
                                   "http://пример.рф"};
        // Types 4, 5 and 14 are the ones the log query selects; 1 and 2 are there to be left out.
        const int types[] = {4, 5, 14, 1, 2};
        // Dates around the report range plus an invalid QDate, which is written as a blank date.
        const QDate dates[] = {m_d1.addDays(-1), m_d1,   m_d1.addDays(1), m_d2,
                               m_d2.addDays(1),  QDate()};
        std::mt19937 rng(7);
        // Returns a uniform index in [0, n-1]; each call advances the shared generator, so the
        // order of picks within a record fixes the data.
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        const int count = 600;
        auto file = DbfFile::create(QDir(m_logDir).filePath("history.dbf"), historyLayout());
        for (int i = 0; i < count; ++i) {
            LogRecord r;
            // 379 shares no factor with 600, so i -> i*379 mod 600 is a permutation: i = 0, 1, 2
            // give ids 1, 380 and 159.
            r.id = double((i * 379) % count + 1); // unique, not in record order
            r.ip = ips[pick(int(ips.size()))];
            r.type = types[pick(5)];
            r.date = dates[pick(6)];
            r.site = sites[pick(int(sites.size()))];
            r.bytesIn = pick(100000);
            r.bytesOut = pick(5000);
            r.duration = pick(600);
            // Records 3, 20, 37 and so on, 36 in all, are deleted after being appended, so they
            // stay in the file and keep their record numbers.
            r.deleted = i % 17 == 3;
            // One slot per column; slots not set below stay null QVariants.
            std::vector<QVariant> values(15);
            values[ID] = r.id;
            values[COMPNAME] = QStringLiteral("PC-%1").arg(i);
            values[IP_NUMBER] = r.ip;
            values[TYPE] = r.type;
            values[DESC] = QStringLiteral("GET http://host/%1").arg(i);
            values[9] = r.duration;
            values[BYTESIN] = r.bytesIn;
            values[BYTESOUT] = r.bytesOut;
            // A null value is how a blank date reaches the file.
            values[DATE] = r.date.isValid() ? QVariant(r.date) : QVariant();
            values[SITE] = r.site;
            // The tests take this returned record number to equal i, the record's index in m_log.
            const int rec = file->appendRecord(values);
            if (r.deleted)
                file->deleteRecord(rec);
            m_log.push_back(r);
        }
    }

    // Writes users.db and ip.db into the work folder, leaving Code to each file's autoincrement
    // field, and records what was written in m_staff and m_ipMap.
    void writeStaffAndMap()
    {
        // The first and last names are the same, so report groups keyed by name merge two staff
        // members.
        const QStringList names = {"Иванов Иван", "Петрова Анна", "Сидоров Пётр", "Иванов Иван"};
        const std::vector<TableFieldSpec> usersLayout = {{"Code", '+', 4, 0}, {"Name", 'A', 50, 0}};
        const std::vector<TableFieldSpec> ipLayout = {
            {"Code", '+', 4, 0}, {"IP", 'A', 15, 0}, {"UserCode", 'I', 4, 0}};
        auto users = createTableFile(QDir(m_workDir).filePath("users.db"), usersLayout);
        for (const QString& name : names) {
            // Code is passed as null and read back from the row, since the file assigns it.
            const int row = users->appendRecord({QVariant(), name});
            m_staff.push_back(Staff{users->value(row, 0).toInt(), name});
        }
        // .12 entered twice for two people, .11 twice for the same one, .13
        // for a staff member who is no longer in the list.
        const int gone = m_staff.back().code + 1;
        // gone is one past the last assigned code, so the .13 entry joins no staff row and its
        // records drop out of the report; the repeated .11 entry makes each of its records count
        // twice in the same group.
        m_ipMap = {{"192.168.1.10", m_staff[0].code}, {"192.168.1.11", m_staff[1].code},
                   {"192.168.1.12", m_staff[2].code}, {"192.168.1.12", m_staff[3].code},
                   {"192.168.1.11", m_staff[1].code}, {"192.168.1.13", gone}};
        auto ip = createTableFile(QDir(m_workDir).filePath("ip.db"), ipLayout);
        for (const IpEntry& e : m_ipMap)
            ip->appendRecord({QVariant(), e.ip, e.userCode});
    }

    // Thin wrapper that uses the default opener and no work options; live asks for a writable
    // table, as logQuery's checks show.
    LocalSqlResult run(const QString& dir, const QString& sql, bool live = false)
    {
        return runLocalSql(dir, sql, live);
    }

    // reportOnSeveralThreads looks for this text in the statement to swap in a copy, so it must
    // equal the path reportSql writes.
    QString historyPath() const { return QDir(m_logDir).filePath("history.dbf"); }

    // The report statement, built piece by piece as the main window builds it.
    QString reportSql(const QDate& d1, const QDate& d2) const
    {
        // The log is named by its full quoted path, built from m_logDir, which ends in '/', while
        // ip.db and users.db are found relative to the folder the statement runs in. Dates are
        // written through the current format settings, so the literals follow whatever format is
        // in force.
        const FormatSettings& fs = formatSettings();
        return QString("select Site, Name, sum(BytesIN) as BytesIN, sum(BytesOut) as BytesOut, "
                       "sum(BytesIN+BytesOut) as BytesAll, sum(Duration) as TimeAll, count(*) as "
                       "Times from ip.db b, ") +
               '"' + m_logDir + "history.dbf" + '"' +
               " a, users.db c where a.IP_Number=b.IP and b.UserCode=c.Code and a.\"Date\">='" +
               fs.formatDate(d1) + "' and a.\"Date\"<='" + fs.formatDate(d2) + "'" +
               " group by Site, Name order by TimeAll";
    }

    // The text after title clicks: all upper case, ORDER BY clause replaced.
    static QString resorted(const QString& sql, const QString& clause)
    {
        // Upper-casing covers the whole text, file path included; the appended newline survives
        // only when there is no ORDER BY, because indexOf then gives -1 and left(-1) returns
        // everything.
        const QString upper = sql.toUpper() + '\n';
        // Example: '... GROUP BY SITE, NAME ORDER BY TIMEALL' with the clause 'ORDER BY
        // TIMEALL,SITE' becomes '... GROUP BY SITE, NAME ORDER BY TIMEALL,SITE'; with ' ' it loses
        // its order.
        return upper.left(upper.indexOf("ORDER BY")) + clause;
    }

    // Sums of one report row, in the order of the report's columns 2 to 6.
    struct Totals
    {
        double bytesIn = 0, bytesOut = 0, bytesAll = 0, time = 0;
        int times = 0;
        // An exact comparison is valid because every fixture amount is a whole number well inside
        // a double's exact range, so sums match in any order.
        bool operator==(const Totals& o) const
        {
            return bytesIn == o.bytesIn && bytesOut == o.bytesOut && bytesAll == o.bytesAll &&
                   time == o.time && times == o.times;
        }
    };
    using Report = std::map<std::pair<QString, QString>, Totals>;

    // Computes the report with a nested-loop join of log, address map and staff, using the same
    // filters as the statement.
    Report expectedReport(const QDate& d1, const QDate& d2) const
    {
        Report out;
        for (const LogRecord& r : m_log) {
            // Blank dates are excluded, like NULL in SQL; with d1 after d2 nothing passes, so the
            // 'end before start' row expects no groups.
            if (r.deleted || !r.date.isValid() || r.date < d1 || r.date > d2)
                continue;
            // Every matching map entry contributes, so a record whose address appears twice for
            // one user is counted twice.
            for (const IpEntry& e : m_ipMap) {
                if (e.ip != r.ip)
                    continue;
                for (const Staff& s : m_staff) {
                    if (s.code != e.userCode)
                        continue;
                    // Keyed by name, not by code, so two staff members with the same name share
                    // one group.
                    Totals& t = out[{r.site, s.name}];
                    t.bytesIn += r.bytesIn;
                    t.bytesOut += r.bytesOut;
                    t.bytesAll += r.bytesIn + r.bytesOut;
                    t.time += r.duration;
                    ++t.times;
                }
            }
        }
        return out;
    }

    // Reads result rows back into the same map shape: site, name, then the five totals.
    static Report reportOf(const LocalSqlResult& result)
    {
        Report out;
        const TableFile& t = *result.table;
        for (int rec : result.rows) {
            Totals x;
            x.bytesIn = t.value(rec, 2).toDouble();
            x.bytesOut = t.value(rec, 3).toDouble();
            x.bytesAll = t.value(rec, 4).toDouble();
            x.time = t.value(rec, 5).toDouble();
            x.times = t.value(rec, 6).toInt();
            const auto key = std::make_pair(t.value(rec, 0).toString(), t.value(rec, 1).toString());
            // A duplicate key is only logged, but the overwrite leaves the map one entry short, so
            // the caller's comparison with the expected map fails.
            if (out.count(key))
                qWarning() << "group twice:" << key.first << key.second;
            out[key] = x;
        }
        return out;
    }

    // Records of the log query, in record order.
    std::vector<int> logQueryRecords() const
    {
        std::vector<int> out;
        for (size_t i = 0; i < m_log.size(); ++i) {
            const int t = m_log[i].type;
            // Types 4, 5 and 14 unless deleted, the condition of logQuery_data's statements.
            if (!m_log[i].deleted && (t == 4 || t == 5 || t == 14))
                out.push_back(int(i));
        }
        return out;
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    // Runs once before the other slots; every test reads the files written here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_workDir = m_dir.filePath("work");
        // The trailing slash lets reportSql append the file name directly; the folder is called
        // Log, while tablesByPathAndAlias names it log and LOG.
        m_logDir = m_dir.filePath("Log") + '/';
        QVERIFY(QDir().mkpath(m_workDir));
        QVERIFY(QDir().mkpath(m_logDir));
        writeHistory();
        writeStaffAndMap();
    }

    // The cache hands out one open table for a kept file, snapshot included,
    // until it is reset; other files and writes are opened anew.
    void tableCacheKeepsTheChosenFilesOnly()
    {
        // Works on copies so that the record appended below leaves the shared log unchanged.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(QDir(m_logDir).filePath("history.dbf"), dir.filePath("history.dbf")));
        QVERIFY(QFile::copy(QDir(m_workDir).filePath("users.db"), dir.filePath("users.db")));
        const QString count = "select count(*) from history.dbf";
        TableCache cache;
        cache.reset({dir.filePath("HISTORY.DBF")}); // named as a statement may name it
        // The last check expects this opener, taken now, to stop sharing once the cache is reset
        // to an empty set.
        const TableOpener opener = cache.opener();
        const QString log = dir.filePath("history.dbf");
        const QString users = dir.filePath("users.db");
        // The kept file gives the same object on both calls, though it was named in upper case;
        // users.db is not kept and gives a new object on each call.
        QCOMPARE(opener(log, false).get(), opener(log, false).get());
        QVERIFY(opener(users, false).get() != opener(users, false).get());
        QVERIFY(opener(log, true).get() != opener(log, false).get());

        // Counts the log's records through the given opener; a default TableOpener opens the file
        // anew.
        auto counted = [&](const TableOpener& through) {
            const LocalSqlResult r = runLocalSql(dir.path(), count, false, through);
            return r.table->value(r.rows.at(0), 0).toInt();
        };
        const int before = counted(opener);
        QCOMPARE(before, counted(TableOpener()));
        {
            // The block closes the file before the counts below; the appended record has every
            // field null but still counts in count(*).
            auto file = DbfFile::open(log, false);
            std::vector<QVariant> record(size_t(file->fields().size()));
            file->appendRecord(record);
        }
        QCOMPARE(counted(opener), before); // what the first statement read
        QCOMPARE(counted(TableOpener()), before + 1);
        // Resetting with the same file drops the old snapshot, so the next count sees the appended
        // record.
        cache.reset({log});
        QCOMPARE(counted(cache.opener()), before + 1);
        cache.reset({});
        QVERIFY(opener(log, false).get() != opener(log, false).get());
    }

    // Each row gives a date range and, unless empty, the clause that resorted puts in place of the
    // built ORDER BY.
    void report_data()
    {
        QTest::addColumn<QDate>("d1");
        QTest::addColumn<QDate>("d2");
        QTest::addColumn<QString>("orderClause"); // empty: as built
        QTest::newRow("as built") << m_d1 << m_d2 << QString();
        QTest::newRow("upper case, time then site")
            << m_d1 << m_d2 << QString("ORDER BY TIMEALL,SITE");
        // A single space removes the ordering; report then skips its order checks.
        QTest::newRow("upper case, order removed") << m_d1 << m_d2 << QString(" ");
        QTest::newRow("one day") << m_d2 << m_d2 << QString();
        // Start after end: no date passes both bounds, so the expected result is empty.
        QTest::newRow("end before start") << m_d2 << m_d1 << QString();
        QTest::newRow("wide range") << QDate(1990, 1, 1) << QDate(2030, 1, 1) << QString();
    }
    // Runs the report statement, compares its groups with expectedReport, checks the seven column
    // names and types, then the row order.
    void report()
    {
        QFETCH(QDate, d1);
        QFETCH(QDate, d2);
        QFETCH(QString, orderClause);
        QString sql = reportSql(d1, d2);
        if (!orderClause.isEmpty())
            sql = resorted(sql, orderClause);
        const LocalSqlResult result = run(m_workDir, sql);
        // A grouped result is a table of its own, not records of the log.
        QVERIFY(!result.baseRecords);
        const Report expected = expectedReport(d1, d2);
        // Counting rows first catches a duplicate group that the map comparison could hide.
        QCOMPARE(int(result.rows.size()), int(expected.size()));
        QVERIFY(reportOf(result) == expected);

        // Field types and sizes of the report row.
        const auto& f = result.table->fields();
        QCOMPARE(int(f.size()), 7);
        const TFieldType types[] = {ftString, ftString, ftFloat,  ftFloat,
                                    ftFloat,  ftFloat,  ftInteger};
        const char* names[] = {"SITE",     "NAME",    "BYTESIN", "BYTESOUT",
                               "BYTESALL", "TIMEALL", "TIMES"};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(f[size_t(i)].name.toUpper(), QString(names[i]));
            QCOMPARE(fieldTypeName(f[size_t(i)].type), fieldTypeName(types[i]));
        }
        // Name keeps the 50 characters of users.db's Name field; Site is expected to be 40 wide.
        QCOMPARE(f[0].size, 40);
        QCOMPARE(f[1].size, 50);

        // Order: by time, then (after the clicks) by site.
        if (orderClause != " ") {
            // Only the clicked clause sorts by site; the built statement orders by time alone, so
            // ties are then left unchecked.
            const bool bySite = orderClause.contains("SITE");
            for (size_t i = 1; i < result.rows.size(); ++i) {
                const double a = result.table->value(result.rows[i - 1], 5).toDouble();
                const double b = result.table->value(result.rows[i], 5).toDouble();
                QVERIFY2(a <= b, qPrintable(QString("row %1").arg(i)));
                // Ties on time are compared as UTF-8 bytes, the order of SQLite's default text
                // collation.
                if (bySite && a == b) {
                    QVERIFY(result.table->value(result.rows[i - 1], 0).toString().toUtf8() <=
                            result.table->value(result.rows[i], 0).toString().toUtf8());
                }
            }
        }
    }

    void reportFindsSomething()
    {
        // The fixture must exercise every rule: groups of empty site, the
        // double-mapped addresses, and records left out.
        const Report expected = expectedReport(m_d1, m_d2);
        // Any group with an empty site is enough to show that such records are grouped.
        bool emptySite = false;
        for (const auto& [key, totals] : expected)
            emptySite = emptySite || key.first.isEmpty();
        QVERIFY(emptySite);
        // More than ten groups keeps the report checks from passing on a near-empty result.
        QVERIFY(expected.size() > 10);
    }

    // Shared among threads, the report comes out as on one thread, to the
    // last bit of every sum, with whole seconds and with fractions (whose
    // sums could depend on where the log is split, so the engine then
    // groups on one pass); every record counts once as progress.
    void reportOnSeveralThreads_data()
    {
        QTest::addColumn<bool>("fractions");
        QTest::newRow("whole seconds") << false;
        QTest::newRow("fractions of seconds") << true;
    }
    // Runs the report over the whole date range once on one thread and then on 2, 3 and 8,
    // comparing rows as text.
    void reportOnSeveralThreads()
    {
        QFETCH(bool, fractions);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath("history.dbf");
        // A copy, because the fractions case rewrites the duration column.
        QVERIFY(QFile::copy(historyPath(), log));
        if (fractions) {
            auto file = DbfFile::open(log, false);
            // Duration becomes rec*0.1 + 1/3, e.g. 0.5333... for record 2, values whose double
            // sums change with the order of addition.
            for (int rec = 0; rec < file->recordCount(); ++rec)
                file->writeRecord(rec, {{9, QVariant(rec * 0.1 + 1.0 / 3)}});
        }
        QString sql = reportSql(QDate(1990, 1, 1), QDate(2030, 1, 1));
        // Points the statement at the copy; the text must match what reportSql wrote for the
        // replacement to take place.
        sql.replace(historyPath(), log);

        auto rowsOn = [&](int threads, qint64* counted) {
            WorkProgress progress;
            LocalSqlWork work;
            work.threads = threads;
            work.splitFrom = 1;
            work.progress = &progress;
            // counted becomes -1 unless the progress total is all 600 records, deleted ones
            // included, so a wrong total also fails the comparison.
            const LocalSqlResult r = runLocalSql(m_workDir, sql, false, TableOpener(), work);
            *counted = progress.total() == qint64(m_log.size()) ? progress.done() : -1;
            QStringList rows;
            for (int rec : r.rows) {
                QStringList cells;
                for (int c = 0; c < 7; ++c) {
                    const QVariant v = r.table->value(rec, c);
                    // Seventeen significant digits print doubles that differ in any bit
                    // differently, so the string comparison sees the last bit.
                    cells << (c < 2 ? v.toString() : QString::number(v.toDouble(), 'g', 17));
                }
                rows << cells.join('|');
            }
            return rows;
        };
        qint64 counted = 0;
        const QStringList one = rowsOn(1, &counted);
        QCOMPARE(counted, qint64(m_log.size()));
        QVERIFY(one.size() > 10);
        for (int threads : {2, 3, 8}) {
            QCOMPARE(rowsOn(threads, &counted), one);
            QCOMPARE(counted, qint64(m_log.size()));
        }
    }

    // A statement asked to stop ends with EAbort, not with a result or an
    // error to report, whether it groups on threads or selects records.
    void stopRequestEndsTheStatement_data()
    {
        // dir is the folder the statement runs in.
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("threads");
        QTest::newRow("report, one thread") << m_workDir << reportSql(m_d1, m_d2) << 1;
        QTest::newRow("report, three threads") << m_workDir << reportSql(m_d1, m_d2) << 3;
        QTest::newRow("sorted log")
            << m_logDir << QString("select * from history.dbf order by ID") << 1;
        QTest::newRow("log in file order") << m_logDir << QString("select * from history.dbf") << 1;
    }
    void stopRequestEndsTheStatement()
    {
        QFETCH(QString, dir);
        QFETCH(QString, sql);
        QFETCH(int, threads);
        WorkProgress progress;
        // The stop is requested before the statement starts.
        progress.requestStop();
        LocalSqlWork work;
        work.threads = threads;
        work.splitFrom = 1;
        work.progress = &progress;
        QVERIFY_THROWS_EXCEPTION(EAbort, runLocalSql(dir, sql, false, TableOpener(), work));
        // Without the progress object the same statement must give rows, which shows that the
        // abort came from the stop request and not from the statement.
        work.progress = nullptr;
        QVERIFY(!runLocalSql(dir, sql, false, TableOpener(), work).rows.empty());
    }

    // The order column tells logQuery how to sort the expected records; empty means record order.
    void logQuery_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("order"); // "", "ip,id", "id", "ip desc,id"
        const QString base = "select * from history.dbf where (Type=4 or Type=5 or Type=14)";
        // Upper case plus a newline is the text resorted produces, so these rows match what title
        // clicks leave.
        const QString upper = base.toUpper() + '\n';
        QTest::newRow("as written") << base << "";
        QTest::newRow("by ip") << upper + " ORDER BY IP_NUMBER,ID"
                               << "ip,id";
        QTest::newRow("by id") << upper + "  ORDER BY ID"
                               << "id";
        // With the clause removed, only trailing spaces follow the upper-cased text.
        QTest::newRow("clause removed") << upper + "  "
                                        << "";
        QTest::newRow("descending ip") << upper + " ORDER BY IP_NUMBER DESC,ID"
                                       << "ip desc,id";
        QTest::newRow("trailing semicolon") << base + ";"
                                            << "";
        QTest::newRow("in list") << "select * from history.dbf where type in (14, 5, 4)"
                                 << "";
    }
    // Runs each form as a live query and checks that the row list is the selected record numbers
    // in the expected order.
    void logQuery()
    {
        QFETCH(QString, sql);
        QFETCH(QString, order);
        const LocalSqlResult result = run(m_logDir, sql, true);
        QVERIFY(result.baseRecords);
        QVERIFY(!result.table->isReadOnly());
        // The live table is the whole file: recordCount includes the 36 deleted records, and rows
        // hold record numbers into it.
        QCOMPARE(result.table->recordCount(), int(m_log.size()));

        std::vector<int> expected = logQueryRecords();
        auto ipOf = [&](int rec) { return m_log[size_t(rec)].ip.toUtf8(); };
        auto idOf = [&](int rec) { return m_log[size_t(rec)].id; };
        if (order == "ip,id") {
            std::sort(expected.begin(), expected.end(), [&](int a, int b) {
                return std::make_pair(ipOf(a), idOf(a)) < std::make_pair(ipOf(b), idOf(b));
            });
        } else if (order == "id") {
            std::sort(expected.begin(), expected.end(),
                      [&](int a, int b) { return idOf(a) < idOf(b); });
        } else if (order == "ip desc,id") {
            std::sort(expected.begin(), expected.end(), [&](int a, int b) {
                return ipOf(a) != ipOf(b) ? ipOf(a) > ipOf(b) : idOf(a) < idOf(b);
            });
        }
        QCOMPARE(result.rows, expected);
    }

    // Writes through a live result and reads the file again to see the change, then writes the old
    // site back so later tests find the fixture as it was.
    void liveResultWritesToTheLog()
    {
        const LocalSqlResult result =
            run(m_logDir, "select * from history.dbf where Type=4 order by ID", true);
        QVERIFY(result.baseRecords);
        QVERIFY(!result.rows.empty());
        const int rec = result.rows.front();
        result.table->writeRecord(rec, {{SITE, QString("written")}});
        // A separate open of the same file, so the value comes from the file and not from the
        // result's table.
        const auto reread = openTableFile(historyPath(), true);
        QCOMPARE(reread->value(rec, SITE).toString(), QString("written"));
        result.table->writeRecord(rec, {{SITE, m_log[size_t(rec)].site}});
    }

    // Without live, a whole-table result is read-only but still lists base records: every record
    // not deleted, in file order.
    void rawQueryIsEveryLiveRecord()
    {
        const LocalSqlResult result = run(m_logDir, "select * from history.dbf", false);
        QVERIFY(result.baseRecords);
        QVERIFY(result.table->isReadOnly());
        std::vector<int> expected;
        for (size_t i = 0; i < m_log.size(); ++i) {
            if (!m_log[i].deleted)
                expected.push_back(int(i));
        }
        QCOMPARE(result.rows, expected);
    }

    // Fixture dates are 28.06, 29.06, 30.06, 02.07 and 03.07.1999 plus blanks; lo and hi lie
    // beyond all of them, so a bound at either end excludes no fixture date.
    void dateComparisons_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QDate>("from"); // the dates that match: [from, to] minus `except`
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("except");
        // An invalid QDate never equals a valid date, so as except it excludes nothing.
        const QDate none;
        const QDate lo(1000, 1, 1);
        const QDate hi(9000, 1, 1);
        QTest::newRow(">=") << "a.\"Date\">='29.06.1999'" << m_d1 << hi << none;
        QTest::newRow("<=") << "a.\"Date\"<='29.06.1999'" << lo << m_d1 << none;
        QTest::newRow("=") << "Date = '30.06.1999'" << m_d1.addDays(1) << m_d1.addDays(1) << none;
        QTest::newRow("<>") << "date <> '30.06.1999'" << lo << hi << m_d1.addDays(1);
        // '30.06.1999' > DATE holds for dates before 30.06, that is up to m_d1.
        QTest::newRow("literal first") << "'30.06.1999' > DATE" << lo << m_d1 << none;
        QTest::newRow("between") << "Date between '29.06.1999' and '02.07.1999'" << m_d1 << m_d2
                                 << none;
        QTest::newRow("between, no leading zeros")
            << "Date between '29.6.1999' and '2.7.1999'" << m_d1 << m_d2 << none;
        QTest::newRow("in") << "Date in ('29.06.1999')" << m_d1 << m_d1 << none;
        QTest::newRow("ISO") << "Date >= '1999-07-02'" << m_d2 << hi << none;
        // With from and to both at hi, no fixture date qualifies and the expected list is empty.
        QTest::newRow("greater than all") << "Date > '01.01.2030'" << hi << hi << none;
    }
    // Blank dates never match, because a NULL fails every comparison, <> included.
    void dateComparisons()
    {
        QFETCH(QString, condition);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, except);
        const LocalSqlResult result =
            run(m_logDir, "select * from history.dbf a where " + condition);
        std::vector<int> expected;
        for (size_t i = 0; i < m_log.size(); ++i) {
            const LogRecord& r = m_log[i];
            if (!r.deleted && r.date.isValid() && r.date >= from && r.date <= to &&
                r.date != except)
                expected.push_back(int(i));
        }
        QCOMPARE(result.rows, expected);
    }

    void blankDatesAreNull()
    {
        const LocalSqlResult result = run(m_logDir, "select * from history.dbf where date is null");
        std::vector<int> expected;
        for (size_t i = 0; i < m_log.size(); ++i) {
            if (!m_log[i].deleted && !m_log[i].date.isValid())
                expected.push_back(int(i));
        }
        // The seeded draw must leave a blank date on a live record, or the comparison proves
        // nothing.
        QVERIFY(!expected.empty());
        QCOMPARE(result.rows, expected);
    }

    void numbersTheFieldCannotHoldAreNull()
    {
        // An integer field (N, width 4, no decimals) holding numbers no
        // writer writes there: a statement sees what value() gives, which
        // is null for a number the field's type cannot hold.
        QTemporaryDir dir;
        const QString path = dir.filePath("n.dbf");
        // Each text replaces the digits of one record and fills the 4-wide field exactly.
        const QByteArray texts[] = {"  42", "9e99", "1e10", "-1e5", "-7  "};
        {
            // Ordinary records are written first so that the header and record layout come from
            // DbfFile.
            auto t = DbfFile::create(path, {{"QTY", 'N', 4, 0}});
            for (int i = 0; i < 5; ++i)
                t->appendRecord({i});
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Bytes 8 and 9 of a dBase header hold the header length, low byte first, and records
        // start right after it.
        const int headerLength = uchar(bytes[8]) | (uchar(bytes[9]) << 8);
        // Each record is one deletion flag byte plus the 4-byte field, 5 bytes in all, so record
        // i's field starts at headerLength + i*5 + 1; for i = 2 that is headerLength + 11.
        for (int i = 0; i < 5; ++i)
            bytes.replace(headerLength + i * 5 + 1, 4, texts[i]);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        const auto table = DbfFile::open(path, true);
        const QVariantList values = {table->value(0, 0), table->value(1, 0), table->value(2, 0),
                                     table->value(3, 0), table->value(4, 0)};
        // Only the first and last texts read as numbers.
        QCOMPARE(values, QVariantList({42, QVariant(), QVariant(), QVariant(), -7}));
        // The three middle records count as null.
        QCOMPARE(run(dir.path(), "select count(*) from n.dbf where QTY is null")
                     .table->value(0, 0)
                     .toInt(),
                 3);
        // The sum skips the nulls: 42 + (-7) = 35.
        QCOMPARE(run(dir.path(), "select sum(QTY) from n.dbf").table->value(0, 0).toInt(), 35);
    }

    // Switches the date format to month/day/year and checks that literals are read in it.
    void datesFollowTheRegionalFormat()
    {
        // Copies the Russian settings and changes only the date format and separator.
        FormatSettings us = russianFormatSettings();
        us.shortDateFormat = "MM/dd/yyyy";
        us.dateSeparator = '/';
        // The statements below are expected to read dates in the format this local environment
        // sets.
        TestEnvironment env;
        env.setFormatSettings(us);
        const LocalSqlResult a =
            run(m_logDir, "select count(*) from history.dbf where Date = '06/29/1999'");
        int expected = 0;
        for (const LogRecord& r : m_log)
            expected += !r.deleted && r.date == m_d1 ? 1 : 0;
        QCOMPARE(a.table->value(0, 0).toInt(), expected);
        // '29.06.1999' has no month 29 in MM/dd/yyyy, so the literal is refused.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError, run(m_logDir, "select * from history.dbf where Date = '29.06.1999'"));
    }

    // Literals that no date format reads; each must appear in the error message.
    void badDateLiteral_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::newRow("no such day") << "31.02.1999";
        QTest::newRow("words") << "yesterday";
        QTest::newRow("empty") << "";
    }
    void badDateLiteral()
    {
        QFETCH(QString, literal);
        try {
            run(m_logDir, "select * from history.dbf where Date >= '" + literal + "'");
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            // The message is expected to show the literal between guillemets.
            QVERIFY2(e.message().contains("«" + literal + "»"), qPrintable(e.message()));
        }
    }

    // Checks the column type each kind of expression gives and the values of the grouped ones.
    void resultTypes()
    {
        const LocalSqlResult r =
            run(m_logDir, "select Type, count(*) as n, sum(BytesIn) as s, max(Date) as last, "
                          "min(Site) as firstSite, Type + 1 as t1, 'ab' as lit, avg(Type) as av "
                          "from history.dbf group by Type order by Type");
        const auto& f = r.table->fields();
        // Names keep the case written in the statement, except the bare field, which comes back as
        // TYPE.
        const std::pair<const char*, TFieldType> expected[] = {
            {"TYPE", ftSmallint},    {"n", ftInteger},  {"s", ftFloat},    {"last", ftDate},
            {"firstSite", ftString}, {"t1", ftInteger}, {"lit", ftString}, {"av", ftFloat}};
        QCOMPARE(int(f.size()), 8);
        for (size_t i = 0; i < f.size(); ++i) {
            QCOMPARE(f[i].name, QString(expected[i].first));
            QCOMPARE(fieldTypeName(f[i].type), fieldTypeName(expected[i].second));
        }
        // min(Site) keeps width 40, as Site has in the report; the literal 'ab' gets width 2, its
        // length.
        QCOMPARE(f[4].size, 40);
        QCOMPARE(f[6].size, 2);

        // Values against plain loops, one group per type.
        std::map<int, std::tuple<int, double, QDate>> groups;
        // The map is ordered by type, the same as ORDER BY Type, so its n-th entry is row n.
        for (const LogRecord& rec : m_log) {
            if (rec.deleted)
                continue;
            auto& [n, s, last] = groups[rec.type];
            ++n;
            s += rec.bytesIn;
            // Blank dates are skipped, because max ignores NULL.
            if (rec.date.isValid() && (!last.isValid() || rec.date > last))
                last = rec.date;
        }
        QCOMPARE(int(r.rows.size()), int(groups.size()));
        int row = 0;
        for (const auto& [type, g] : groups) {
            // Rows are read by position 0..n-1 in the result table.
            QCOMPARE(r.table->value(row, 0), QVariant(type));
            QCOMPARE(r.table->value(row, 1), QVariant(std::get<0>(g)));
            QCOMPARE(r.table->value(row, 2).toDouble(), std::get<1>(g));
            QCOMPARE(r.table->value(row, 3).toDate(), std::get<2>(g));
            QCOMPARE(r.table->value(row, 5), QVariant(type + 1));
            ++row;
        }
    }

    // A Cyrillic literal must find the stored Cyrillic site and come back unchanged.
    void cyrillicTextRoundTrips()
    {
        const LocalSqlResult r = run(
            m_logDir, "select Site from history.dbf where Site = 'http://пример.рф' group by Site");
        QCOMPARE(int(r.rows.size()), 1);
        QCOMPARE(r.table->value(0, 0).toString(), QString("http://пример.рф"));
    }

    // mentions is a piece of text the error message must contain, compared without regard to case.
    void refused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("mentions");
        // Two statements are refused even when the first is allowed; the expected word is the
        // Russian one the message uses.
        QTest::newRow("two statements") << "select * from history.dbf; select 1"
                                        << "оператор";
        QTest::newRow("select then attach") << "select 1; attach database 'x.db' as x"
                                            << "оператор";
        // A statement other than SELECT is expected to be answered with a message naming SELECT.
        QTest::newRow("attach") << "attach database 'x.db' as x"
                                << "SELECT";
        QTest::newRow("pragma") << "pragma table_info(x)"
                                << "SELECT";
        QTest::newRow("delete") << "delete from history.dbf"
                                << "SELECT";
        // Missing files are named in the message by the text the statement used.
        QTest::newRow("missing table") << "select * from nothere.dbf"
                                       << "nothere.dbf";
        QTest::newRow("missing folder") << "select * from \"nosuchdir\\history.dbf\""
                                        << "nosuchdir";
        QTest::newRow("order by desc") << "SELECT * FROM HISTORY.DBF ORDER BY DESC"
                                       << "DESC";
        QTest::newRow("unknown column") << "select Foo from history.dbf"
                                        << "Foo";
        QTest::newRow("unknown column in order") << "select * from history.dbf order by Bar"
                                                 << "Bar";
        QTest::newRow("engine table") << "select * from sqlite_master"
                                      << "sqlite_master";
        QTest::newRow("table function") << "select * from pragma_table_info('x')"
                                        << "pragma_table_info";
        QTest::newRow("extension") << "select load_extension('x')"
                                   << "load_extension";
        QTest::newRow("incomplete") << "select * from history.dbf where"
                                    << "incomplete";
        QTest::newRow("syntax") << "select * from history.dbf where Type = = 4"
                                << "syntax";
        QTest::newRow("unclosed string") << "select * from history.dbf where Site = 'x"
                                         << "x";
        // The engine's own tables and the virtual tables we declare are no
        // files: wherever the text names them, they are not read.
        QTest::newRow("engine table in a subquery")
            << "select (select sql from sqlite_master) from history.dbf"
            << "sqlite_master";
        QTest::newRow("engine table in parentheses in a subquery")
            << "select (select sql from (sqlite_master)) from history.dbf"
            << "sqlite_master";
        QTest::newRow("engine table in a parenthesised join")
            << "select name from history.dbf, (sqlite_schema)"
            << "sqlite_schema";
        QTest::newRow("engine table after IN")
            << "select * from history.dbf where 'lsq_0' in sqlite_temp_master"
            << "sqlite_temp_master";
        QTest::newRow("declared table in a parenthesised join")
            << "select count(*) from history.dbf, (lsq_0)"
            << "lsq_0";
        QTest::newRow("declared table after IN") << "select * from history.dbf where Type in lsq_0"
                                                 << "lsq_0";
        QTest::newRow("table function after IN")
            << "select * from history.dbf where 'x' in pragma_table_list"
            << "pragma_table_list";
        // A parameter placeholder is refused as well.
        QTest::newRow("parameter") << "select * from history.dbf where Type = ?"
                                   << "variables";
    }
    // Runs as a live query and expects EDatabaseError; reaching QFAIL means the statement ran.
    void refused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, mentions);
        try {
            run(m_logDir, sql, true);
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(mentions, Qt::CaseInsensitive), qPrintable(e.message()));
        }
    }

    // Each call is placed in a select list over history.dbf.
    void refusedFunctions_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("name"); // the function the message names
        QTest::newRow("address inside the engine") << "fts3_tokenizer('simple')"
                                                   << "fts3_tokenizer";
        // For nested calls the message is expected to name hex, the outer one.
        QTest::newRow("around that address") << "hex(fts3_tokenizer('simple'))"
                                             << "hex";
        QTest::newRow("text of a huge width") << "printf('%.*c', 10000000, 'x')"
                                              << "printf";
        QTest::newRow("format") << "format('%d', Type)"
                                << "format";
        QTest::newRow("zero blob") << "zeroblob(10000000)"
                                   << "zeroblob";
        QTest::newRow("random blob") << "randomblob(16)"
                                     << "randomblob";
        QTest::newRow("engine version") << "sqlite_version()"
                                        << "sqlite_version";
        QTest::newRow("date function") << "date('now')"
                                       << "date";
        QTest::newRow("glob") << "glob('h*', Site)"
                              << "glob";
        // The JSON operator is refused like a function, under its own symbol.
        QTest::newRow("json operator") << "Site -> '$'"
                                       << "->";
    }
    void refusedFunctions()
    {
        QFETCH(QString, call);
        QFETCH(QString, name);
        try {
            run(m_logDir, "select " + call + " from history.dbf where Type = 4");
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            // The message must contain the Russian phrase around the function name.
            QVERIFY2(e.message().contains("функция " + name + " недоступна"),
                     qPrintable(e.message()));
        }
    }

    void allowedFunctions()
    {
        // The scalar functions and aggregates that a statement may call,
        // against plain loops.
        const LocalSqlResult r = run(
            m_logDir, "select Site, upper(Site) as u, lower(upper(Site)) as l, length(Site) as n, "
                      "substr(Site, 1, 4) as s, substring(Site, 8) as tail, "
                      "trim('  ' || Site || ' ') as t, coalesce(null, Site) as c, "
                      "ifnull(null, Site) as f, count(*) as k, total(BytesIn) as ti, "
                      "abs(-sum(BytesOut)) as so, round(avg(Duration), 1) as ad, min(ID) as lo, "
                      "max(ID) as hi from history.dbf where Site like 'HTTP:%' group by Site "
                      "order by Site");
        // Totals for one site; lo and hi start past any id, so the first record sets both.
        struct Group
        {
            int count = 0;
            double bytesIn = 0, bytesOut = 0, duration = 0, lo = 1e300, hi = -1e300;
        };
        std::map<QByteArray, Group> groups; // by site in UTF-8, as SQLite orders them
        for (const LogRecord& rec : m_log) {
            // like 'HTTP:%' ignores the case of ASCII letters, so it matches the two fixture sites
            // that start with http:.
            if (rec.deleted || !rec.site.startsWith("http:", Qt::CaseInsensitive))
                continue;
            Group& g = groups[rec.site.toUtf8()];
            ++g.count;
            g.bytesIn += rec.bytesIn;
            g.bytesOut += rec.bytesOut;
            g.duration += rec.duration;
            g.lo = std::min(g.lo, rec.id);
            g.hi = std::max(g.hi, rec.id);
        }
        QCOMPARE(int(r.rows.size()), int(groups.size()));
        QVERIFY(groups.size() >= 2);
        const TableFile& t = *r.table;
        int row = 0;
        for (const auto& [key, g] : groups) {
            const QString site = QString::fromUtf8(key);
            QString upper = site; // SQLite's upper() changes ASCII letters only
            for (QChar& c : upper) {
                if (c >= 'a' && c <= 'z')
                    c = QChar(c.unicode() - 'a' + 'A');
            }
            QCOMPARE(t.value(row, 0).toString(), site);
            QCOMPARE(t.value(row, 1).toString(), upper);
            QCOMPARE(t.value(row, 2).toString(), site);
            // length counts characters, as QString::size does for these sites.
            QCOMPARE(t.value(row, 3).toInt(), int(site.size()));
            // substr is 1-based, so positions 1 to 4 give 'http'.
            QCOMPARE(t.value(row, 4).toString(), site.left(4));
            QCOMPARE(t.value(row, 5).toString(), site.mid(7));
            for (int c : {6, 7, 8})
                QCOMPARE(t.value(row, c).toString(), site);
            QCOMPARE(t.value(row, 9).toInt(), g.count);
            QCOMPARE(t.value(row, 10).toDouble(), g.bytesIn);
            QCOMPARE(t.value(row, 11).toDouble(), g.bytesOut);
            const double rounded = t.value(row, 12).toDouble();
            // round(avg, 1) must lie within 0.05 of the mean, and by the next check have at most
            // one decimal.
            QVERIFY(qAbs(rounded - g.duration / g.count) <= 0.05 + 1e-9);
            QCOMPARE(rounded * 10, std::round(rounded * 10));
            QCOMPARE(t.value(row, 13).toDouble(), g.lo);
            QCOMPARE(t.value(row, 14).toDouble(), g.hi);
            ++row;
        }
    }

    // Each form joins users.db and ip.db with a table inside parentheses.
    void parenthesisedJoinReadsTheFiles_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("comma") << "users.db c, (ip.db) b where b.UserCode = c.Code";
        QTest::newRow("join") << "users.db c join (ip.db) b on b.UserCode = c.Code";
        QTest::newRow("join in parentheses") << "(users.db c join ip.db b on b.UserCode = c.Code)";
    }
    void parenthesisedJoinReadsTheFiles()
    {
        // A table inside parentheses is a file like any other.
        QFETCH(QString, from);
        const LocalSqlResult r = run(m_workDir, "select count(*) from " + from);
        // Five of the six map entries have a staff member; the one for .13 has none.
        int expected = 0;
        for (const IpEntry& e : m_ipMap) {
            for (const Staff& s : m_staff)
                expected += s.code == e.userCode ? 1 : 0;
        }
        QVERIFY(expected > 0);
        QCOMPARE(r.table->value(0, 0).toInt(), expected);
    }

    // The log named in several ways from the log folder or the work folder; the file on disk is
    // Log/history.dbf, so the case and separators written here differ from it.
    void tablesByPathAndAlias_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("from");
        QTest::newRow("name") << m_logDir << "history.dbf";
        QTest::newRow("upper case name") << m_logDir << "HISTORY.DBF h";
        QTest::newRow("quoted relative path") << m_workDir << "\"../log/History.dbf\" as x";
        QTest::newRow("backslashes") << m_workDir << "\"..\\LOG\\history.dbf\"";
        QTest::newRow("full path, upper case")
            << m_workDir << "\"" + historyPath().toUpper() + "\" A";
    }
    void tablesByPathAndAlias()
    {
        QFETCH(QString, directory);
        QFETCH(QString, from);
        // Counts type 4 records through whichever name or alias the row gives.
        const LocalSqlResult r = run(directory, "select count(*) from " + from + " where type = 4");
        int expected = 0;
        for (const LogRecord& rec : m_log)
            expected += !rec.deleted && rec.type == 4 ? 1 : 0;
        QCOMPARE(r.table->value(0, 0).toInt(), expected);
    }
};

// Generates main for the test object without a GUI application.
QTEST_GUILESS_MAIN(TestLocalSql)
#include "tst_localsql.moc"
