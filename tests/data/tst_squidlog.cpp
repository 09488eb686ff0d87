// SquidLogTable: lines of a Squid access log read as the dBase log's
// records, bad lines skipped and counted, formats named by a logformat line,
// a folder's rotations as one log, appends and rotations seen by refresh().
#include "data/DatabaseError.h"
#include "data/squid/SquidLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

namespace {

// The zone every test opens with through options(). The expected date and time columns in
// fields_data follow it.
const char kMoscow[] = "UTC+03:00";

// An empty format reads the native line layout that line() writes, as the fields and badLines
// tests show.
SquidLogOptions options(const QString& format = QString())
{
    SquidLogOptions o;
    o.logFormat = format;
    o.timeZoneId = QString::fromLatin1(kMoscow);
    return o;
}

// Append mode adds to the end, and otherwise the file is truncated. A QVERIFY or QCOMPARE failure
// here returns from this helper only, while the failure is still recorded.
void writeFile(const QString& path, const QByteArray& bytes, bool append = false)
{
    QFile f(path);
    QVERIFY(f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Each call writes one complete gzip member. gzwrite returns the number of uncompressed bytes
// taken, and gzclose must report Z_OK for the member to be finished.
void writeGzip(const QString& path, const QByteArray& bytes)
{
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(gz);
    QCOMPARE(gzwrite(gz, bytes.constData(), unsigned(bytes.size())), int(bytes.size()));
    QCOMPARE(gzclose(gz), Z_OK);
}

// A native line ending at `end` seconds with the given client, URL and bytes.
QByteArray line(qint64 end, const char* client, const char* url, qint64 bytes,
                const char* login = "-")
{
    // The elapsed field is fixed at 100 ms, so a record's start is end minus 0.1 s. The content
    // type is "-" and the line ends with a newline.
    return QByteArray::number(end) + ".000    100 " + client + " TCP_MISS/200 " +
           QByteArray::number(bytes) + " GET " + url + " " + login + " HIER_DIRECT/10.0.0.1 -\n";
}

// The fDesc column of every record in order, used to check which lines were read and in what
// sequence.
QStringList descs(const TableFile& t)
{
    QStringList out;
    for (int i = 0; i < t.recordCount(); ++i)
        out << t.value(i, SquidLogTable::fDesc).toString();
    return out;
}

} // namespace

class TestSquidLog : public QObject
{
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void badLines_data();
    void badLines();
    void formats_data();
    void formats();
    void halfWrittenLine();
    void appendAndRefresh();
    void rotation();
    void seriesOrder();
    void gzipMembers();
    void gzipBeingWritten();
    void unknownFormat();
};

void TestSquidLog::fields_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("site");

    // The expected date for rows that carry one. Rows answered with 403, 400 or 407 expect an
    // empty date and time instead.
    const QDate day(2025, 12, 8);
    // The elapsed field is milliseconds, so duration = 845 ms = 0.845 s and start = 1765180800.123
    // - 0.845 = 1765180799.278. The time is that start in the kMoscow zone, cut to whole seconds:
    // 10:59:59. Site keeps the scheme and host only.
    QTest::newRow("http")
        << QByteArray("1765180800.123    845 192.168.1.23 TCP_MISS/200 10182 GET "
                      "http://www.example.ru/news/1.html ivanov HIER_DIRECT/203.0.113.5 text/html")
        << "192.168.1.23"
        << "ivanov" << 5 << "http://www.example.ru/news/1.html" << 1765180799.278 << 0.845
        << 10182.0 << day << "10:59:59"
        << "http://www.example.ru";
    // For CONNECT, desc is the method plus the target, site is host:port, type is 14 and a "-"
    // login becomes empty. The start is 1765180801.050 - 120.128 = 1765180680.922, which shows as
    // 10:58:00.
    QTest::newRow("tunnel")
        << QByteArray("1765180801.050 120128 192.168.1.23 TCP_TUNNEL/200 19763 CONNECT "
                      "mail.example.com:443 - HIER_DIRECT/203.0.113.9 -")
        << "192.168.1.23"
        << "" << 14 << "CONNECT mail.example.com:443" << 1765180680.922 << 120.128 << 19763.0 << day
        << "10:58:00"
        << "mail.example.com:443";
    // A colon-filled IPv6 client is kept whole, and site keeps the URL's port.
    QTest::newRow("ipv6")
        << QByteArray("1765180800.000 10 2001:db8::1f:2 TCP_HIT/200 512 GET "
                      "https://cdn.example.org:8443/a.js - HIER_NONE/- application/javascript")
        << "2001:db8::1f:2"
        << "" << 5 << "https://cdn.example.org:8443/a.js" << 1765180799.990 << 0.01 << 512.0 << day
        << "10:59:59"
        << "https://cdn.example.org:8443";
    // A 403 answer gives type 0 with no date or time. With 0 ms elapsed, start equals the logged
    // end.
    QTest::newRow("denied") << QByteArray(
                                   "1765180800.000 0 192.168.1.7 TCP_DENIED/403 3950 GET "
                                   "http://blocked.example.com/ petrov HIER_NONE/- text/html")
                            << "192.168.1.7"
                            << "petrov" << 0 << "http://blocked.example.com/" << 1765180800.0 << 0.0
                            << 3950.0 << QDate() << ""
                            << "http://blocked.example.com";
    // A request with no scheme and host gives an empty site and leaves the error text as desc.
    QTest::newRow("malformed request")
        << QByteArray("1765180800.000 1 192.168.1.7 NONE/400 3800 NONE error:invalid-request - "
                      "HIER_NONE/- text/html")
        << "192.168.1.7"
        << "" << 0 << "error:invalid-request" << 1765180799.999 << 0.001 << 3800.0 << QDate() << ""
        << "";
    QTest::newRow("authentication challenge")
        << QByteArray("1765180800.000 2 192.168.1.8 TCP_MISS/407 4100 GET http://example.com/x - "
                      "HIER_NONE/- text/html")
        << "192.168.1.8"
        << "" << 0 << "http://example.com/x" << 1765180799.998 << 0.002 << 4100.0 << QDate() << ""
        << "http://example.com";
    // The percent-escaped login is expected back decoded as UTF-8 text. The start is 1765180800.5
    // - 0.3 = 1765180800.2, which shows as 11:00:00.
    QTest::newRow("escaped login")
        << QByteArray("1765180800.500 300 10.1.1.1 TCP_MISS/200 1000 GET http://a.example/ "
                      "%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F. HIER_DIRECT/1.2.3.4 text/html")
        << "10.1.1.1" << QString::fromUtf8("Иван П.") << 5 << "http://a.example/" << 1765180800.2
        << 0.3 << 1000.0 << day << "11:00:00"
        << "http://a.example";
    // Escapes in the query string stay as written in desc, while site drops the path and the
    // query.
    QTest::newRow("query string")
        << QByteArray(
               "1765180800.000 50 10.1.1.1 TCP_MISS/200 2048 GET "
               "http://search.example.ru/find?q=%D0%BB%D0%B8%D1%81&page=2 - HIER_DIRECT/1.2.3.4 "
               "text/html")
        << "10.1.1.1"
        << "" << 5 << "http://search.example.ru/find?q=%D0%BB%D0%B8%D1%81&page=2" << 1765180799.95
        << 0.05 << 2048.0 << day << "10:59:59"
        << "http://search.example.ru";
}

void TestSquidLog::fields()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.log"));
    // The line is written with its newline so it counts as complete, not as a half-written last
    // line.
    writeFile(path, text + "\n");
    const auto t = SquidLogTable::open(path, options());
    QCOMPARE(t->recordCount(), 1);
    QCOMPARE(t->skipped().count, 0);
    // Record ids count from 1.
    QCOMPARE(t->value(0, SquidLogTable::fId).toDouble(), 1.0);
    QTEST(t->value(0, SquidLogTable::fIpNumber).toString(), "ip");
    QTEST(t->value(0, SquidLogTable::fUserName).toString(), "user");
    QTEST(t->value(0, SquidLogTable::fType).toInt(), "type");
    QTEST(t->value(0, SquidLogTable::fDesc).toString(), "desc");
    QFETCH(double, start);
    // Start and duration are compared within a tolerance because they come out of floating-point
    // subtraction.
    QVERIFY(qAbs(t->value(0, SquidLogTable::fStartTime).toDouble() - start) < 1e-6);
    QFETCH(double, duration);
    QVERIFY(qAbs(t->value(0, SquidLogTable::fDuration).toDouble() - duration) < 1e-9);
    QTEST(t->value(0, SquidLogTable::fBytesIn).toDouble(), "bytes");
    // The native layout has no bytes-from-client field, so BytesOut is 0.
    QCOMPARE(t->value(0, SquidLogTable::fBytesOut).toDouble(), 0.0);
    QTEST(t->value(0, SquidLogTable::fDate).toDate(), "date");
    QTEST(t->value(0, SquidLogTable::fTime).toString(), "time");
    QTEST(t->value(0, SquidLogTable::fSite).toString(), "site");
}

