/*
 * Checks that the main window and readWindowSettings agree on the stored log folder and report
 * thresholds, in both directions. The first test sets the folder and the four threshold controls
 * through the window and closes it. It then expects readWindowSettings on the ini file to return
 * those values and no report texts to have been raised. The second test writes a [TForm1] section
 * by hand and requires the window, on first show, to restore exactly what readWindowSettings
 * reads. Each test row runs between the fixture's setUp and tearDown, which supply m_dir,
 * m_reports and iniPath().
 */
#include "MainWindowFixture.h"
#include "SampleLog.h"
#include "app/MainWindow.h"
#include "app/WindowSettings.h"
#include "controls/SpinEdit.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The window's log folder and thresholds as the window stores them and as
// readWindowSettings (the command line's defaults) reads them back.
class TestWindowSettings : public QObject, protected MainWindowFixture
{
    Q_OBJECT

    static QString thresholdsText(const ReportThresholds& t)
    {
        // Joins the four fields with spaces so one QCOMPARE prints every field when any of them
        // differs.
        return QStringLiteral("%1 %2 %3 %4")
            .arg(t.trafficOn)
            .arg(t.kilobytes)
            .arg(t.timeOn)
            .arg(t.seconds);
    }
    // Builds the same layout from the live controls, so the form's state and a ReportThresholds
    // compare as equal texts.
    static QString thresholdsText(const TForm1& form)
    {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(form.CheckBox2->isChecked())
            .arg(form.SpinEdit1->Value())
            .arg(form.CheckBox3->isChecked())
            .arg(form.SpinEdit4->Value());
    }

private slots:
    // Every data row gets a fresh fixture, so one row's saved ini cannot leak into the next.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Rows cover the design values, both thresholds on, zeros, and the int extremes (2147483647
    // kilobytes, -1 seconds). The folder names carry Cyrillic letters, a space, a comma, a
    // semicolon and outer blanks, and the stored path must read back unchanged.
    void whatTheWindowStoresReadsBack_data()
    {
        QTest::addColumn<bool>("trafficOn");
        QTest::addColumn<int>("kilobytes");
        QTest::addColumn<bool>("timeOn");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("folder");
        QTest::newRow("design values") << false << 1000 << false << 300 << "log";
        QTest::newRow("both on") << true << 20 << true << 5 << "журнал прокси";
        QTest::newRow("zero and off") << true << 0 << false << 0 << "log, copy";
        QTest::newRow("extremes") << false << 2147483647 << true << -1 << " log;1 ";
    }
    void whatTheWindowStoresReadsBack()
    {
        QFETCH(bool, trafficOn);
        QFETCH(int, kilobytes);
        QFETCH(bool, timeOn);
        QFETCH(int, seconds);
        QFETCH(QString, folder);
        const QString logDir = m_dir->filePath(folder);
        SampleLogOptions options;
        options.records = 20;
        // Writes a 20-record sample log into the folder first, so the folder exists and holds a
        // log when the window is pointed at it.
        writeSampleLog(logDir + QLatin1Char('/'), m_dir->path(), options);
        // Holds the folder as the window reports it, which is what the reader must return; logDir
        // itself may lack the window's trailing separator.
        QString shownFolder;
        {
            // The block destroys the form before the ini file is read, so everything the window
            // stores is on disk by then.
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.setLogDirectory(logDir);
            shownFolder = form.LogDirectory();
            // The boxes are toggled by click() only when their state differs, so the control
            // reacts as to a user and ends in the wanted state.
            if (form.CheckBox2->isChecked() != trafficOn)
                form.CheckBox2->click();
            form.SpinEdit1->SetValue(kilobytes);
            if (form.CheckBox3->isChecked() != timeOn)
                form.CheckBox3->click();
            form.SpinEdit4->SetValue(seconds);
            // The design log folder is out of reach; only the save counts.
            m_reports->texts.clear();
            QVERIFY(form.close());
        }
        // Any report text raised while saving fails the test and is printed as its message.
        QVERIFY2(m_reports->texts.isEmpty(), qPrintable(m_reports->texts.join('\n')));
        const WindowSettings read = readWindowSettings(iniPath());
        QCOMPARE(read.logDirectory, shownFolder);
        ReportThresholds expected;
        expected.trafficOn = trafficOn;
        expected.kilobytes = kilobytes;
        expected.timeOn = timeOn;
        expected.seconds = seconds;
        // Compared as text so a failure shows all four stored fields side by side.
        QCOMPARE(thresholdsText(read.thresholds), thresholdsText(expected));
    }

    // Texts an older or hand-edited file may hold: the window restores what
    // the reader reads.
    void storedTextsReadAsTheWindowRestoresThem_data()
    {
        // Each row is a section body written under [TForm1]. The test does not fix what each text
        // reads as; it only requires the window and the reader to agree on it. Rows hold quoted
        // and padded numbers, words that are not booleans, a decimal, comma lists, 2147483648 (one
        // past the int maximum) and empty values.
        QTest::addColumn<QByteArray>("section");
        QTest::newRow("nothing stored") << QByteArray();
        QTest::newRow("written forms") << QByteArray("LogDirectory=/srv/log/\n"
                                                     "CheckBox2_Checked=True\n"
                                                     "SpinEdit1_Value=20\n"
                                                     "CheckBox3_Checked=False\n"
                                                     "SpinEdit4_Value=5\n");
        QTest::newRow("letter case and blanks") << QByteArray("CheckBox2_Checked=true\n"
                                                              "SpinEdit1_Value= +7 \n"
                                                              "CheckBox3_Checked=TRUE\n"
                                                              "SpinEdit4_Value=\" 9 \"\n");
        QTest::newRow("texts that do not read") << QByteArray("LogDirectory=\n"
                                                              "CheckBox2_Checked=yes\n"
                                                              "SpinEdit1_Value=abc\n"
                                                              "CheckBox3_Checked=\" True \"\n"
                                                              "SpinEdit4_Value=1.5\n");
        QTest::newRow("lists and overflow") << QByteArray("LogDirectory=/srv/a,b\n"
                                                          "CheckBox2_Checked=True,False\n"
                                                          "SpinEdit1_Value=1,5\n"
                                                          "CheckBox3_Checked=1\n"
                                                          "SpinEdit4_Value=2147483648\n");
        QTest::newRow("empty values") << QByteArray("CheckBox2_Checked=\n"
                                                    "SpinEdit1_Value=\n"
                                                    "CheckBox3_Checked=\n"
                                                    "SpinEdit4_Value=\n");
    }
    void storedTextsReadAsTheWindowRestoresThem()
    {
        QFETCH(QByteArray, section);
        // QFile does not create folders, so the config folder is made before the ini file is
        // written.
        QVERIFY(QDir().mkpath(m_dir->filePath("config")));
        {
            QFile ini(iniPath());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // With an empty row the file holds only the section header.
            ini.write("[TForm1]\n" + section);
        }
        // Read before any window exists, so the reader sees the file exactly as written and not as
        // the window later stores it.
        const WindowSettings read = readWindowSettings(iniPath());
        TForm1 form;
        form.show(); // the stored values are restored when the window first shows
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The window shows its folder with a trailing separator, so the read folder gets one
        // before comparing.
        QCOMPARE(form.LogDirectory(), withTrailingSeparator(read.logDirectory));
        QCOMPARE(thresholdsText(form), thresholdsText(read.thresholds));
        form.close();
    }
};

QTEST_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
