// The report over a Squid log folder (the sample's traffic, rotated and
// gzipped) against sums made here by a plain loop over the folder's lines,
// its staff matched by address, and by login first.
#include "SampleLog.h"
#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "data/paradox/StaffTables.h"
#include "data/squid/SquidLog.h"
#include "data/squid/SquidTotalsTable.h"
#include "report/LogSource.h"
#include "report/ReportQuery.h"
#include "report/ReportTable.h"
#include "support/TestEnvironment.h"
#include "support/WorkProgress.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <cmath>
#include <zlib.h>

class TestSquidReport : public QObject
{
    Q_OBJECT

    struct Sum
    {
        double bytes = 0;
        double seconds = 0;
        int requests = 0;
    };

    // Every line of the folder's files, plain or gzipped (gzread reads both).
    static QList<QByteArray> linesOf(const QString& dir)
    {
        QList<QByteArray> lines;
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files)) {
            gzFile gz = gzopen(QFile::encodeName(info.filePath()).constData(), "rb");
            if (!gz)
                continue;
            QByteArray all;
            char buf[65536];
            int n;
            while ((n = gzread(gz, buf, sizeof buf)) > 0)
                all.append(buf, n);
            gzclose(gz);
            lines += all.split('\n');
        }
        return lines;
    }

    // The staff members a map (ip.db or login.db) gives each key: one per
    // entry whose owner is in the staff list.
    static QHash<QString, QStringList> peopleByKey(const QString& path,
                                                   const QHash<int, QString>& names)
    {
        QHash<QString, QStringList> people;
        if (!QFileInfo::exists(path))
            return people;
        const auto map = openTableFile(path, true);
        for (int i = 0; i < map->recordCount(); ++i) {
            QStringList& list = people[map->value(i, 1).toString()];
            const QVariant owner = map->value(i, 2);
            if (!owner.isNull() && names.contains(owner.toInt()))
                list << names.value(owner.toInt());
        }
        return people;
    }

    // Site and person of each counted line, by a plain split on blanks: the
    // people of its login when the login map has the login, else those of
    // its address.
    // With `days`, only lines whose start (end less elapsed) falls on one of
    // those days at UTC+4.
    static QHash<QString, Sum> plainSums(const QString& logDir, const QString& workDir,
                                         qint64* skipped, const ReportPeriod& days = {})
    {
        QHash<int, QString> names;
        const auto users = openTableFile(workDir + "/users.db", true);
        for (int i = 0; i < users->recordCount(); ++i)
            names[users->value(i, 0).toInt()] = users->value(i, 1).toString();
        const QHash<QString, QStringList> byAddress = peopleByKey(workDir + "/ip.db", names);
        const QHash<QString, QStringList> byLogin = peopleByKey(workDir + "/login.db", names);

        QHash<QString, Sum> sums;
        *skipped = 0;
        for (const QByteArray& line : linesOf(logDir)) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> f = line.simplified().split(' ');
            bool ok1 = false, ok2 = false, ok3 = false;
            if (f.size() == 10) {
                f[0].toDouble(&ok1);
                f[1].toLongLong(&ok2);
                f[4].toLongLong(&ok3);
            }
            if (!ok1 || !ok2 || !ok3 || !f[3].contains('/')) {
                ++*skipped;
                continue;
            }
            const QByteArray result = f[3].left(f[3].indexOf('/'));
            const int status = f[3].mid(f[3].indexOf('/') + 1).toInt();
            if (result.contains("DENIED") || result.startsWith("NONE") || status == 407)
                continue;
            if (days.from.isValid()) {
                const qint64 startMs = std::llround(f[0].toDouble() * 1000) - f[1].toLongLong();
                const qint64 localMs = startMs + 4 * 3600 * 1000LL;
                const qint64 day =
                    localMs >= 0 ? localMs / 86400000 : -((-localMs + 86399999) / 86400000);
                const QDate date = QDate(1970, 1, 1).addDays(day);
                if (date < days.from || date > days.to)
                    continue;
            }
            const QString login = f[7] == "-" ? QString() : QUrl::fromPercentEncoding(f[7]);
            const QStringList people = !login.isEmpty() && byLogin.contains(login)
                                           ? byLogin.value(login)
                                           : byAddress.value(QString::fromLatin1(f[2]));
            QString site;
            if (f[5] == "CONNECT") {
                site = QString::fromUtf8(f[6]);
            } else {
                const QList<QByteArray> parts = f[6].split('/');
                site = QString::fromUtf8(parts.mid(0, 3).join('/'));
            }
            for (const QString& person : people) {
                Sum& s = sums[site.left(40) + '|' + person];
                s.bytes += f[4].toDouble();
                s.seconds += f[1].toDouble() / 1000.0;
                ++s.requests;
            }
        }
        return sums;
    }

    // The sample's traffic as a Squid log folder of `records` lines to
    // `hosts` servers, its staff tables in `workDir`.
    static void writeSquidSample(const QString& logDir, const QString& workDir, int records,
                                 int hosts)
    {
        SampleLogOptions options;
        options.records = records;
        options.hosts = hosts;
        options.squid = true;
        writeSampleLog(logDir, workDir, options);
    }

    // Each row of a report (site, person, bytes in, bytes out, all, seconds,
    // requests) against the plain sums of its site and person.
    static void checkAgainstSums(const ReportTable& table, const QHash<QString, Sum>& expected)
    {
        QCOMPARE(int(table.rows.size()), int(expected.size()));
        for (const auto& row : table.rows) {
            const QString key = row[0].toString() + '|' + row[1].toString();
            QVERIFY2(expected.contains(key), qPrintable(key));
            const Sum& s = expected[key];
            QCOMPARE(row[2].toDouble(), s.bytes);
            QCOMPARE(row[3].toDouble(), 0.0); // the native format has no %>st
            QVERIFY2(std::abs(row[5].toDouble() - s.seconds) < 1e-6, qPrintable(key));
            QCOMPARE(row[6].toInt(), s.requests);
        }
    }

    // The sample in `dir`/log, read at UTC+4 with its closed files' totals
    // kept in `dir`/cache; returns the log folder.
    static QString writeCachedSample(const QTemporaryDir& dir, int records, int hosts)
    {
        const QString logDir = dir.filePath("log");
        writeSquidSample(logDir, dir.path(), records, hosts);
        SquidLogOptions::current().timeZoneId = QStringLiteral("UTC+04:00");
        SquidLogOptions::current().cacheFolder = dir.filePath("cache");
        return logDir;
    }

    // The logins of the folder's lines, each with the addresses it came from.
    static QHash<QString, QSet<QString>> loginsOf(const QString& logDir)
    {
        QHash<QString, QSet<QString>> logins;
        for (const QByteArray& line : linesOf(logDir)) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() == 10 && f[7] != "-")
                logins[QUrl::fromPercentEncoding(f[7])] << QString::fromLatin1(f[2]);
        }
        return logins;
    }

    // A login map over the sample's logins: a login moved to another staff
    // member than its address's owner, the login of a workstation the IP
    // map lacks, a Cyrillic login, a login of two entries (counted twice),
    // a login whose owner is gone and one without owner (neither counted,
    // whatever the address), and a login the log does not have.
    static void writeLoginMap(const QString& logDir, const QString& workDir)
    {
        const QHash<QString, QSet<QString>> logins = loginsOf(logDir);
        QHash<QString, int> ownerOf; // address -> staff code
        const auto ip = openTableFile(workDir + "/ip.db", true);
        for (int i = 0; i < ip->recordCount(); ++i)
            ownerOf[ip->value(i, 1).toString()] = ip->value(i, 2).toInt();
        QStringList mapped, unmapped, cyrillic;
        for (auto it = logins.begin(); it != logins.end(); ++it) {
            if (it.value().size() != 1) // a login of several workstations
                continue;
            const QString address = *it.value().begin();
            if (it.key().front().unicode() > 127)
                cyrillic << it.key();
            else
                (ownerOf.contains(address) ? mapped : unmapped) << it.key();
        }
        mapped.sort();
        unmapped.sort();
        cyrillic.sort();
        QVERIFY(mapped.size() >= 5 && !unmapped.isEmpty() && !cyrillic.isEmpty());
        const int other = ownerOf.value(*logins.value(mapped[1]).begin());
        QVERIFY(ensureStaffTables(workDir).contains(workDir + "/login.db"));
        const auto map = openTableFile(workDir + "/login.db", false);
        const std::vector<std::vector<QVariant>> entries = {
            {QVariant(), mapped[0], other},
            {QVariant(), unmapped[0], other},
            {QVariant(), cyrillic[0], ownerOf.value(*logins.value(mapped[2]).begin())},
            {QVariant(), mapped[3], other},
            {QVariant(), mapped[3], ownerOf.value(*logins.value(mapped[3]).begin())},
            {QVariant(), mapped[4], 9999},
            {QVariant(), mapped[2], QVariant()},
            {QVariant(), QStringLiteral("nobody"), other},
        };
        for (const auto& entry : entries)
            map->appendRecord(entry);
    }