void TestSquidLog::badLines_data()
{
    // Each row is one line that must be skipped.
    QTest::addColumn<QByteArray>("bad");

    QTest::newRow("cut in the middle") << QByteArray("1765180800.000 100 10.0.0.5 TCP_MISS/200 51");
    QTest::newRow("binary") << QByteArray("\x01\x8f\xff\x00\x13 garbage \x7f\x02", 16);
    QTest::newRow("letters for a number")
        << QByteArray("1765180800.000 abc 10.0.0.5 TCP_MISS/200 5 GET http://x.example/ - "
                      "HIER_DIRECT/1.1.1.1 -");
    QTest::newRow("bad address") << QByteArray(
        "1765180800.000 1 host;rm TCP_MISS/200 5 GET http://x.example/ - "
        "HIER_DIRECT/1.1.1.1 -");
    // A line of more than 70000 bytes, which is over 64 KB.
    QTest::newRow("over 64 KB")
        << QByteArray("1765180800.000 1 10.0.0.5 TCP_MISS/200 5 GET http://x.example/") +
               QByteArray(70000, 'a') + QByteArray(" - HIER_DIRECT/1.1.1.1 -");
}

void TestSquidLog::badLines()
{
    QFETCH(QByteArray, bad);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.log"));
    writeFile(path, line(1765180000, "10.0.0.1", "http://a.example/1", 10) + bad + "\n" +
                        line(1765180001, "10.0.0.2", "http://a.example/2", 20));
    const auto t = SquidLogTable::open(path, options());
    QCOMPARE(descs(*t), QStringList({"http://a.example/1", "http://a.example/2"}));
    QCOMPARE(t->skipped().count, 1);
    // firstFile holds the file name alone, not the temporary folder path.
    QCOMPARE(t->skipped().firstFile, QStringLiteral("access.log"));
    QCOMPARE(t->skipped().firstLine, 2);
}

