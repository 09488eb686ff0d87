// The post-processing pass killed (SIGKILL) at random moments, round after
// round, on a copy of a 200,000-record log: after every kill the file is a
// valid log of the same length and header whose records differ from the
// original only in SITE, DATE and TIME; a last uninterrupted pass then makes
// it equal, byte for byte, to a copy processed without interruption.
#include "SampleLog.h"
#include "data/dbase/DbfFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

class TestPassKill : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A folder for one run of the pass: log/history.dbf (a copy of `log`),
    // users.db and ip.db, and settings naming the log folder.
    QString makeRun(const QString& name, const QString& log)
    {
        const QString dir = m_dir.filePath(name);
        QDir().mkpath(dir + "/log");
        QDir().mkpath(dir + "/config");
        QFile::copy(log, dir + "/log/history.dbf");
        QFile::copy(m_dir.filePath("sample/users.db"), dir + "/users.db");
        QFile::copy(m_dir.filePath("sample/ip.db"), dir + "/ip.db");
        // The settings of the program that runs the pass: passchild.ini.
        const QString ini = dir + "/config/passchild.ini";
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly))
            f.write(("[TForm1]\nLogDirectory=" + dir + "/log/\n").toUtf8());
        return dir;
    }

    static QString childPath() { return QCoreApplication::applicationDirPath() + "/passchild"; }

    // Starts the pass on a run folder; kills it after `killAfterMs` of the
    // pass itself when that is >= 0. Returns whether it finished.
    static bool runPass(const QString& dir, int killAfterMs, qint64* passMs = nullptr)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(childPath(), {dir});
        if (!child.waitForStarted(30000))
            return false;
        // The pass begins after the window has opened the log.
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(120000))
                return false;
        }
        if (child.readLine().trimmed() != "pass")
            return false;
        QElapsedTimer timer;
        timer.start();
        if (killAfterMs >= 0) {
            if (child.waitForFinished(killAfterMs))
                return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
            child.kill(); // SIGKILL
            child.waitForFinished(30000);
            return false;
        }
        const bool ok = child.waitForFinished(600000) &&
                        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        if (passMs)
            *passMs = timer.elapsed();
        return ok;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void killedPassesLeaveAValidLogThatALastPassCompletes()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(childPath()), qPrintable(childPath()));
        SampleLogOptions options;
        options.records = 200000;
        options.seed = 5;
        options.processedShare = 0.3;
        writeSampleLog(m_dir.filePath("sample"), m_dir.filePath("sample"), options);
        const QString original = m_dir.filePath("sample/history.dbf");
        const QByteArray before = readAll(original);

        // A copy processed without interruption.
        const QString reference = makeRun("reference", original);
        qint64 passMs = 0;
        QVERIFY(runPass(reference, -1, &passMs));
        const QByteArray expected = readAll(reference + "/log/history.dbf");
        QVERIFY(expected != before);

        auto layout = DbfFile::open(original, true);
        const int header = layout->headerLength(), length = layout->recordLength();
        std::vector<std::pair<int, int>> derived; // offset and width of SITE, DATE, TIME
        for (const char* name : {"SITE", "DATE", "TIME"}) {
            const int f = layout->fieldIndex(name);
            derived.push_back({layout->fieldOffset(f), layout->fieldWidth(f)});
        }
        const auto isDerived = [&](int at) {
            if (at < header)
                return at >= 1 && at <= 3; // the date of last change
            const int inRecord = (at - header) % length;
            for (const auto& [offset, width] : derived) {
                if (inRecord >= offset && inRecord < offset + width)
                    return true;
            }
            return false;
        };

        const QString work = makeRun("work", original);
        const QString log = work + "/log/history.dbf";
        std::mt19937 random(17);
        int killed = 0;
        for (int round = 0; round < 20; ++round) {
            const int after = int(random() % quint32(qMax<qint64>(passMs, 50)));
            if (!runPass(work, after))
                ++killed;
            const QByteArray now = readAll(log);
            QCOMPARE(now.size(), before.size());
            for (int at = 0; at < now.size(); ++at) {
                if (now[at] != before[at] && !isDerived(at))
                    QFAIL(qPrintable(QString("round %1: byte %2 changed").arg(round).arg(at)));
            }
            auto check = DbfFile::open(log, true);
            QCOMPARE(check->recordCount(), options.records);
        }
        QVERIFY(killed > 0);

        QVERIFY(runPass(work, -1));
        const QByteArray result = readAll(log);
        QCOMPARE(result.size(), expected.size());
        QCOMPARE(result.mid(4), expected.mid(4));
        QCOMPARE(result.left(1), expected.left(1));
    }
};

QTEST_GUILESS_MAIN(TestPassKill)
#include "tst_passkill.moc"
