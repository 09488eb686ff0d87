#include "SampleLog.h"
#include "app/LogDerivation.h"
#include "app/LogPass.h"
#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>

// The pass as the command line runs it, over a log folder of its own.
class TestLogPass : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString logPath() const { return m_dir.filePath("history.dbf"); }

    // Records of the three types the pass reads and one it does not; every
    // `processedEvery`-th one already processed.
    void writeLog(int records, int processedEvery)
    {
        auto log = DbfFile::create(logPath(), historyLayout());
        const char* descs[] = {"http://a.ru/p", "GET b c http://m.ru", "a b www.s.ru:80",
                               "www.example.com:443"};
        const int types[] = {5, 4, 14, 5};
        for (int i = 0; i < records; ++i) {
            const bool processed = i % processedEvery == 0;
            log->appendRecord({double(i + 1), "PC", "user", "USER", "10.0.0.1", "WWW",
                               i % 11 == 10 ? 9 : types[i % 4], descs[i % 4], 1790000000.0 + i * 60,
                               1.0, 100.0, 10.0, QVariant(), QVariant(),
                               processed ? QVariant("done") : QVariant()});
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // What the pass writes, against a plain loop over the file before it.
    void writesEveryRecordThatNeedsIt()
    {
        TestEnvironment environment;
        writeLog(500, 3);
        int expected = 0, inView = 0;
        {
            auto log = DbfFile::open(logPath(), true);
            for (int r = 0; r < log->recordCount(); ++r) {
                const int type = log->value(r, log->fieldIndex("TYPE")).toInt();
                if (type != 4 && type != 5 && type != 14)
                    continue;
                ++inView;
                if (log->value(r, log->fieldIndex("SITE")).toString().trimmed().isEmpty())
                    ++expected;
            }
        }
        const LogPass::Outcome first = LogPass::processLog(m_dir.path());
        QCOMPARE(first.total, inView);
        QCOMPARE(first.scanned, inView);
        QCOMPARE(first.written, expected);
        // Records whose address cannot be derived are done after one pass.
        const LogPass::Outcome second = LogPass::processLog(m_dir.path());
        QCOMPARE(second.scanned, inView);
        QCOMPARE(second.written, 0);
    }

    // Another program cuts the log while the pass runs: the pass says so,
    // and how far it got, instead of ending as if it had done its work.
    void aLogCutUnderThePassIsSaid()
    {
        TestEnvironment environment;
        writeLog(4000, 1000000);
        const QString path = logPath();
        int cutAt = -1;
        try {
            LogPass::processLog(m_dir.path(), [&](int scanned, int, const QDate&) {
                if (scanned != 100)
                    return;
                cutAt = scanned;
                std::thread other([&path] {
                    QFile file(path);
                    if (file.open(QIODevice::ReadWrite))
                        file.resize(file.size() / 2);
                });
                other.join();
            });
            QFAIL("a pass over a cut log ended as done");
        } catch (const EDatabaseError& e) {
            QCOMPARE(cutAt, 100);
            const QString text = e.message();
            QVERIFY2(text.contains("изменил размер") &&
                         text.contains(QDir::toNativeSeparators(path)) &&
                         text.contains("просмотрено записей") && text.contains("из "),
                     qPrintable(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestLogPass)
#include "tst_logpass.moc"
