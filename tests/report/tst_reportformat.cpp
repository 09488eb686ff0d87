/*
 * Checks the number, size and totals formatting used in reports against fixed texts. Each case
 * builds a TestEnvironment first. The expected texts group thousands with a space and use a comma
 * as the decimal mark.
 */
#include "report/ReportFormat.h"
#include "support/TestEnvironment.h"

#include <QtTest>

class TestReportFormat : public QObject
{
    Q_OBJECT

private slots:
    void grouped_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("small") << 999.0 << 0 << "999";
        QTest::newRow("thousand") << 1000.0 << 0 << "1 000";
        QTest::newRow("million") << 1234567.0 << 0 << "1 234 567";
        // 12 345 678 901 is above 2^32 = 4 294 967 296, so the grouping has to carry past a 32-bit
        // count.
        QTest::newRow("beyond 32 bits") << 12345678901.0 << 0 << "12 345 678 901";
        QTest::newRow("fraction") << 1234.56 << 1 << "1 234,6";
        QTest::newRow("negative") << -1234.0 << 0 << "-1 234";
        // -0.01 rounded to one decimal is expected as "0,0", with no minus sign in front.
        QTest::newRow("negative zero") << -0.01 << 1 << "0,0";
        QTest::newRow("zero") << 0.0 << 0 << "0";
    }
    void grouped()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        TestEnvironment environment;
        QCOMPARE(groupedNumber(value, decimals), text);
    }

    void sizes_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        // 1048576 bytes appear three ways: bytes with no decimals, 1048576 / 1024 = 1 024,0 Kbytes
        // with one decimal, and 1048576 / 1048576 = 1,00 Mbytes with two.
        QTest::newRow("bytes") << 1048576.0 << int(SizeUnit::Bytes) << "1 048 576";
        QTest::newRow("kbytes") << 1048576.0 << int(SizeUnit::Kbytes) << "1 024,0";
        QTest::newRow("mbytes") << 1048576.0 << int(SizeUnit::Mbytes) << "1,00";
        // 5000 × 1048576 = 5 242 880 000 bytes is beyond 32 bits and divides back to 5 000,00
        // Mbytes.
        QTest::newRow("big mbytes") << 5000.0 * 1048576 << int(SizeUnit::Mbytes) << "5 000,00";
    }
    void sizes()
    {
        QFETCH(double, bytes);
        QFETCH(int, unit);
        QFETCH(QString, text);
        TestEnvironment environment;
        QCOMPARE(sizeText(bytes, SizeUnit(unit)), text);
    }

    void totalsOfTheNumericColumns()
    {
        TestEnvironment environment;
        ReportTable table;
        table.columns = reportColumns();
        // Columns 2 to 6 are summed and the two text columns are not. Bytes in: 1000 + 0 + 2048 =
        // 3048, and 3048 / 1024 ≈ 2.98 prints as 3,0. Bytes out: 1048 prints as 1,0. All bytes:
        // 4096 prints as 4,0. Time: 15. Files: 3.
        table.rows = {{"a", "x", 1000.0, 24.0, 1024.0, 10.0, 1},
                      {"c", "z", 0.0, 1024.0, 1024.0, 0.0, 0},
                      {"b", "y", 2048.0, 0.0, 2048.0, 5.0, 2}};
        QCOMPARE(totalsText(table, SizeUnit::Kbytes),
                 QStringLiteral("Итого (трафик в Кбайтах): Входящий трафик 3,0; Исходящий трафик "
                                "1,0; Общий трафик 4,0; Время(сек.) 15; Файлов 3"));
        // With no rows, every total still appears as 0, and the heading names the byte unit.
        table.rows.clear();
        QCOMPARE(totalsText(table, SizeUnit::Bytes),
                 QStringLiteral("Итого (трафик в байтах): Входящий трафик 0; Исходящий трафик 0; "
                                "Общий трафик 0; Время(сек.) 0; Файлов 0"));
    }
};

QTEST_GUILESS_MAIN(TestReportFormat)
#include "tst_reportformat.moc"