void TestSquidLog::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("user");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("bytesIn");
    QTest::addColumn<double>("bytesOut");

    // A bare format name and a "logformat" line are both accepted. The bracketed timestamp with
    // its offset gives 1765180800 in both the common and combined rows, and those formats have no
    // elapsed field to subtract.
    QTest::newRow("common")
        << "common"
        << QByteArray("192.168.1.23 - ivanov [08/Dec/2025:11:00:00 +0300] \"GET "
                      "http://www.example.ru/ HTTP/1.1\" 200 10182 TCP_MISS:HIER_DIRECT")
        << "ivanov" << 1765180800.0 << 10182.0 << 0.0;
    QTest::newRow("combined")
        << "logformat combined"
        << QByteArray("192.168.1.23 - - [08/Dec/2025:08:00:00 +0000] \"GET http://www.example.ru/ "
                      "HTTP/1.1\" 200 10182 \"http://ref.example/\" \"Mozilla/5.0 (X11; Linux "
                      "x86_64)\" TCP_MISS:HIER_DIRECT")
        << "" << 1765180800.0 << 10182.0 << 0.0;
    // %>st supplies BytesOut. The start is 1765180800.5 - 1.5 s elapsed = 1765180799.0.
    QTest::newRow("native with bytes from the client")
        << "logformat squidst %ts.%03tu %6tr %>a %Ss/%03>Hs %<st %>st %rm %ru %[un %Sh/%<a %mt"
        << QByteArray("1765180800.500   1500 192.168.1.23 TCP_MISS/200 10182 733 POST "
                      "http://www.example.ru/form sidorov HIER_DIRECT/203.0.113.5 text/html")
        << "sidorov" << 1765180799.0 << 10182.0 << 733.0;
    // The GMT timestamp gives 1765180800, and 250 ms elapsed makes the start 1765180799.75.
    QTest::newRow("GMT time and elapsed")
        << "%tg %tr %>a %Ss %>Hs %<st %rm %ru %un"
        << QByteArray("08/Dec/2025:08:00:00 +0000 250 10.0.0.9 TCP_MISS 200 77 GET "
                      "http://b.example/p user1")
        << "user1" << 1765180799.75 << 77.0 << 0.0;
}

