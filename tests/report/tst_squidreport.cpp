// The report over a Squid log folder (the sample's traffic, rotated and
// gzipped) against sums made here by a plain loop over the folder's lines,
// its staff matched by address, and by login first.
#include "SampleLog.h"
#include "data/TableFile.h"
#include "data/paradox/StaffTables.h"
#include "data/squid/SquidLog.h"
#include "report/LogSource.h"
#include "report/ReportTable.h"
#include "support/TestEnvironment.h"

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
    static QHash<QString, Sum> plainSums(const QString& logDir, const QString& workDir,
                                         qint64* skipped)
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
        SampleLogOptions options;
        options.records = 6000;
        options.hosts = 300;
        options.squid = true;
        writeSampleLog(logDir, dir.path(), options);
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

        ReportRequest request;
        request.logDirectory = logDir;
        request.workDirectory = dir.path();
        request.period = {sampleFirstDay(), sampleLastDay()};
        const ReportTable table = runReport(request);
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

        // The table counts the same unreadable lines.
        const auto log = SquidLogTable::open(logDir);
        QCOMPARE(log->skipped().count, skipped);
        SquidLogOptions::current() = SquidLogOptions();
    }
};

QTEST_GUILESS_MAIN(TestSquidReport)
#include "tst_squidreport.moc"