private slots:
    void reportEqualsPlainSums_data()
    {
        QTest::addColumn<bool>("loginMap");
        QTest::newRow("by address") << false;
        QTest::newRow("by login, then by address") << true;
    }
    void reportEqualsPlainSums()
    {
        QFETCH(bool, loginMap);
        TestEnvironment environment;
        QTemporaryDir dir;
        const QString logDir = dir.filePath("log");
        writeSquidSample(logDir, dir.path(), 6000, 300);
        QVERIFY(QFileInfo::exists(logDir + "/access.log"));
        QVERIFY(QFileInfo::exists(logDir + "/access.log.1"));
        QVERIFY(QFileInfo::exists(logDir + "/access.log.2.gz"));
        QVERIFY(!QFileInfo::exists(logDir + "/history.dbf"));
        QCOMPARE(LogSource::kindOf(logDir + "/"), LogSource::Kind::Squid);

        if (loginMap)
            writeLoginMap(logDir, dir.path());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(staffMatchIn(dir.path()),
                 loginMap ? StaffMatch::ByLoginFirst : StaffMatch::ByAddress);

        SquidLogOptions::current().timeZoneId = QStringLiteral("UTC+04:00");
        qint64 skipped = 0;
        const QHash<QString, Sum> expected = plainSums(logDir, dir.path(), &skipped);
        QVERIFY(expected.size() > 50);

        // Read line by line, as totals parsed from the files, and as
        // totals kept from the first time.
        SquidLogOptions::current().cacheFolder = dir.filePath("cache");
        for (const char* read : {"lines", "totals", "kept totals"}) {
            ReportRequest request;
            request.logDirectory = logDir;
            request.workDirectory = dir.path();
            request.period = {sampleFirstDay(), sampleLastDay()};
            if (QByteArray(read) == "lines")
                request.opener = openTableDirectly;
            checkAgainstSums(runReport(request), expected);
            if (QTest::currentTestFailed())
                return;
        }
        // Only the open file was parsed again.
        QCOMPARE(SquidTotalsTable::open(logDir)->filesParsed(), 1);

        // The table counts the same unreadable lines, and so do its totals.
        const auto log = SquidLogTable::open(logDir);
        QCOMPARE(log->skipped().count, skipped);
        const auto totals = SquidTotalsTable::open(logDir);
        QCOMPARE(totals->skipped().count, skipped);
        QCOMPARE(totals->skipped().firstFile, log->skipped().firstFile);
        QCOMPARE(totals->skipped().firstLine, log->skipped().firstLine);
        SquidLogOptions::current() = SquidLogOptions();
    }

    // The totals of closed files are kept and read back while the file is
    // as it was; a changed file is read again, a damaged cache made anew.
    void keptTotalsFollowTheFiles()
    {
        TestEnvironment environment;
        QTemporaryDir dir;
        const QString logDir = writeCachedSample(dir, 3000, 100);
        const int files = QDir(logDir).entryList({"access.log*"}, QDir::Files).size();
        QVERIFY(files > 3);

        // Requests and bytes of the totals, and those of one site.
        struct Seen
        {
            qint64 requests = 0;
            double bytes = 0;
            double siteBytes = 0;
            int parsed = 0;
        };
        auto seen = [&](const QString& site) {
            const auto t = SquidTotalsTable::open(logDir);
            Seen s;
            s.parsed = t->filesParsed();
            for (int r = 0; r < t->recordCount(); ++r) {
                s.requests += t->recordWeight(r);
                const double bytes = t->value(r, SquidTotalsTable::fBytesIn).toDouble();
                s.bytes += bytes;
                if (t->value(r, SquidTotalsTable::fSite).toString() == site)
                    s.siteBytes += bytes;
            }
            return s;
        };
        const Seen first = seen(QString());
        QCOMPARE(first.parsed, files);
        const Seen again = seen(QString());
        QCOMPARE(again.parsed, 1); // access.log, still written
        QCOMPARE(again.requests, first.requests);
        QCOMPARE(again.bytes, first.bytes);

        // A rotated file changed: read again, with its new line.
        const QString rotated = logDir + "/access.log.2.gz";
        QByteArray content;
        {
            gzFile gz = gzopen(QFile::encodeName(rotated).constData(), "rb");
            QVERIFY(gz);
            char buf[65536];
            int n;
            while ((n = gzread(gz, buf, sizeof buf)) > 0)
                content.append(buf, n);
            gzclose(gz);
        }
        content += "1765180800.000    100 10.0.0.1 TCP_MISS/200 777 GET "
                   "http://changed.example/x - HIER_DIRECT/1.2.3.4 text/html\n";
        {
            gzFile gz = gzopen(QFile::encodeName(rotated).constData(), "wb");
            QVERIFY(gz);
            QCOMPARE(gzwrite(gz, content.constData(), unsigned(content.size())),
                     int(content.size()));
            gzclose(gz);
        }
        const Seen changed = seen(QStringLiteral("http://changed.example"));
        QCOMPARE(changed.parsed, 2);
        QCOMPARE(changed.requests, first.requests + 1);
        QCOMPARE(changed.bytes, first.bytes + 777);
        QCOMPARE(changed.siteBytes, 777.0);
        QCOMPARE(seen(QString()).parsed, 1);

        // Damaged cache files: never trusted, made anew.
        const QStringList kept = QDir(dir.filePath("cache")).entryList(QDir::Files);
        QCOMPARE(kept.size(), files - 1);
        const std::vector<std::function<void(QByteArray&)>> damages = {
            [](QByteArray& b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x20); },
            [](QByteArray& b) { b.chop(b.size() / 3); },
            [](QByteArray& b) { b.clear(); },
            [](QByteArray& b) { b[b.size() - 30] = char(b[b.size() - 30] + 1); },
        };
        for (const auto& damage : damages) {
            for (const QString& name : kept) {
                QFile f(dir.filePath("cache/" + name));
                QVERIFY(f.open(QIODevice::ReadWrite));
                QByteArray bytes = f.readAll();
                damage(bytes);
                QVERIFY(f.resize(0));
                QVERIFY(f.seek(0));
                f.write(bytes);
            }
            const Seen rebuilt = seen(QString());
            QCOMPARE(rebuilt.parsed, files);
            QCOMPARE(rebuilt.requests, changed.requests);
            QCOMPARE(rebuilt.bytes, changed.bytes);
            QCOMPARE(seen(QString()).parsed, 1);
        }
        SquidLogOptions::current() = SquidLogOptions();
    }

    // A report over some days reads, of the closed files whose totals are
    // kept, only those with traffic on them: the same report as a plain sum
    // over those days' lines. A cache file whose head is damaged is not
    // trusted to leave its file out.
    void aPeriodReadsOnlyItsFiles()
    {
        TestEnvironment environment;
        QTemporaryDir dir;
        const QString logDir = writeCachedSample(dir, 6000, 300);
        const int files = QDir(logDir).entryList({"access.log*"}, QDir::Files).size();
        const QDate middle = sampleFirstDay().addDays(sampleFirstDay().daysTo(sampleLastDay()) / 2);
        const ReportPeriod period{middle, middle.addDays(1)};
        qint64 skipped = 0;
        const QHash<QString, Sum> expected = plainSums(logDir, dir.path(), &skipped, period);
        QVERIFY(expected.size() > 10);

        auto leftOut = [&] {
            return SquidTotalsTable::open(logDir, SquidLogOptions::current(),
                                          {period.from, period.to})
                ->filesLeftOut();
        };
        auto checkReport = [&] {
            ReportRequest request;
            request.logDirectory = logDir;
            request.workDirectory = dir.path();
            request.period = period;
            checkAgainstSums(runReport(request), expected);
        };
        // Nothing kept yet: every file is read (and its totals kept).
        QCOMPARE(leftOut(), 0);
        checkReport();
        if (QTest::currentTestFailed())
            return;
        const int left = leftOut();
        QVERIFY2(left >= files - 4, qPrintable(QString::number(left)));
        // The files left out still count their unreadable lines.
        const auto totals =
            SquidTotalsTable::open(logDir, SquidLogOptions::current(), {period.from, period.to});
        QCOMPARE(totals->skipped().count, skipped);

        // The days in the head of every kept file changed (the head ends in
        // the days, three line counts and its checksum, found here as the
        // four bytes that are the CRC-32 of all before them): not trusted,
        // each file is read whole, found damaged and parsed again; the
        // report stays right.
        for (const QString& name : QDir(dir.filePath("cache")).entryList(QDir::Files)) {
            QFile f(dir.filePath("cache/" + name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            int headEnd = -1;
            for (int n = 40; n + 4 <= bytes.size() && headEnd < 0; ++n) {
                const quint32 sum =
                    quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(n)));
                if (qFromBigEndian<quint32>(bytes.constData() + n) == sum)
                    headEnd = n;
            }
            QVERIFY(headEnd > 0);
            // The last day 1 January 1970: no file would seem to have
            // traffic in the period.
            for (int i = headEnd - 3 * 8 - 4; i < headEnd - 3 * 8; ++i)
                bytes[i] = 0;
            QVERIFY(f.seek(0));
            f.write(bytes);
        }
        QCOMPARE(leftOut(), 0);
        checkReport();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(leftOut(), left);
        SquidLogOptions::current() = SquidLogOptions();
    }

    // Reading the files counts them as the work's progress, and a stop
    // asked ends the reading (and the report) before its end.
    void readingShowsProgressAndStops()
    {
        TestEnvironment environment;
        QTemporaryDir dir;
        const QString logDir = dir.filePath("log");
        writeSquidSample(logDir, dir.path(), 2000, 50);
        const int files = QDir(logDir).entryList({"access.log*"}, QDir::Files).size();

        WorkProgress progress;
        {
            const WorkProgress::Scope scope(&progress);
            const auto totals = SquidTotalsTable::open(logDir);
            QVERIFY(totals->recordCount() > 0);
        }
        QCOMPARE(progress.total(), qint64(files));
        QCOMPARE(progress.done(), qint64(files));

        WorkProgress stopped;
        stopped.requestStop();
        LocalSqlWork work;
        work.progress = &stopped;
        const QString sql = reportSql(logDir + "/", {sampleFirstDay(), sampleLastDay()},
                                      QStringLiteral("TimeAll"), StaffMatch::ByAddress);
        QVERIFY_THROWS_EXCEPTION(
            EAbort,
            runLocalSql(dir.path(), sql, false,
                        LogSource::reportOpener({sampleFirstDay(), sampleLastDay()}), work));
    }

    // Totals answer only a grouping that counts and sums: any other
    // reading is refused, never answered wrong.
    void totalsAreReadOnlyByGrouping_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("answered");
        const QString from = QStringLiteral(" from ip.db b, \"log/\" a where a.IP_Number=b.IP");
        QTest::newRow("counts and sums") << "select Site, count(*), sum(BytesIN+BytesOut), "
                                            "sum(Duration)" +
                                                from + " group by Site"
                                         << true;
        QTest::newRow("by day") << "select a.\"Date\", count(BytesIN)" + from +
                                       " and a.\"Date\" is not null group by a.\"Date\""
                                << true;
        // Totals merged by what the grouping reads: a condition on one field
        // that is no key is decided per value, any other runs on the merge.
        QTest::newRow("days decided per day")
            << "select Site, count(*), sum(BytesIN), sum(Duration)" + from +
                   " and a.\"Date\" >= '2026-10-10' and a.\"Date\" <= '2026-11-05' group by Site"
            << true;
        QTest::newRow("all days but one")
            << "select IP_Number, count(*), sum(BytesIN)" + from +
                   " and a.\"Date\" <> '2026-10-12' group by IP_Number"
            << true;
        QTest::newRow("a type decided per type")
            << "select Site, count(*), sum(BytesIN)" + from + " and a.Type = 14 group by Site"
            << true;
        QTest::newRow("the day and the type")
            << "select Site, count(*), sum(Duration)" + from +
                   " and a.Type = 5 and a.\"Date\" < '2026-11-01' group by Site"
            << true;
        QTest::newRow("a condition on a key")
            << "select Site, count(*)" + from + " and a.Site like 'http%' group by Site" << true;
        QTest::newRow("a condition on the login")
            << "select Site, count(*)" + from + " and a.UserName <> '' group by Site" << true;
        QTest::newRow("by record number")
            << "select Site, count(*)" + from + " and a.rowid % 2 = 0 group by Site" << false;
        QTest::newRow("every record") << QStringLiteral("select * from \"log/\"") << false;
        QTest::newRow("no grouping") << "select Site, BytesIN" + from << false;
        QTest::newRow("largest") << "select Site, max(BytesIN)" + from + " group by Site" << false;
        QTest::newRow("a sum of keys")
            << "select Site, sum(Type)" + from + " group by Site" << false;
        QTest::newRow("grouped by a sum")
            << "select BytesIN, count(*)" + from + " group by BytesIN" << false;
        QTest::newRow("the log twice")
            << QStringLiteral("select a.Site, count(*) from \"log/\" a, \"log/\" c "
                              "where a.Site=c.Site group by a.Site")
            << false;
        QTest::newRow("the log in a subquery")
            << "select Site, count(*)" + from +
                   " and a.Site in (select Site from \"log/\") group by Site"
            << false;
        QTest::newRow("a sum in the condition")
            << "select Site, count(*)" + from + " and a.BytesIN > 1000 group by Site" << false;
    }
    void totalsAreReadOnlyByGrouping()
    {
        QFETCH(QString, sql);
        QFETCH(bool, answered);
        TestEnvironment environment;
        QTemporaryDir dir;
        writeSquidSample(dir.filePath("log"), dir.path(), 2000, 50);
        // Over every day: these statements select no period.
        const TableOpener totals = LogSource::reportOpener({});
        if (!answered) {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, runLocalSql(dir.path(), sql, false, totals));
            return;
        }
        // The same answer as over the lines.
        const LocalSqlResult byTotals = runLocalSql(dir.path(), sql, false, totals);
        const LocalSqlResult byLines = runLocalSql(dir.path(), sql, false);
        auto rows = [](const LocalSqlResult& r) {
            QStringList out;
            for (const int row : r.rows) {
                QStringList cells;
                for (int f = 0; f < int(r.table->fields().size()); ++f) {
                    const QVariant v = r.table->value(row, f);
                    cells << (v.typeId() == QMetaType::Double
                                  ? QString::number(v.toDouble(), 'g', 9)
                                  : v.toString());
                }
                out << cells.join('|');
            }
            out.sort();
            return out;
        };
        QVERIFY(!byLines.rows.empty());
        QCOMPARE(rows(byTotals), rows(byLines));
    }
};

QTEST_GUILESS_MAIN(TestSquidReport)
#include "tst_squidreport.moc"
