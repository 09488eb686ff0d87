// DbfFile when another program shrinks or replaces the file it has open:
// every reader refuses the vanished records instead of ending the process,
// no write reaches past the file's end, and a refresh maps the file anew.
// The last case truncates and regrows the file from another thread while
// readers scan it and a writer writes, for many rounds.
#include "HistoryRows.h"
#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/LocalSql.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <random>
#include <thread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Row = std::vector<QVariant>;

enum { kType = 6, kDesc = 7, kSite = 14 };

// A log of `records` records at path; returns its bytes.
QByteArray writeLog(const QString& path, int records)
{
    std::unique_ptr<DbfFile> t = DbfFile::create(path, historySpecs());
    std::vector<Row> rows;
    for (int i = 0; i < records; ++i)
        rows.push_back(historyRow(i));
    t->appendRecords(rows);
    t.reset();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Changes the file the way another program does: through a handle of its own.
void resizeFile(const QString& path, qint64 size)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.resize(size));
}

void overwriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

} // namespace

class TestDbfShrink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readersRefuseVanishedRecords_data();
    void readersRefuseVanishedRecords();
    void rawScanSeesZerosThenCheckSizeDrops();
    void writesNeverPassTheEnd();
    void olderCopyPutOverTheFile();
    void refreshMapsTheRegrownFile();
    void truncateAndRegrowWhileReadingAndWriting();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestDbfShrink::init()
{
#if !defined(Q_OS_UNIX)
    QSKIP("A mapped file cannot shrink on this system");
#endif
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("history.dbf"));
    QFile::remove(m_path);
}

void TestDbfShrink::readersRefuseVanishedRecords_data()
{
    QTest::addColumn<int>("reader");
    QTest::newRow("value") << 0;
    QTest::newRow("isDeleted") << 1;
    QTest::newRow("textStartsWith") << 2;
}

// The file loses its second half (and part of a record) while open. Records
// still held read as before; the others throw, whatever the reader.
void TestDbfShrink::readersRefuseVanishedRecords()
{
    QFETCH(int, reader);
    const int n = 3000;
    const QByteArray original = writeLog(m_path, n);
    std::unique_ptr<DbfFile> t = DbfFile::open(m_path, false);
    QCOMPARE(t->recordCount(), n);
    const int kept = n / 2;
    resizeFile(m_path, t->headerLength() + qint64(kept) * t->recordLength() + 100);

    int refused = 0;
    for (int r = 0; r < n; ++r) {
        try {
            switch (reader) {
            case 0:
                QCOMPARE(t->value(r, kDesc).toString(), historyRow(r)[kDesc].toString());
                break;
            case 1:
                QVERIFY(!t->isDeleted(r));
                break;
            default:
                QVERIFY(t->textStartsWith(r, kDesc, QStringLiteral("GET http://host"),
                                          Qt::CaseSensitive));
                break;
            }
            QVERIFY2(r < kept, qPrintable(QStringLiteral("record %1 was read").arg(r)));
        } catch (const EDatabaseError&) {
            QVERIFY2(r >= kept, qPrintable(QStringLiteral("record %1 was refused").arg(r)));
            ++refused;
        }
    }
    QCOMPARE(refused, n - kept);
    QCOMPARE(t->recordCount(), kept);
    QCOMPARE(t->shrinkCount(), quint64(1));
}

// The hot path reads the mapping directly: past the end it sees zeros, and
// checkSize() then drops the vanished records.
void TestDbfShrink::rawScanSeesZerosThenCheckSizeDrops()
{
    const int n = 3000;
    writeLog(m_path, n);
    std::unique_ptr<DbfFile> t = DbfFile::open(m_path, true);
    const int kept = 1000;
    const qint64 cut = t->headerLength() + qint64(kept) * t->recordLength();
    resizeFile(m_path, cut);
    int zeroRecords = 0;
    for (int r = 0; r < n; ++r) {
        const char* p = t->recordData(r);
        bool zero = true;
        for (int i = 0; i < t->recordLength(); ++i)
            zero = zero && p[i] == 0;
        if (zero) {
            QVERIFY(r >= kept);
            ++zeroRecords;
        }
    }
    QVERIFY(zeroRecords > 0);
    QCOMPARE(t->recordCount(), n); // not noticed until asked
    t->checkSize();
    QCOMPARE(t->recordCount(), kept);
    QCOMPARE(t->shrinkCount(), quint64(1));
    QCOMPARE(t->value(kept - 1, kDesc).toString(), historyRow(kept - 1)[kDesc].toString());
    t->checkSize(); // nothing more lost: counted once
    QCOMPARE(t->shrinkCount(), quint64(1));
}