void TestSquidLog::formats()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.log"));
    writeFile(path, text + "\n");
    const auto t = SquidLogTable::open(path, options(format));
    QCOMPARE(t->skipped().count, 0);
    QCOMPARE(t->recordCount(), 1);
    QTEST(t->value(0, SquidLogTable::fUserName).toString(), "user");
    QFETCH(double, start);
    QVERIFY2(qAbs(t->value(0, SquidLogTable::fStartTime).toDouble() - start) < 1e-6,
             qPrintable(t->value(0, SquidLogTable::fStartTime).toString()));
    QTEST(t->value(0, SquidLogTable::fBytesIn).toDouble(), "bytesIn");
    QTEST(t->value(0, SquidLogTable::fBytesOut).toDouble(), "bytesOut");
    // Site is expected from the URL in whichever text the row uses.
    QCOMPARE(t->value(0, SquidLogTable::fSite).toString(),
             QString::fromLatin1(text.contains("b.example") ? "http://b.example"
                                                            : "http://www.example.ru"));
}

void TestSquidLog::halfWrittenLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.log"));
    const QByteArray second = line(1765180001, "10.0.0.2", "http://a.example/2", 20);
    // The file ends 30 bytes into the second line with no newline. That tail is neither a record
    // nor a skipped line; it waits for the rest.
    writeFile(path, line(1765180000, "10.0.0.1", "http://a.example/1", 10) + second.left(30));
    const auto t = SquidLogTable::open(path, options());
    QCOMPARE(descs(*t), QStringList({"http://a.example/1"}));
    QCOMPARE(t->skipped().count, 0);
    // Appending the remainder lets refresh() read the line whole, still with nothing skipped.
    writeFile(path, second.mid(30), true);
    t->refresh();
    QCOMPARE(descs(*t), QStringList({"http://a.example/1", "http://a.example/2"}));
    QCOMPARE(t->skipped().count, 0);
}

void TestSquidLog::appendAndRefresh()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.log"));
    writeFile(path, line(1765180000, "10.0.0.1", "http://a.example/1", 10));
    // Opened by folder path rather than file path, which makes access.log the live file.
    const auto t = SquidLogTable::open(dir.path(), options());
    QCOMPARE(t->recordCount(), 1);
    // A refresh with nothing new must not add or repeat records.
    t->refresh();
    QCOMPARE(t->recordCount(), 1);
    writeFile(path,
              line(1765180001, "10.0.0.1", "http://a.example/2", 10) +
                  line(1765180002, "10.0.0.3", "http://a.example/3", 30),
              true);
    t->refresh();
    QCOMPARE(descs(*t),
             QStringList({"http://a.example/1", "http://a.example/2", "http://a.example/3"}));
    QCOMPARE(t->value(2, SquidLogTable::fIpNumber).toString(), QStringLiteral("10.0.0.3"));
    // Ids continue across refreshes, so the third line read overall gets id 3.
    QCOMPARE(t->value(2, SquidLogTable::fId).toDouble(), 3.0);
}

