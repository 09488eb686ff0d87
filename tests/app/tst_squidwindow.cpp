/*
 * Tests the main window against a Squid access.log in the log folder. init writes five lines (two
 * counted, one unreadable, two that parse but don't count), maps both clients to staff, and sets
 * the folder and a UTC+03:00 time zone. Each test builds a TForm1, then checks the log tab's
 * query, the pass button and labels, the about text or the report rows, with m_reports empty to
 * show no error was shown. The last test runs a writer thread that appends and rotates the log
 * while the GUI thread refreshes. The two threads share the atomics written, passes, done and
 * stop, so each waits for the other at set points.
 */
#include "MainWindowFixture.h"
#include "app/LogTab.h"
#include "data/squid/SquidLog.h"

#include <zlib.h>

// The window over a Squid log folder: the log it finds, the log tab's
// records and their derived values, the pass refused with its reason, the
// skipped lines in the status line, "Обновить" after an append, the report.
class TestSquidWindow : public QObject, protected MainWindowFixture
{
    Q_OBJECT

    static QByteArray line(qint64 end, int elapsedMs, const char* client, const char* result,
                           qint64 bytes, const char* method, const QByteArray& url)
    {
        return QByteArray::number(end) + ".000 " + QByteArray::number(elapsedMs) + " " + client +
               " " + result + " " + QByteArray::number(bytes) + " " + method + " " + url +
               " - HIER_DIRECT/1.2.3.4 text/html\n";
    }

    // 2025-12-08 08:00 UTC, 11:00 in the time zone the tests name.
    static constexpr qint64 kEnd = 1765180800;

private slots:
    void init()
    {
        setUp();
        QDir().mkpath(logDir());
        QFile f(logDir() + "access.log");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(line(kEnd, 2000, "10.0.0.1", "TCP_MISS/200", 5000, "GET",
                     "http://news.example.ru/a?b=1"));
        f.write(line(kEnd + 1, 60000, "10.0.0.2", "TCP_TUNNEL/200", 7000, "CONNECT",
                     "mail.example.com:443"));
        f.write("\x01\x02 garbage\n");
        // This denied line and the 407 line after it parse but stay out of Query1; only the full
        // table (Query3) counts them.
        f.write(line(kEnd + 2, 0, "10.0.0.1", "TCP_DENIED/403", 3950, "GET",
                     "http://ads.example.com/"));
        f.write(line(kEnd + 3, 1, "10.0.0.2", "TCP_MISS/407", 4100, "GET", "http://x.example/"));
        f.close();
        writeStaff({{1, QStringLiteral("Иванов Иван")}, {2, QStringLiteral("Петров Пётр")}},
                   {{"10.0.0.1", 1}, {"10.0.0.2", 2}});
        writeSetting("LogDirectory", logDir());
        // With this zone, kEnd (08:00 UTC) reads as 11:00 on 8 December.
        writeSetting("SquidTimeZone", "UTC+03:00");
    }
    void cleanup()
    {
        tearDown();
        // SquidLogOptions::current() is process-wide, so it is reset here and no option from one
        // test reaches the next.
        SquidLogOptions::current() = SquidLogOptions();
    }

