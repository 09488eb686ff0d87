/*
 * Checks StoredValueText, the helpers that turn doubles, booleans, integers and integer lists into
 * stored texts and back. Every case runs from a _data table. Parsing runs under a Russian default
 * locale, and formatting under both C and Russian, so the stored texts are shown never to follow
 * the regional format. cleanup resets the default locale to C after each test so that this setting
 * cannot reach the next one.
 */
#include "settings/StoredValueText.h"

#include <QLocale>
#include <QtTest>
#include <cmath>

using namespace StoredValueText;

class TestStoredValueText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void formatFloat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("whole date") << 36340.0 << "36340";
        QTest::newRow("date at noon") << 36340.5 << "36340.5";
        // 1 - 1/86400 printed with fifteen significant digits.
        QTest::newRow("one second before midnight") << 1.0 - 1.0 / 86400.0 << "0.999988425925926";
        // Values of 0.00001 and up stay in fixed notation; 1/86400 is about 0.0000116 and is
        // printed with fifteen significant digits.
        QTest::newRow("one second, still fixed") << 1.0 / 86400.0 << "0.0000115740740740741";
        // Scientific form uses a capital E, no plus sign and no padded exponent, and a mantissa of
        // exactly 1 has no fraction.
        QTest::newRow("below 0.00001 is scientific") << 0.000001 << "1E-6";
        QTest::newRow("scientific mantissa") << 0.0000015 << "1.5E-6";
        QTest::newRow("negative") << -1.25 << "-1.25";
        QTest::newRow("fifteen digits fixed") << 123456789012345.0 << "123456789012345";
        // 123456789012345 has fifteen digits and prints whole; 1e15 needs sixteen and switches to
        // scientific.
        QTest::newRow("sixteen digits scientific") << 1e15 << "1E15";
        // Rounded to fifteen significant digits the fraction carries into the units, so
        // 36340.99999999999 becomes 36341.
        QTest::newRow("rounding carries") << 36340.99999999999 << "36341";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; fifteen significant digits leave 0.3.
        QTest::newRow("binary noise dropped") << 0.1 + 0.2 << "0.3";
    }
    void formatFloat()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(StoredValueText::formatFloat(value), text);
        // The regional decimal separator never enters the stored text.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(StoredValueText::formatFloat(value), text);
    }

    void parseFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("fixed") << "36340.5" << true << 36340.5;
        QTest::newRow("blanks around") << " 36340.25 " << true << 36340.25;
        QTest::newRow("scientific") << "1.5E-6" << true << 0.0000015;
        QTest::newRow("integer") << "-2" << true << -2.0;
        // Even with the Russian locale as default, only '.' is read as the decimal separator.
        QTest::newRow("comma is no separator") << "36340,5" << false << 0.0;
        QTest::newRow("words") << "вчера" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        // Non-finite results are refused, including 1e400, which overflows a double to infinity.
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("not a number") << "nan" << false << 0.0;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
    }
    void parseFloat()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const std::optional<double> v = StoredValueText::parseFloat(text);
        QCOMPARE(v.has_value(), valid);
        if (valid)
            QCOMPARE(*v, value);
    }

    void floatRoundTrip_data()
    {
        QTest::addColumn<double>("value");
        // Fifteen significant digits cannot keep every bit of a double, so the round trip allows a
        // relative error of 1e-14 instead of demanding equality.
        QTest::newRow("date and time") << 36340.0 + 13.0 / 24.0 + 5.0 / 1440.0;
        QTest::newRow("small") << 0.0000015;
        QTest::newRow("large") << 2e20;
    }
    void floatRoundTrip()
    {
        QFETCH(double, value);
        const std::optional<double> back =
            StoredValueText::parseFloat(StoredValueText::formatFloat(value));
        QVERIFY(back.has_value());
        QVERIFY(std::fabs(*back - value) <= std::fabs(value) * 1e-14);
    }

    void parseBool_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("lower case") << "true" << 1;
        QTest::newRow("upper case") << "FALSE" << 0;
        QTest::newRow("False") << "False" << 0;
        // Only the words true and false, in any case, are accepted; digits, other words and
        // surrounding blanks are not.
        QTest::newRow("one") << "1" << -1;
        QTest::newRow("yes") << "yes" << -1;
        QTest::newRow("blank around") << " True" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void parseBool()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::optional<bool> v = StoredValueText::parseBool(text);
        QCOMPARE(v.has_value(), expected >= 0);
        if (v)
            QCOMPARE(int(*v), expected);
    }

    void formatBool()
    {
        QCOMPARE(StoredValueText::formatBool(true), QStringLiteral("True"));
        QCOMPARE(StoredValueText::formatBool(false), QStringLiteral("False"));
    }

    void parseInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "1000" << true << 1000;
        QTest::newRow("negative") << "-5" << true << -5;
        // A leading plus sign and surrounding blanks are accepted.
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("blanks") << " 42 " << true << 42;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("words") << "много" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        // 2147483648 is one above the largest int, so it is refused rather than wrapped.
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0;
    }
    void parseInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<int> v = StoredValueText::parseInteger(text);
        QCOMPARE(v.has_value(), valid);
        if (valid)
            QCOMPARE(*v, value);
    }

    void integerLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four") << "208,101,1023,690" << true;
        QTest::newRow("negative") << "-1,-1,-8,-8" << true;
        QTest::newRow("three") << "1,2,3" << false;
        QTest::newRow("five") << "1,2,3,4,5" << false;
        QTest::newRow("empty part") << "1,,3,4" << false;
        QTest::newRow("not numbers") << "a,b,c,d" << false;
    }
    void integerLists()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The second argument is the required count of numbers, which is why three or five parts
        // are refused.
        const auto v = StoredValueText::parseIntegers(text, 4);
        QCOMPARE(v.has_value(), valid);
        // The four numbers are formatted back, and the result must be the original text exactly,
        // so the written form has no blanks after the commas.
        if (valid) {
            // Written back, the list reads as the same text.
            QCOMPARE(StoredValueText::formatIntegers({(*v)[0], (*v)[1], (*v)[2], (*v)[3]}), text);
        }
    }
};

QTEST_GUILESS_MAIN(TestStoredValueText)
#include "tst_storedvaluetext.moc"
