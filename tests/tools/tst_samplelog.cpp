#include "SampleLog.h"
#include "app/LogDerivation.h"
#include "data/TableFile.h"
#include "data/dbase/DbfFile.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>
#include <set>

// The sample log as written: its records read back one by one and counted
// here, not through the program's queries.
class TestSampleLog : public QObject
{
    Q_OBJECT

    TestEnvironment m_env; // the Russian formats the sample's TIME texts are written in
    QTemporaryDir m_dir;

    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The log's bytes without the header's date of last change (bytes 1-3),
    // which is the day the file was written.
    static QByteArray logBytes(const QString& dir)
    {
        QByteArray bytes = fileBytes(dir + QStringLiteral("/log/history.dbf"));
        if (bytes.size() > 4)
            bytes.replace(1, 3, QByteArray(3, '\0'));
        return bytes;
    }

    // A Paradox table's records as text; its header holds bytes of the
    // writing process, so the files are compared by their values.
    static QStringList tableRows(const QString& path)
    {
        QStringList rows;
        auto table = openTableFile(path, true);
        for (int r = 0; r < table->recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < int(table->fields().size()); ++c)
                cells << table->value(r, c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    QString write(const QString& name, const SampleLogOptions& options)
    {
        const QString dir = m_dir.filePath(name);
        writeSampleLog(dir + QStringLiteral("/log"), dir, options);
        return dir;
    }

private slots:
    // Requests to many servers, a few of them taking a large share, mostly
    // on working days in office hours; the record types, the processed
    // records and the unmapped workstations as the program expects them.
    void trafficIsShapedLikeAnOffices()
    {
        SampleLogOptions options;
        options.records = 200000;
        options.seed = 3;
        const QString dir = write(QStringLiteral("shape"), options);
        auto log = DbfFile::open(dir + QStringLiteral("/log/history.dbf"), true);
        auto ipMap = openTableFile(dir + QStringLiteral("/ip.db"), true);
        QCOMPARE(log->recordCount(), options.records);
        auto f = [&](const char* name) { return log->fieldIndex(QString::fromLatin1(name)); };
        const int fType = f("TYPE"), fDesc = f("DESC"), fStart = f("STARTTIME"), fSite = f("SITE"),
                  fIp = f("IP_NUMBER");

        std::map<int, int> types;
        std::map<QString, int> hostRequests;            // by the host in an HTTP record's DESC
        std::map<QString, std::set<QString>> hostPages; // the paths seen on each host
        std::set<QString> ips;
        int officeHours = 0, night = 0, daysOff = 0, processed = 0;
        double lastStart = -1;
        const qint64 firstLocal =
            QDateTime(sampleFirstDay(), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 endLocal =
            QDateTime(sampleLastDay().addDays(1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        for (int r = 0; r < log->recordCount(); ++r) {
            const int type = log->value(r, fType).toInt();
            ++types[type];
            ips.insert(log->value(r, fIp).toString());
            const QString desc = log->value(r, fDesc).toString();
            if (type == 5) {
                QVERIFY2(desc.startsWith(QLatin1String("http://")), qPrintable(desc));
                const int slash = int(desc.indexOf(QLatin1Char('/'), 7));
                QVERIFY2(slash > 7, qPrintable(desc));
                const QString host = desc.mid(7, slash - 7);
                ++hostRequests[host];
                hostPages[host].insert(desc.mid(slash));
            }
            // Processed are the records of the log query's types in the
            // first half, and none after.
            const bool hasSite = !log->value(r, fSite).toString().isEmpty();
            const bool queried = type == 4 || type == 5 || type == 14;
            QCOMPARE(hasSite, queried && r < options.records / 2);
            processed += hasSite;

            // The times rise in the order of the records, within the sample's days.
            const double start = log->value(r, fStart).toDouble();
            QVERIFY2(start >= lastStart, qPrintable(QString::number(r)));
            lastStart = start;
            const qint64 local = qint64(start) + LogDerivation::kLocalOffsetSeconds;
            QVERIFY2(local >= firstLocal && local < endLocal, qPrintable(QString::number(r)));
            const QDateTime at = QDateTime::fromSecsSinceEpoch(local, Qt::UTC);
            const int hour = at.time().hour();
            if (at.date().dayOfWeek() > 5)
                ++daysOff;
            else if (hour >= 8 && hour < 19)
                ++officeHours;
            if (hour < 6)
                ++night;
        }
        const double n = options.records;
        QVERIFY(processed > 0);

        // The record types in the shares the log query and the report select.
        const auto share = [&](int type) { return types[type] / n; };
        QVERIFY2(std::abs(share(5) - 0.70) < 0.01, qPrintable(QString::number(share(5))));
        QVERIFY2(std::abs(share(4) - 0.15) < 0.01, qPrintable(QString::number(share(4))));
        QVERIFY2(std::abs(share(14) - 0.10) < 0.01, qPrintable(QString::number(share(14))));
        const double service = (types[1] + types[2] + types[3]) / n;
        QVERIFY2(std::abs(service - 0.05) < 0.01, qPrintable(QString::number(service)));

        // Thousands of servers; the ten most requested take a large share,
        // and most servers are seen only a few times.
        QVERIFY2(hostRequests.size() > 5000, qPrintable(QString::number(hostRequests.size())));
        std::vector<int> counts;
        for (const auto& [host, count] : hostRequests)
            counts.push_back(count);
        std::sort(counts.begin(), counts.end(), std::greater<int>());
        double top10 = 0;
        for (size_t i = 0; i < 10; ++i)
            top10 += counts[i];
        top10 /= types[5];
        QVERIFY2(top10 > 0.25, qPrintable(QString::number(top10)));
        const auto rare =
            std::count_if(counts.begin(), counts.end(), [](int c) { return c <= 10; });
        QVERIFY2(rare > long(counts.size()) / 2, qPrintable(QString::number(rare)));
        // Several pages on a server; many on the most requested ones.
        int withPages = 0, seenOften = 0;
        for (const auto& [host, count] : hostRequests) {
            if (count < 50)
                continue;
            ++seenOften;
            withPages += hostPages[host].size() >= 5;
        }
        QVERIFY(seenOften >= 10);
        QCOMPARE(withPages, seenOften);

        // Office hours on working days dominate; nights and days off are quiet.
        QVERIFY2(officeHours / n > 0.8, qPrintable(QString::number(officeHours / n)));
        QVERIFY2(night / n < 0.03, qPrintable(QString::number(night / n)));
        QVERIFY2(daysOff / n < 0.05, qPrintable(QString::number(daysOff / n)));

        // Some workstations of the log are in the IP map, a few are not.
        std::set<QString> mapped;
        for (int r = 0; r < ipMap->recordCount(); ++r)
            mapped.insert(ipMap->value(r, 1).toString());
        QCOMPARE(int(ips.size()), options.workstations);
        int unmapped = 0;
        for (const QString& ip : ips)
            unmapped += mapped.count(ip) == 0;
        QVERIFY(unmapped > 0 && unmapped < options.workstations / 5);
    }

    // The same options write the same files; another seed another log.
    void sameSeedWritesTheSameFiles()
    {
        SampleLogOptions options;
        options.records = 20000;
        options.seed = 11;
        const QString first = write(QStringLiteral("first"), options);
        const QString second = write(QStringLiteral("second"), options);
        QVERIFY(logBytes(first).size() > 20000);
        QVERIFY(logBytes(first) == logBytes(second));
        for (const char* table : {"/users.db", "/ip.db"}) {
            const QStringList rows = tableRows(first + table);
            QCOMPARE(rows.size(), options.workstations - options.workstations / 12);
            QCOMPARE(tableRows(second + table), rows);
        }
        options.seed = 12;
        QVERIFY(logBytes(write(QStringLiteral("other"), options)) != logBytes(first));
    }
};

QTEST_GUILESS_MAIN(TestSampleLog)
#include "tst_samplelog.moc"