    void findsTheSquidLogAndRefusesThePass()
    {
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        showActive(form);
        // Two of the five lines: the garbage line is skipped, and the 403 and 407 lines are not
        // counted.
        QCOMPARE(form.Query1->RecordCount(), 2);
        form.Query1->First();
        // CalcSite keeps the scheme and host and drops the path and query. A CONNECT target stays
        // as host:port.
        QCOMPARE(form.Query1->FieldByName("CalcSite")->AsString(),
                 QStringLiteral("http://news.example.ru"));
        QCOMPARE(form.Query1->FieldByName("CalcDate")->Value().toDate(), QDate(2025, 12, 8));
        // CalcTime is the end time less the elapsed time: 11:00:00 minus 2000 ms gives 10:59:58.
        QCOMPARE(form.Query1->FieldByName("CalcTime")->Value().toTime(), QTime(10, 59, 58));
        form.Query1->Next();
        QCOMPARE(form.Query1->FieldByName("CalcSite")->AsString(),
                 QStringLiteral("mail.example.com:443"));

        QPushButton* pass = form.findChild<QPushButton*>("Button3");
        // For a Squid log the pass button is disabled, and its tooltip gives the reason. The same
        // text shows in SquidNote.
        QVERIFY(pass && !pass->isEnabled());
        QVERIFY(!pass->toolTip().isEmpty());
        QLabel* note = form.findChild<QLabel*>("SquidNote");
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->text(), pass->toolTip());
        QLabel* status = form.findChild<QLabel*>("LogStatus");
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->text(),
                 QStringLiteral("Журнал: Squid (access.log). "
                                "Пропущено строк: 1 (первая: access.log, строка 3)"));

        // The full table shows the lines that do not count too.
        QCheckBox* raw = form.findChild<QCheckBox*>("CheckBox4");
        // The click lands 5 pixels from the left edge, on the box itself, to toggle the checkbox.
        QTest::mouseClick(raw, Qt::LeftButton, {}, QPoint(5, raw->height() / 2));
        // Four records: all five lines except the unreadable one.
        QCOMPARE(form.Query3->RecordCount(), 4);

        // An appended line shows after "Обновить".
        QFile f(logDir() + "access.log");
        QVERIFY(f.open(QIODevice::Append));
        f.write(line(kEnd + 9, 500, "10.0.0.1", "TCP_MISS/200", 100, "GET",
                     "http://news.example.ru/c"));
        f.close();
        QTest::mouseClick(form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
        // Three records: the two from before plus the appended one.
        QCOMPARE(form.Query1->RecordCount(), 3);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void aboutNamesTheSquidLog()
    {
        TForm1 form;
        showActive(form);
        ScopedDialogs scoped;
        QString text;
        // The about dialog is intercepted as it opens, and its AboutText label is copied out for
        // the checks below.
        scoped.dialogs.onDialog = [&](QDialog& dialog) {
            text = dialog.findChild<QLabel*>("AboutText")->text();
        };
        form.N6->trigger();
        const QStringList lines = text.split('\n');
        QVERIFY2(lines.contains("Журнал прокси-сервера: " + QDir::toNativeSeparators(logDir())),
                 qPrintable(text));
        QVERIFY2(lines.contains("Формат журнала: Squid (access.log)"), qPrintable(text));
    }

    void reportsTheSquidLog()
    {
        TForm1 form;
        showActive(form);
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        form.DateTimePicker1->SetDate(QDate(2025, 12, 8));
        form.DateTimePicker2->SetDate(QDate(2025, 12, 8));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // Row fields are site, person, bytes, 0, bytes again, elapsed seconds and requests. For
        // example, 60000 ms gives 60.
        QCOMPARE(
            reportRows(form),
            QStringList({QStringLiteral("http://news.example.ru|Иванов Иван|5000|0|5000|2|1"),
                         QStringLiteral("mail.example.com:443|Петров Пётр|7000|0|7000|60|1")}));
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Squid writing and logrotate rotating (rename, gzip while the reader
    // may look, remove) on a thread, while the log tab refreshes and the
    // report runs: never a line counted twice, never an error, and at the
    // end every line is there and the report equals a plain sum.
    void appendAndRotateWhileReading()
    {
        const QString dir = logDir();
        QFile started(dir + "access.log"); // as Squid leaves it when it starts
        QVERIFY(started.open(QIODevice::WriteOnly | QIODevice::Truncate));
        started.close();
        constexpr int kRounds = 6;
        constexpr int kPerRound = 150;
        std::atomic<int> written{0};
        std::atomic<bool> done{false};
        std::atomic<bool> stop{false};
        std::atomic<int> passes{0}; // the reader's refreshes
        TForm1 form;
        showActive(form);
        // The writer goes on once the reader has looked again, so that the
        // reader meets every stage of the rotation however fast each side is.
        auto waitForReader = [&] {
            // The loop ends once the reader passes again or stop is set. Without stop, the writer
            // would spin forever after the main thread had left the test.
            const int seen = passes;
            while (passes == seen && !stop)
                QThread::msleep(1);
        };
        std::thread writer([&] {
            int rotated = 0;
            for (int round = 0; round < kRounds; ++round) {
                QFile log(dir + "access.log");
                if (!log.open(QIODevice::Append))
                    break;
                for (int i = 0; i < kPerRound; ++i) {
                    const int n = round * kPerRound + i;
                    const QByteArray l = writerLine(n);
                    // Counting before writing keeps the check seen <= written true at every
                    // moment.
                    ++written; // before the line, so a reader never sees more
                    // Half a line first, as a busy proxy's buffer leaves it.
                    log.write(l.left(l.size() / 2));
                    log.flush();
                    if (n % 50 == 0)
                        waitForReader();
                    log.write(l.mid(l.size() / 2));
                    log.flush();
                }
                log.close();
                // Rotation: the oldest numbers move up, access.log.1 is
                // gzipped as access.log.2.gz (written in two halves) and
                // removed, access.log becomes access.log.1.
                for (int k = rotated + 1; k >= 2; --k)
                    QFile::rename(dir + QStringLiteral("access.log.%1.gz").arg(k),
                                  dir + QStringLiteral("access.log.%1.gz").arg(k + 1));
                waitForReader();
                // In round 0 there is no access.log.1 yet, so nothing is compressed.
                if (QFile::exists(dir + "access.log.1")) {
                    QFile plain(dir + "access.log.1");
                    plain.open(QIODevice::ReadOnly);
                    const QByteArray packed = gzipped(plain.readAll());
                    plain.close();
                    QFile gz(dir + "access.log.2.gz");
                    gz.open(QIODevice::WriteOnly);
                    // The reader is made to meet a truncated .gz. Later, until the remove, it
                    // meets the full .gz next to access.log.1 holding the same lines.
                    gz.write(packed.left(packed.size() / 2));
                    gz.flush();
                    waitForReader();
                    gz.write(packed.mid(packed.size() / 2));
                    gz.close();
                    waitForReader();
                    QFile::remove(dir + "access.log.1");
                    ++rotated;
                }
                // The next round's Append open starts from the empty file created here.
                QFile::rename(dir + "access.log", dir + "access.log.1");
                waitForReader();
                QFile fresh(dir + "access.log");
                fresh.open(QIODevice::WriteOnly);
            }
            done = true;
        });
        struct Joiner
        {
            std::thread& t;
            std::atomic<bool>& stop;
            // Setting stop releases a waiting writer, and joining keeps std::thread's destructor
            // from calling std::terminate. This also covers the case where a failed QVERIFY
            // returns early.
            ~Joiner()
            {
                stop = true;
                t.join();
            }
        } joiner{writer, stop};

        QPushButton* refresh = form.findChild<QPushButton*>("Button2");
        form.DateTimePicker1->SetDate(QDate(2025, 12, 8));
        form.DateTimePicker2->SetDate(QDate(2025, 12, 8));
        int reports = 0;
        while (!done) {
            form.PageControl1->setCurrentIndex(0);
            QTest::mouseClick(refresh, Qt::LeftButton);
            ++passes;
            // A query that is not active counts as 0.
            const int seen = form.Query1->Active() ? form.Query1->RecordCount() : 0;
            QVERIFY2(seen <= written,
                     qPrintable(QStringLiteral("%1 of %2").arg(seen).arg(written)));
            // The report runs on every fourth refresh, so it also reads the files in the middle of
            // a rotation.
            if (++reports % 4 == 0) {
                form.PageControl1->setCurrentWidget(form.TabSheet2);
                QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
                QVERIFY(form.Query2->Active());
            }
        }
        QVERIFY2(m_reports->texts.isEmpty(), qPrintable(m_reports->texts.join("\n")));

        form.PageControl1->setCurrentIndex(0);
        QTest::mouseClick(refresh, Qt::LeftButton);
        const int total = kRounds * kPerRound;
        // 6 rounds of 150 lines give 900 records. With 900 distinct DESC values, no record appears
        // twice.
        QCOMPARE(form.Query1->RecordCount(), total);
        QSet<QString> descs;
        for (form.Query1->First(); !form.Query1->Eof(); form.Query1->Next())
            descs.insert(form.Query1->FieldByName("DESC")->AsString());
        QCOMPARE(descs.size(), total);

        // The report against a plain sum over the lines written.
        std::map<QString, std::array<qint64, 2>> sums; // site|person -> bytes, requests
        for (int n = 0; n < total; ++n) {
            // The site is n % 5 and the person is n % 2; for example, n = 7 falls under s2 and
            // Петров Пётр.
            auto& s = sums[QStringLiteral("http://s%1.example.ru|%2")
                               .arg(n % 5)
                               .arg(n % 2 ? QStringLiteral("Петров Пётр")
                                          : QStringLiteral("Иванов Иван"))];
            s[0] += writerBytes(n);
            ++s[1];
        }
        QStringList expected;
        for (const auto& [key, s] : sums)
            expected << QStringLiteral("%1|%2|0|%2|%3|%3").arg(key).arg(s[0]).arg(s[1]);
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QStringList got = reportRows(form);
        // Both lists are sorted so that row order does not matter.
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        QVERIFY(m_reports->texts.isEmpty());
    }

private:
    static qint64 writerBytes(int n) { return 100 + n; }
    // Line n of the writer: one second each, alternating clients, five sites.
    static QByteArray writerLine(int n)
    {
        return line(kEnd + n, 1000, n % 2 ? "10.0.0.2" : "10.0.0.1", "TCP_MISS/200", writerBytes(n),
                    "GET",
                    QStringLiteral("http://s%1.example.ru/p%2").arg(n % 5).arg(n).toLatin1());
    }
    static QByteArray gzipped(const QByteArray& bytes)
    {
        z_stream z{};
        // windowBits of 15 + 16 makes deflate write a gzip header and trailer at level 6.
        deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // The output buffer is deflateBound plus a 32-byte margin, so one deflate call with
        // Z_FINISH fits the whole stream.
        QByteArray out(int(deflateBound(&z, uLong(bytes.size()))) + 32, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        z.avail_in = uInt(bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        // The buffer is cut to the bytes deflate actually produced.
        out.resize(int(z.total_out));
        deflateEnd(&z);
        return out;
    }
};

// QTEST_MAIN supplies main() with the application object the window needs. Because Q_OBJECT sits
// in this .cpp, its moc output is included below.
QTEST_MAIN(TestSquidWindow)
#include "tst_squidwindow.moc"