// A write to a record the file no longer holds throws and the file keeps
// its size; records still there are written as before.
void TestDbfShrink::writesNeverPassTheEnd()
{
    const int n = 2000;
    writeLog(m_path, n);
    std::unique_ptr<DbfFile> t = DbfFile::open(m_path, false);
    const int kept = 700;
    const qint64 cut = t->headerLength() + qint64(kept) * t->recordLength() + 17;
    resizeFile(m_path, cut);

    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             t->writeRecord(n - 1, {{kSite, QStringLiteral("far.example")}}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             t->writeRecord(kept, {{kSite, QStringLiteral("next.example")}}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->deleteRecord(kept + 5));
    QCOMPARE(fileSize(m_path), cut);
    t->writeRecord(kept - 1, {{kSite, QStringLiteral("last.example")}});
    QCOMPARE(fileSize(m_path), cut);
    QCOMPARE(t->value(kept - 1, kSite).toString(), QStringLiteral("last.example"));
    std::unique_ptr<DbfFile> other = DbfFile::open(m_path, true);
    QCOMPARE(other->recordCount(), kept);
    QCOMPARE(other->value(kept - 1, kSite).toString(), QStringLiteral("last.example"));
}

// An older, shorter log copied over the open one: its header counts fewer
// records, and those are read from the new content.
void TestDbfShrink::olderCopyPutOverTheFile()
{
    const int n = 2500;
    writeLog(m_path, n);
    const QString olderPath = m_dir.filePath(QStringLiteral("older.dbf"));
    std::unique_ptr<DbfFile> older = DbfFile::create(olderPath, historySpecs());
    std::vector<Row> rows;
    for (int i = 0; i < 40; ++i) {
        Row row = historyRow(i);
        row[kDesc] = QStringLiteral("GET http://older.example/%1").arg(i);
        rows.push_back(row);
    }
    older->appendRecords(rows);
    older.reset();
    QFile olderFile(olderPath);
    QVERIFY(olderFile.open(QIODevice::ReadOnly));
    const QByteArray olderBytes = olderFile.readAll();

    std::unique_ptr<DbfFile> t = DbfFile::open(m_path, false);
    overwriteFile(m_path, olderBytes);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->value(n - 1, kDesc));
    QCOMPARE(t->recordCount(), 40);
    QCOMPARE(t->value(39, kDesc).toString(), QStringLiteral("GET http://older.example/39"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->value(40, kDesc));
}

// After reads past a shrunk end, a refresh of the regrown file reads every
// record from the file again, not the zeros the guard put in.
void TestDbfShrink::refreshMapsTheRegrownFile()
{
    const int n = 2000;
    const QByteArray original = writeLog(m_path, n);
    std::unique_ptr<DbfFile> t = DbfFile::open(m_path, true);
    resizeFile(m_path, t->headerLength() + 10 * t->recordLength());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->value(n - 1, kDesc));
    QCOMPARE(t->recordCount(), 10);
    overwriteFile(m_path, original);
    t->refresh();
    QCOMPARE(t->recordCount(), n);
    for (int r : {0, 10, 500, n - 1})
        QCOMPARE(t->value(r, kDesc).toString(), historyRow(r)[kDesc].toString());
}

// Another thread cuts the file to a random length and puts the rest back,
// round after round, while a reader scans it (values and the SQL scan) and a
// writer writes SITE. Nothing may crash, every failure is an EDatabaseError,
// no write may lengthen a cut file, and in the end every byte outside SITE
// is the original.
void TestDbfShrink::truncateAndRegrowWhileReadingAndWriting()
{
#if defined(Q_OS_UNIX)
    const int n = 4000;
    const QByteArray original = writeLog(m_path, n);
    std::unique_ptr<DbfFile> probe = DbfFile::open(m_path, true);
    const int header = probe->headerLength();
    const int length = probe->recordLength();
    const int siteOffset = probe->fieldOffset(kSite);
    const int siteWidth = probe->fieldWidth(kSite);
    probe.reset();

    const QByteArray nativePath = QFile::encodeName(m_path);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::atomic<int> lengthened{0};
    std::thread cutter([&] {
        const int fd = ::open(nativePath.constData(), O_RDWR);
        if (fd < 0)
            return;
        std::mt19937 random(7);
        while (!stop.load() || rounds.load() < 10) {
            const off_t cut = off_t(random() % original.size());
            if (::ftruncate(fd, cut) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(300 + random() % 700));
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_size != cut)
                lengthened.fetch_add(1);
            // Put the rest back, record bytes first, as a copy would.
            const char* rest = original.constData() + cut;
            if (::pwrite(fd, rest, size_t(original.size() - cut), cut) !=
                ssize_t(original.size() - cut))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
            rounds.fetch_add(1);
        }
        ::close(fd);
    });

    std::mt19937 random(11);
    int written = 0;
    int refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < deadline || rounds.load() < 10) {
        try {
            std::unique_ptr<DbfFile> reader = DbfFile::open(m_path, true);
            std::unique_ptr<DbfFile> writer = DbfFile::open(m_path, false);
            for (int pass = 0; pass < 3; ++pass) {
                for (int r = 0; r < reader->recordCount(); r += 7) {
                    try {
                        reader->value(r, kType);
                    } catch (const EDatabaseError&) {
                        ++refused;
                    }
                }
                for (int k = 0; k < 50; ++k) {
                    try {
                        writer->writeRecord(int(random() % n),
                                            {{kSite, QStringLiteral("site%1").arg(k)}});
                        ++written;
                    } catch (const EDatabaseError&) {
                        ++refused;
                    }
                }
                reader->refresh();
                writer->refresh();
            }
        } catch (const EDatabaseError&) {
            ++refused; // opened or refreshed while cut inside the header
        }
        try {
            runLocalSql(m_dir.path(),
                        QStringLiteral("select * from history.dbf where (Type=4 or Type=5)"),
                        false);
        } catch (const EDatabaseError&) {
            ++refused;
        }
    }
    stop = true;
    cutter.join();

    QVERIFY(rounds.load() >= 10);
    QVERIFY(written > 0);
    QCOMPARE(lengthened.load(), 0);
    QFile f(m_path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray final = f.readAll();
    QCOMPARE(final.size(), original.size());
    for (int i = 0; i < final.size(); ++i) {
        const int inRecord = (i - header) % length;
        const bool site = i >= header && i < header + n * length && inRecord >= siteOffset &&
                          inRecord < siteOffset + siteWidth;
        const bool date = i >= 1 && i <= 3; // the header's date of last change
        if (!site && !date && final[i] != original[i])
            QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
    }
    qInfo("%d rounds, %d writes, %d refused", rounds.load(), written, refused);
#endif
}

QTEST_GUILESS_MAIN(TestDbfShrink)
#include "tst_dbfshrink.moc"
