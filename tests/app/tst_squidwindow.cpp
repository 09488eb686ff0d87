#include "MainWindowFixture.h"
#include "app/LogTab.h"
#include "data/squid/SquidLog.h"

// The window over a Squid log folder: the log it finds, the log tab's
// records and their derived values, the pass refused with its reason, the
// skipped lines in the status line, "Обновить" after an append, the report.
class TestSquidWindow : public QObject, protected MainWindowFixture
{
    Q_OBJECT

    static QByteArray line(qint64 end, int elapsedMs, const char* client, const char* result,
                           qint64 bytes, const char* method, const char* url)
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
        f.write(line(kEnd + 2, 0, "10.0.0.1", "TCP_DENIED/403", 3950, "GET",
                     "http://ads.example.com/"));
        f.write(line(kEnd + 3, 1, "10.0.0.2", "TCP_MISS/407", 4100, "GET", "http://x.example/"));
        f.close();
        writeStaff({{1, QStringLiteral("Иванов Иван")}, {2, QStringLiteral("Петров Пётр")}},
                   {{"10.0.0.1", 1}, {"10.0.0.2", 2}});
        writeSetting("LogDirectory", logDir());
        writeSetting("SquidTimeZone", "UTC+03:00");
    }
    void cleanup()
    {
        tearDown();
        SquidLogOptions::current() = SquidLogOptions();
    }

    void findsTheSquidLogAndRefusesThePass()
    {
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        showActive(form);
        QCOMPARE(form.Query1->RecordCount(), 2);
        form.Query1->First();
        QCOMPARE(form.Query1->FieldByName("CalcSite")->AsString(),
                 QStringLiteral("http://news.example.ru"));
        QCOMPARE(form.Query1->FieldByName("CalcDate")->Value().toDate(), QDate(2025, 12, 8));
        QCOMPARE(form.Query1->FieldByName("CalcTime")->Value().toTime(), QTime(10, 59, 58));
        form.Query1->Next();
        QCOMPARE(form.Query1->FieldByName("CalcSite")->AsString(),
                 QStringLiteral("mail.example.com:443"));

        QPushButton* pass = form.findChild<QPushButton*>("Button3");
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
        QTest::mouseClick(raw, Qt::LeftButton, {}, QPoint(5, raw->height() / 2));
        QCOMPARE(form.Query3->RecordCount(), 4);

        // An appended line shows after "Обновить".
        QFile f(logDir() + "access.log");
        QVERIFY(f.open(QIODevice::Append));
        f.write(line(kEnd + 9, 500, "10.0.0.1", "TCP_MISS/200", 100, "GET",
                     "http://news.example.ru/c"));
        f.close();
        QTest::mouseClick(form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
        QCOMPARE(form.Query1->RecordCount(), 3);
        QVERIFY(m_reports->texts.isEmpty());
    }

    void reportsTheSquidLog()
    {
        TForm1 form;
        showActive(form);
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        form.DateTimePicker1->SetDate(QDate(2025, 12, 8));
        form.DateTimePicker2->SetDate(QDate(2025, 12, 8));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(
            reportRows(form),
            QStringList({QStringLiteral("http://news.example.ru|Иванов Иван|5000|0|5000|2|1"),
                         QStringLiteral("mail.example.com:443|Петров Пётр|7000|0|7000|60|1")}));
        QVERIFY(m_reports->texts.isEmpty());
    }
};

QTEST_MAIN(TestSquidWindow)
#include "tst_squidwindow.moc"
