// The static decoders of DbfFile's raw access path: numbers, dates and
// text lengths from field bytes, as the hot loops over the log use them.
#include "data/dbase/DbfFile.h"

#include <QTest>

class TestDbfDecode : public QObject
{
    Q_OBJECT

private slots:
    void numberDecoders_data();
    void numberDecoders();
    void numbersAreCorrectlyRounded();
    void dateAndTextDecoders();
};

void TestDbfDecode::numberDecoders_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("isInteger");

    QTest::newRow("integer") << QByteArray("        42") << true << 42.0 << true;
    QTest::newRow("negative") << QByteArray("  -17") << true << -17.0 << true;
    QTest::newRow("plus sign") << QByteArray("+5") << true << 5.0 << true;
    QTest::newRow("decimals") << QByteArray("   1234.56") << true << 1234.56 << false;
    QTest::newRow("point first") << QByteArray("  -.5") << true << -0.5 << false;
    QTest::newRow("point last") << QByteArray("  7.") << true << 7.0 << false;
    QTest::newRow("NUL padded") << QByteArray("12\0\0", 4) << true << 12.0 << true;
    QTest::newRow("19 digits") << QByteArray("1234567890123456789") << true << 1234567890123456789.0
                               << false;
    QTest::newRow("many decimals")
        << QByteArray("1.234567890123456789") << true << 1.234567890123456789 << false;
    QTest::newRow("exponent") << QByteArray(" 1.5E+03") << true << 1500.0 << false;
    QTest::newRow("blank") << QByteArray("     ") << false << 0.0 << false;
    QTest::newRow("overflow marks") << QByteArray("*****") << false << 0.0 << false;
    QTest::newRow("two points") << QByteArray("1.2.3") << false << 0.0 << false;
    QTest::newRow("sign only") << QByteArray("  -") << false << 0.0 << false;
    QTest::newRow("inner blank") << QByteArray("1 2") << false << 0.0 << false;
    QTest::newRow("comma") << QByteArray("1,5") << false << 0.0 << false;
}

void TestDbfDecode::numberDecoders()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    QFETCH(bool, isInteger);

    const int width = int(field.size());
    double d = -1;
    QCOMPARE(DbfFile::parseNumber(field.constData(), width, &d), isNumber);
    if (isNumber)
        QCOMPARE(d, number);
    else
        QCOMPARE(d, -1.0);
    qint64 n = -1;
    QCOMPARE(DbfFile::parseInteger(field.constData(), width, &n), isInteger);
    if (isInteger)
        QCOMPARE(double(n), number);
}

void TestDbfDecode::numbersAreCorrectlyRounded()
{
    // The fast path divides an integer mantissa by a power of ten; it must
    // give the double a correctly rounding parser gives, to the last bit.
    quint64 state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const int decimals = int(state >> 60) % 8;
        const qint64 mantissa = qint64((state >> 8) % 100000000000000ULL) - 50000000000000LL;
        QByteArray text = QByteArray::number(mantissa);
        if (decimals > 0) {
            const bool negative = text.startsWith('-');
            QByteArray digits = negative ? text.mid(1) : text;
            digits = digits.rightJustified(decimals + 1, '0');
            digits.insert(digits.size() - decimals, '.');
            text = (negative ? "-" : "") + digits;
        }
        text = text.rightJustified(20, ' ');
        double parsed = 0;
        QVERIFY(DbfFile::parseNumber(text.constData(), int(text.size()), &parsed));
        bool ok = false;
        const double reference = text.trimmed().toDouble(&ok);
        QVERIFY(ok);
        if (parsed != reference)
            QFAIL(text.constData());
    }
}

void TestDbfDecode::dateAndTextDecoders()
{
    // Dates: every day of a leap and a common year, and what is not a date.
    for (int year : {2000, 2023}) {
        for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
            const QByteArray text = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            QCOMPARE(DbfFile::julianDay(text.constData()), day.toJulianDay());
            QCOMPARE(DbfFile::date(text.constData()), day);
        }
    }
    for (const char* text : {"        ", "00000000", "20230229", "19001301", "2023 101", "2023-1-1",
                             "00010100", "99991232"})
        QCOMPARE(DbfFile::julianDay(text), qint64(0));
    QCOMPARE(DbfFile::julianDay("00010101"), QDate(1, 1, 1).toJulianDay());
    QCOMPARE(DbfFile::textLength("ab c \0 \0", 8), 4);
    QCOMPARE(DbfFile::textLength("   ", 3), 0);
}

QTEST_GUILESS_MAIN(TestDbfDecode)
#include "tst_dbfdecode.moc"