// access.log renamed to access.log.1 after more lines were written to it, a
// new access.log begun, then access.log.1 gzipped to access.log.2.gz and
// removed: every line once, in order.
void TestSquidLog::rotation()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString log = d.filePath(QStringLiteral("access.log"));
    writeFile(log, line(1765180000, "10.0.0.1", "http://a.example/1", 10));
    const auto t = SquidLogTable::open(dir.path(), options());
    QCOMPARE(t->recordCount(), 1);

    writeFile(log, line(1765180001, "10.0.0.1", "http://a.example/2", 10), true);
    QVERIFY(QFile::rename(log, d.filePath(QStringLiteral("access.log.1"))));
    writeFile(log, line(1765180002, "10.0.0.1", "http://a.example/3", 10));
    t->refresh();
    QCOMPARE(descs(*t),
             QStringList({"http://a.example/1", "http://a.example/2", "http://a.example/3"}));

    QFile rotated(d.filePath(QStringLiteral("access.log.1")));
    QVERIFY(rotated.open(QIODevice::ReadOnly));
    const QByteArray old = rotated.readAll();
    rotated.close();
    // The gzip copy holds lines already read. Replacing access.log.1 with it must not bring them
    // back a second time.
    writeGzip(d.filePath(QStringLiteral("access.log.2.gz")), old);
    QVERIFY(QFile::remove(d.filePath(QStringLiteral("access.log.1"))));
    writeFile(log, line(1765180003, "10.0.0.1", "http://a.example/4", 10), true);
    t->refresh();
    QCOMPARE(descs(*t), QStringList({"http://a.example/1", "http://a.example/2",
                                     "http://a.example/3", "http://a.example/4"}));

    // A new reader of the folder sees the same lines in time order.
    const auto fresh = SquidLogTable::open(dir.path(), options());
    // A reader opened afresh must list the same lines, in the same order, as the one that followed
    // every rotation.
    QCOMPARE(descs(*fresh), descs(*t));
    QCOMPARE(fresh->skipped().count, 0);
}

void TestSquidLog::seriesOrder()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // Date-suffixed rotations, compressed or plain, come before access.log. cache.log and
    // history.txt are not among the lines read.
    writeGzip(d.filePath(QStringLiteral("access.log-20261129.gz")),
              line(1, "10.0.0.1", "http://a.example/1", 1));
    writeGzip(d.filePath(QStringLiteral("access.log-20261130.gz")),
              line(2, "10.0.0.1", "http://a.example/2", 1));
    writeFile(d.filePath(QStringLiteral("access.log-20261201")),
              line(3, "10.0.0.1", "http://a.example/3", 1));
    writeFile(d.filePath(QStringLiteral("access.log")),
              line(4, "10.0.0.1", "http://a.example/4", 1));
    writeFile(d.filePath(QStringLiteral("cache.log")), "not a log line\n");
    writeFile(d.filePath(QStringLiteral("history.txt")), "x\n");
    const auto t = SquidLogTable::open(dir.path(), options());
    QCOMPARE(descs(*t), QStringList({"http://a.example/1", "http://a.example/2",
                                     "http://a.example/3", "http://a.example/4"}));

    QTemporaryDir numbered;
    const QDir n(numbered.path());
    writeGzip(n.filePath(QStringLiteral("access.log.2.gz")), line(1, "10.0.0.1", "http://b/1", 1));
    writeFile(n.filePath(QStringLiteral("access.log.1")), line(2, "10.0.0.1", "http://b/2", 1));
    writeFile(n.filePath(QStringLiteral("access.log")), line(3, "10.0.0.1", "http://b/3", 1));
    // Numbered rotations are ordered by number, higher first, so access.log.10.gz comes before
    // access.log.2.gz even though it sorts after it as text.
    writeGzip(n.filePath(QStringLiteral("access.log.10.gz")), line(0, "10.0.0.1", "http://b/0", 1));
    const auto u = SquidLogTable::open(numbered.path(), options());
    QCOMPARE(descs(*u), QStringList({"http://b/0", "http://b/1", "http://b/2", "http://b/3"}));
}

