#include "app/Unit1.h"
#include "controls/DateTimePicker.h"
#include "controls/ErrorReport.h"
#include "controls/SettingsFile.h"
#include "controls/SpinEdit.h"
#include "data/Query.h"
#include "data/Table.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/StaffTables.h"
#include "grid/AdDBCtrl.h"
#include "grid/_Grid.h"
#include "support/FormatSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The main window over a small log, staff list and IP map in a folder of
// its own, with its settings in a folder of their own.
class TestForm1 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_errors;
    std::unique_ptr<ScopedErrorReporter> m_reporter;

    QString logDir() const { return m_dir->filePath("log") + "/"; }
    QString iniPath() const
    {
        return m_dir->filePath("config/") + SettingsFile::programBaseName() + ".ini";
    }

    // Records: DESC, TYPE, IP, STARTTIME, SITE (empty: unprocessed).
    void writeLog(const std::vector<std::tuple<QString, int, QString, double, QString>>& rows)
    {
        QDir().mkpath(logDir());
        auto t = DbfFile::create(logDir() + "history.dbf",
                                 {{"ID", 'B', 8, 0},        {"COMPNAME", 'C', 20, 0},
                                  {"USERNAME", 'C', 20, 0}, {"WGUSERNAME", 'C', 20, 0},
                                  {"IP_NUMBER", 'C', 15, 0}, {"APPNAME", 'C', 15, 0},
                                  {"TYPE", 'N', 4, 0},      {"DESC", 'C', 100, 0},
                                  {"STARTTIME", 'B', 8, 0}, {"DURATION", 'B', 8, 0},
                                  {"BYTESIN", 'B', 8, 0},   {"BYTESOUT", 'B', 8, 0},
                                  {"DATE", 'D', 8, 0},      {"TIME", 'C', 8, 0},
                                  {"SITE", 'C', 40, 0}});
        int id = 0;
        for (const auto& [desc, type, ip, start, site] : rows)
            t->appendRecord({double(++id), "PC", "user", "USER", ip, "WWW", type, desc, start,
                             10.0, 1000.0, 100.0, QVariant(), QVariant(),
                             site.isEmpty() ? QVariant() : QVariant(site)});
    }

    void writeSetting(const QString& name, const QString& value)
    {
        SettingsFile(true, SettingsFile::defaultName(true)).writeString("TForm1", name, value);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8());
        QDir::setCurrent(m_dir->path());
        setFormatSettings(russianFormatSettings());
        m_errors.clear();
        m_reporter = std::make_unique<ScopedErrorReporter>(
            [this](QWidget*, const QString& text) { m_errors << text; });
    }
    void cleanup()
    {
        m_reporter.reset();
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    void firstRunOpensWithDesignValuesAndWritesSettingsOnClose()
    {
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        writeSetting("LogDirectory", logDir());
        {
            TForm1 form;
            QCOMPARE(form.windowTitle(), QStringLiteral("Учёт Internet-трафика"));
            QCOMPARE(form.PageControl1->currentIndex(), 1);
            QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("Log-файл Proxy-сервера"));
            QVERIFY(form.Table2->Active() && form.Table3->Active() && form.Query1->Active());
            QVERIFY(!form.Query2->Active() && !form.Query3->Active());
            QVERIFY(QFile::exists("users.db") && QFile::exists("ip.db")); // created empty
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.geometry().size(), QSize(815, 589));
            QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
            form.close();
            QVERIFY(!form.Query1->Active() && !form.Table2->Active());
        }
        QVERIFY(m_errors.isEmpty());
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.beginGroup("TForm1");
        QCOMPARE(ini.value("DateTimePicker1_Date").toString(), QStringLiteral("36340"));
        // The time's number: its fraction is the time of day, 23:59:59.
        const double end = ini.value("DateTimePicker4_Time").toString().toDouble();
        QVERIFY(qAbs((end - std::floor(end)) - (86399.0 / 86400.0)) < 1e-9);
        QCOMPARE(ini.value("CheckBox2_Checked").toString(), QStringLiteral("False"));
        QCOMPARE(ini.value("SpinEdit1_Value").toString(), QStringLiteral("1000"));
        QCOMPARE(ini.value("SpinEdit4_Value").toString(), QStringLiteral("300"));
        QVERIFY(ini.contains("NormPos"));
    }

    void unreachableLogReportsOneErrorAndOpensTheStaffTables()
    {
        writeSetting("LogDirectory", m_dir->filePath("nowhere") + "/");
        TForm1 form;
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(form.Table2->Active() && form.Table3->Active());
        QVERIFY(!form.Query1->Active());
        m_errors.clear();
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(m_errors, QStringList{QStringLiteral(
                               "Не могу выполнить эту операцию для закрытого набора данных (dataset)")});
    }

    void thresholdFilter_data()
    {
        QTest::addColumn<bool>("traffic");
        QTest::addColumn<bool>("time");
        QTest::addColumn<QString>("filter");
        QTest::newRow("none") << false << false << "";
        QTest::newRow("traffic") << true << false << "BytesAll>1024000";
        QTest::newRow("time") << false << true << "TimeAll>300";
        QTest::newRow("both") << true << true << "BytesAll>1024000 and TimeAll>300";
    }
    void thresholdFilter()
    {
        QFETCH(bool, traffic);
        QFETCH(bool, time);
        QFETCH(QString, filter);
        writeLog({});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.CheckBox2->setChecked(traffic);
        form.CheckBox3->setChecked(time);
        QCOMPARE(form.Query2->Filter(), filter);
        // A threshold change alone does not rebuild the filter.
        form.SpinEdit1->SetValue(5);
        QCOMPARE(form.Query2->Filter(), filter);
    }

    void restoredCheckBoxesBuildTheFilterFromDesignThresholds()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        writeSetting("CheckBox2_Checked", "TRUE");
        writeSetting("CheckBox3_Checked", "true");
        writeSetting("SpinEdit1_Value", "500");
        writeSetting("SpinEdit4_Value", "60");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.CheckBox2->isChecked() && form.CheckBox3->isChecked());
        QCOMPARE(form.SpinEdit1->Value(), 500);
        QCOMPARE(form.Query2->Filter(), QStringLiteral("BytesAll>1024000 and TimeAll>300"));
    }

    void postProcessingFillsUnprocessedRecords()
    {
        const double day = 86400;
        writeLog({{"a b c d e", 4, "10.0.0.1", 20000 * day, ""},
                  {"x://y/z", 5, "10.0.0.1", 20000 * day + 3600, "done"},
                  {"abc", 5, "10.0.0.2", 20001 * day - 14400 - 1, "   "},
                  {"  one two  three four", 14, "10.0.0.2", 20001 * day, ""},
                  {"ignored", 9, "10.0.0.2", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        QVERIFY(form.Query1->Active());
        QCOMPARE(form.Query1->RecordCount(), 4);
        form.Query1->MoveBy(2);
        QVERIFY(form.Label4->isHidden());
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(!form.Label4->isHidden());
        QCOMPARE(form.Query1->RecNo(), 3); // back on the record it started from

        auto file = DbfFile::open(logDir() + "history.dbf", true);
        const int site = file->fieldIndex("SITE"), date = file->fieldIndex("DATE"),
                  time = file->fieldIndex("TIME");
        QCOMPARE(file->value(0, site).toString(), QStringLiteral("Map://d"));
        QCOMPARE(file->value(0, date).toDate(), QDate(1970, 1, 1).addDays(20000));
        QCOMPARE(file->value(0, time).toString(), QStringLiteral("4:00:00"));
        QCOMPARE(file->value(1, site).toString(), QStringLiteral("done")); // untouched
        QVERIFY(file->value(1, date).isNull());
        // An address that cannot be derived: date and time written, SITE stays empty.
        QCOMPARE(file->value(2, site).toString(), QString());
        QCOMPARE(file->value(2, date).toDate(), QDate(1970, 1, 1).addDays(20000));
        QCOMPARE(file->value(2, time).toString(), QStringLiteral("23:59:59"));
        QCOMPARE(file->value(3, site).toString(), QStringLiteral("Socks://three"));
        QVERIFY(file->value(4, date).isNull()); // type 9 is not in the log query
        QCOMPARE(form.Label4->text(), QDate(1970, 1, 1).addDays(20001).toString("dd.MM.yyyy"));
    }

    void unprocessedOnlyView()
    {
        writeLog({{"x://y/z", 5, "10.0.0.1", 0, "done"}, {"x://y/z", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.CheckBox1->setChecked(true);
        QCOMPARE(form.Query1->Filter(), QStringLiteral("Site=''"));
        QCOMPARE(form.Query1->RecordCount(), 1);
        form.Button3Click();
        QCOMPARE(form.Query1->RecordCount(), 1); // the written record shows until a refresh
        form.Button2Click();
        QCOMPARE(form.Query1->RecordCount(), 0);
        form.CheckBox1->setChecked(false);
        QCOMPARE(form.Query1->RecordCount(), 2);
    }

    void rawTableCheckBoxOpensAndClosesTheRawQuery()
    {
        writeLog({{"a", 1, "10.0.0.1", 0, ""}, {"b", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        for (int i = 0; i < 2; ++i) {
            form.CheckBox4->setChecked(true);
            QVERIFY(form.Query3->Active());
            QCOMPARE(form.Query3->RecordCount(), 2);
            form.CheckBox4->setChecked(false);
            QVERIFY(!form.Query3->Active());
        }
    }

    void cyrillicLetterOpensTheSearchInTheLogGrid()
    {
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.AdDBGrid1->setFocus();
        QKeyEvent press(QEvent::KeyPress, 0x6e1, Qt::NoModifier, QStringLiteral("А"));
        QApplication::sendEvent(form.AdDBGrid1, &press);
        QVERIFY(form.AdDBGrid1->SearchShown());
        QVERIFY(form.AdDBGrid2->FIncEdit == nullptr); // the report grid is not concerned
    }

    void reportCountsMappedStaffOverTheDateRange()
    {
        const double day = 86400;
        // Dates are written by the post-processing; the report reads DATE.
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 20000 * day, ""},
                  {"http://a.ru/2", 5, "10.0.0.1", 20001 * day, ""},
                  {"http://b.ru/1", 5, "10.0.0.2", 20000 * day, ""},
                  {"http://c.ru/1", 5, "10.0.0.9", 20000 * day, ""}});
        writeSetting("LogDirectory", logDir());
        {
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            users->appendRecord({QVariant(), QStringLiteral("Иванов Иван")});
            users->appendRecord({QVariant(), QStringLiteral("Петров Пётр")});
            auto ip = openTableFile("ip.db", false);
            ip->appendRecord({QVariant(), "10.0.0.1", 1});
            ip->appendRecord({QVariant(), "10.0.0.2", 2});
        }
        TForm1 form;
        form.Button3Click();
        const QDate d = QDate(1970, 1, 1).addDays(20000);
        form.DateTimePicker1->SetDate(d);
        form.DateTimePicker2->SetDate(d);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->Active());
        QCOMPARE(form.Query2->RecordCount(), 2);
        QStringList rows;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            rows << form.Query2->FieldByName("SITE")->AsString() + "|" +
                        form.Query2->FieldByName("NAME")->AsString() + "|" +
                        form.Query2->FieldByName("BYTESALL")->AsString() + "|" +
                        form.Query2->FieldByName("Times")->AsString();
        rows.sort();
        QCOMPARE(rows, QStringList({"http://a.ru|Иванов Иван|1100|1", "http://b.ru|Петров Пётр|1100|1"}));

        form.DateTimePicker2->SetDate(d.addDays(-1)); // D2 before D1
        form.BitBtn2Click();
        QCOMPARE(form.Query2->RecordCount(), 0);
        QVERIFY(m_errors.isEmpty());
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
