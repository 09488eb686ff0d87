/*
 * Checks that reportTsv turns a ReportTable into a title line of field names followed by one
 * tab-separated line per row, and that writeReportTsv puts exactly those bytes in a file. The
 * table helper pairs the given rows with reportColumns(), so each test row holds seven values in
 * column order. Rows are rendered while the environment's decimal separator is a comma. Writing
 * into a folder that does not exist must throw an exception whose message names the file.
 */
#include "report/ReportTsv.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QtTest>

// The report as tab-separated text: field names first, exact numbers in
// C-locale form, text escaped so that each row stays one line.
class TestReportTsv : public QObject
{
    Q_OBJECT

private:
    static ReportTable table(const std::vector<std::vector<QVariant>>& rows)
    {
        ReportTable t;
        t.columns = reportColumns();
        t.rows = rows;
        return t;
    }

private slots:
    void rowsAndTitleLine_data()
    {
        QTest::addColumn<QVariantList>("row");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("whole numbers")
            << QVariantList{"http://a.ru", "Иванов", 1234567.0, 89.0, 1234656.0, 3600.0, 12}
            << QByteArray("http://a.ru\tИванов\t1234567\t89\t1234656\t3600\t12\n");
        // Exact numbers: 1.0/3 comes out as 0.33333333333333331, seventeen significant digits,
        // while 1e20 keeps exponent form as 1e+20.
        QTest::newRow("fractions keep the point")
            << QVariantList{"s", "n", 0.5, 1e20, 2.25, 1.0 / 3, 1}
            << QByteArray("s\tn\t0.5\t1e+20\t2.25\t0.33333333333333331\t1\n");
        // Backslash is doubled, so an escaped tab (\t) can never be confused with a literal
        // backslash followed by t.
        QTest::newRow("tab, line break, backslash")
            << QVariantList{"a\tb\nc", "d\\e\rf", 1.0, 2.0, 3.0, 4.0, 5}
            << QByteArray("a\\tb\\nc\td\\\\e\\rf\t1\t2\t3\t4\t5\n");
        // Nothing of a log's text reaches a terminal as a control sequence.
        QTest::newRow("escape sequence and other control bytes")
            << QVariantList{QString("\x1b[31mred\x1b[0m"),
                            QString("a") + QChar(1) + QChar(7) + "b" + QChar(0x7f) + QChar(0x9b),
                            1.0,
                            2.0,
                            3.0,
                            4.0,
                            5}
            << QByteArray("\\x1b[31mred\\x1b[0m\ta\\x01\\x07b\\x7f\\x9b\t1\t2\t3\t4\t5\n");
        QTest::newRow("nul byte and letters beyond Latin")
            << QVariantList{QString("a") + QChar(0) + "b", QString("Ёж ✓"), 1.0, 2.0, 3.0, 4.0, 5}
            << QByteArray("a\\x00b\tЁж ✓\t1\t2\t3\t4\t5\n");
        // Printable Latin-1 signs such as © and ° stay as UTF-8, while the C1 control U+0085
        // becomes \x85.
        QTest::newRow("signs of Latin-1 next to C1 controls")
            << QVariantList{QString("© 2026 ") + QChar(0x85), QString("a°b"), 1.0, 2.0, 3.0, 4.0, 5}
            << QByteArray("© 2026 \\x85\ta°b\t1\t2\t3\t4\t5\n");
        // Signed zero prints as 0, and 1e15 prints as all sixteen digits rather than in exponent
        // form.
        QTest::newRow("negative, signed zero, the largest whole")
            << QVariantList{"s", "n", -5.0, -0.0, 999999999999999.0, 1e15, -12}
            << QByteArray("s\tn\t-5\t0\t999999999999999\t1000000000000000\t-12\n");
        // Null values give empty fields, so the line begins with three tabs.
        QTest::newRow("nulls are empty")
            << QVariantList{QVariant(), QVariant(), QVariant(), 1.0, 1.0, 0.0, 1}
            << QByteArray("\t\t\t1\t1\t0\t1\n");
    }
    void rowsAndTitleLine()
    {
        QFETCH(QVariantList, row);
        QFETCH(QByteArray, line);
        // A regional decimal comma does not reach the text.
        TestEnvironment env;
        FormatSettings comma = env.formatSettings();
        comma.decimalSeparator = QLatin1Char(',');
        env.setFormatSettings(comma);
        const QByteArray tsv = reportTsv(table({std::vector<QVariant>(row.begin(), row.end())}));
        QCOMPARE(tsv,
                 QByteArray("SITE\tNAME\tBYTESIN\tBYTESOUT\tBYTESALL\tTimeAll\tTimes\n") + line);
    }

    void writesTheFileOrFailsNamingIt()
    {
        QTemporaryDir dir;
        const ReportTable t = table({{"s", "n", 1.0, 2.0, 3.0, 4.0, 5}});
        const QString path = dir.filePath("r.tsv");
        writeReportTsv(t, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the same bytes that reportTsv returns for the same table.
        QCOMPARE(file.readAll(), reportTsv(t));
        try {
            // The missing subfolder is never created, so the write cannot open its file.
            writeReportTsv(t, dir.filePath("missing/r.tsv"));
            QFAIL("no error");
        } catch (const std::exception& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("r.tsv"));
        }
    }
};

QTEST_GUILESS_MAIN(TestReportTsv)
#include "tst_reporttsv.moc"
