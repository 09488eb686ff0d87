// The report over a Squid log folder (the sample's traffic, rotated and
// gzipped) against sums made here by a plain loop over the folder's lines.
#include "SampleLog.h"
#include "data/TableFile.h"
#include "data/squid/SquidLog.h"
#include "report/LogSource.h"
#include "report/ReportTable.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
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

    // Site and person of each counted line, by a plain split on blanks.
    static QHash<QString, Sum> plainSums(const QString& logDir, const QString& workDir,
                                         qint64* skipped)
    {
        QHash<int, QString> names;
        const auto users = openTableFile(workDir + "/users.db", true);
        for (int i = 0; i < users->recordCount(); ++i)
            names[users->value(i, 0).toInt()] = users->value(i, 1).toString();
        QHash<QString, QString> personOf;
        const auto ip = openTableFile(workDir + "/ip.db", true);
        for (int i = 0; i < ip->recordCount(); ++i)
            personOf[ip->value(i, 1).toString()] = names.value(ip->value(i, 2).toInt());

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
            const QString person = personOf.value(QString::fromLatin1(f[2]));
            if (person.isEmpty())
                continue;
            QString site;
            if (f[5] == "CONNECT") {
                site = QString::fromUtf8(f[6]);
            } else {
                const QList<QByteArray> parts = f[6].split('/');
                site = QString::fromUtf8(parts.mid(0, 3).join('/'));
            }
            Sum& s = sums[site.left(40) + '|' + person];
            s.bytes += f[4].toDouble();
            s.seconds += f[1].toDouble() / 1000.0;
            ++s.requests;
        }
        return sums;
    }

private slots:
    void reportEqualsPlainSums()
    {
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
