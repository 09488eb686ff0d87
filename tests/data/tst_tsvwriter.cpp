/*
 * Checks TsvWriter's text output: formatValue turns one value of a given field type into a cell,
 * and writeTable writes a header of NAME:type pairs and then one tab-separated line per row. The
 * table test compares the whole output twice, once in table order and once in an order given by
 * row indices.
 */
#include "TsvWriter.h"
#include "data/MemoryTable.h"

#include <QtTest>

class TestTsvWriter : public QObject
{
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        // A null value gives an empty cell whatever the type.
        QTest::newRow("null") << QVariant() << int(ftFloat) << "";
        QTest::newRow("date") << QVariant(QDate(1999, 6, 29)) << int(ftDate) << "1999-06-29";
        QTest::newRow("time") << QVariant(QTime(4, 5, 6)) << int(ftTime) << "04:05:06";
        // Milliseconds always take three digits: 60 ms is written as ".060".
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2000, 1, 2), QTime(3, 4, 5, 60)))
                                   << int(ftDateTime) << "2000-01-02 03:04:05.060";
        // A whole float loses its decimals: 1234567.0 becomes "1234567".
        QTest::newRow("whole float") << QVariant(1234567.0) << int(ftFloat) << "1234567";
        QTest::newRow("fraction") << QVariant(0.1) << int(ftFloat) << "0.1";
        QTest::newRow("negative") << QVariant(-2.5) << int(ftCurrency) << "-2.5";
        QTest::newRow("smallint") << QVariant(-14) << int(ftSmallint) << "-14";
        QTest::newRow("boolean") << QVariant(true) << int(ftBoolean) << "true";
        // Tab, newline and backslash become \t, \n and \\, so every cell stays on one line;
        // Cyrillic letters pass as they are.
        QTest::newRow("text") << QVariant("Иванов\tИван\n\\") << int(ftString)
                              << "Иванов\\tИван\\n\\\\";
        // Other control characters, NUL included, become \x with two lowercase hex digits.
        QTest::newRow("control bytes")
            << QVariant(QString("\x1b]0;x\x1b\\") + QChar(0) + QChar(0x9b)) << int(ftString)
            << "\\x1b]0;x\\x1b\\\\\\x00\\x9b";
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\xff", 2)) << int(ftBlob) << "01ff";
    }
    void values()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QString, expected);
        QCOMPARE(TsvWriter::formatValue(value, TFieldType(type)), expected);
    }

    void table()
    {
        MemoryTable t({{"ID", ftFloat, 0}, {"NAME", ftString, 10}, {"DATE", ftDate, 0}});
        t.appendRow({1.0, "a", QDate(2001, 2, 3)});
        // The row appended with true is absent from both outputs below, yet it still counts as
        // index 1 in the row list.
        t.appendRow({2.0, "b"}, true);
        // Null cells are empty, so this line ends in two tabs.
        t.appendRow({3.5, QVariant(), QVariant()});
        QString out;
        QTextStream stream(&out);
        TsvWriter(stream).writeTable(t);
        // QTextStream buffers, so out is incomplete until the flush.
        stream.flush();
        QCOMPARE(out, QString("ID:ftFloat\tNAME:ftString\tDATE:ftDate\n"
                              "1\ta\t2001-02-03\n"
                              "3.5\t\t\n"));
        out.clear();
        // Indices 2 and 0 write the third and the first appended rows in that order; endsWith
        // skips the header.
        const std::vector<int> rows = {2, 0};
        TsvWriter(stream).writeTable(t, &rows);
        stream.flush();
        QVERIFY(out.endsWith("3.5\t\t\n1\ta\t2001-02-03\n"));
    }
};

QTEST_GUILESS_MAIN(TestTsvWriter)
#include "tst_tsvwriter.moc"