// A gzip file of several members (cat a.gz b.gz), and one whose last line
// is cut: that line is counted as skipped.
void TestSquidLog::gzipMembers()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    writeGzip(d.filePath(QStringLiteral("a.gz")), line(1, "10.0.0.1", "http://a/1", 1));
    // b.gz ends with a line cut before its newline.
    writeGzip(d.filePath(QStringLiteral("b.gz")),
              line(2, "10.0.0.1", "http://a/2", 1) + "1765180000.000 12 10.0.0.1 TCP_M");
    QFile a(d.filePath(QStringLiteral("a.gz"))), b(d.filePath(QStringLiteral("b.gz")));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Two gzip members joined byte for byte must read as one stream.
    writeFile(d.filePath(QStringLiteral("access.log.1.gz")), a.readAll() + b.readAll());
    const auto t = SquidLogTable::open(d.filePath(QStringLiteral("access.log.1.gz")), options());
    QCOMPARE(descs(*t), QStringList({"http://a/1", "http://a/2"}));
    QCOMPARE(t->skipped().count, 1);
    // The cut line is the third line of the joined stream. Unlike a plain file's unfinished tail,
    // it counts as skipped.
    QCOMPARE(t->skipped().firstLine, 3);
    // Refreshing a finished file neither adds records nor counts the skipped line again.
    t->refresh();
    QCOMPARE(t->recordCount(), 2);
    QCOMPARE(t->skipped().count, 1);
}

// A rotation compressing access.log.1 while the log is read: the gzip file
// is there half written beside the plain one, then whole, then alone.
// Its unfinished end is no cut line, and no line is read twice or lost.
void TestSquidLog::gzipBeingWritten()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    QByteArray lines;
    QStringList want;
    // 400 lines so that half of the compressed bytes holds some whole lines but not all of them.
    for (int i = 0; i < 400; ++i) {
        const QByteArray url = "http://a.example/" + QByteArray::number(i);
        lines += line(1765180000 + i, "10.0.0.1", url.constData(), 10);
        want << QString::fromLatin1(url);
    }
    writeFile(d.filePath(QStringLiteral("access.log.1")), lines);
    writeFile(d.filePath(QStringLiteral("access.log")), QByteArray());
    writeGzip(d.filePath(QStringLiteral("whole.gz")), lines);
    QFile whole(d.filePath(QStringLiteral("whole.gz")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray packed = whole.readAll();
    // Only the compressed bytes are kept; the scratch file is deleted so it is not read as part of
    // the log.
    QVERIFY(whole.remove());

    const QString gz = d.filePath(QStringLiteral("access.log.2.gz"));
    // The gzip rotation starts out with half of its compressed bytes, sitting beside access.log.1,
    // which still holds every line.
    writeFile(gz, packed.left(packed.size() / 2));
    const auto t = SquidLogTable::open(dir.path(), options());
    // While the plain file is there, all 400 lines come from it exactly once, and the partial gzip
    // adds none of them again.
    QCOMPARE(descs(*t), want);
    QVERIFY(QFile::remove(d.filePath(QStringLiteral("access.log.1"))));
    t->refresh();
    QCOMPARE(descs(*t), want);
    QCOMPARE(t->skipped().count, 0);

    // A reader that comes while only the half-written file is there reads
    // its whole lines, and the rest once it is finished.
    const auto late = SquidLogTable::open(dir.path(), options());
    // Reading the partial gzip yields some lines but not all, and its unfinished end does not
    // count as a skipped line.
    QVERIFY(late->recordCount() > 0 && late->recordCount() < want.size());
    // Appending the rest of the compressed bytes completes the member. Both readers must then hold
    // all 400 lines once.
    writeFile(gz, packed.mid(packed.size() / 2), true);
    late->refresh();
    t->refresh();
    QCOMPARE(descs(*late), want);
    QCOMPARE(descs(*t), want);
    QCOMPARE(late->skipped().count, 0);
    QCOMPARE(t->skipped().count, 0);
}

void TestSquidLog::unknownFormat()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.log"));
    writeFile(path, line(1, "10.0.0.1", "http://a/1", 1));
    // A format with an unknown code is refused when open is called, as is the shorter format on
    // the next line.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, SquidLogTable::open(path, options("%ts %zz %ru")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, SquidLogTable::open(path, options("%ts %ru")));
    // A file path that does not exist throws rather than giving an empty table.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             SquidLogTable::open(dir.filePath("none.log"), options()));
    // A folder without access.log is no log, not an empty one.
    QTemporaryDir empty;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, SquidLogTable::open(empty.path(), options()));
}

QTEST_GUILESS_MAIN(TestSquidLog)
#include "tst_squidlog.moc"
