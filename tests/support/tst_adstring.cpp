/*
 * Tests the string and date helpers: a 1-based substring and word search, expansion of two-digit
 * years around the current clock, date validation, and reading day, month and year out of text by
 * a format pattern. A TestEnvironment supplies Russian format settings and a clock that can be
 * set. init sets the clock to mid-2024 before each test, so results that depend on the current
 * year are fixed, and tests that need another year set it themselves. DateTextOutcome is
 * registered as a metatype so it can be a column of a data table.
 */
#include "support/AdString.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QtTest>

Q_DECLARE_METATYPE(DateTextOutcome)

class TestAdString : public QObject
{
    Q_OBJECT

private:
    // Russian format settings; the clock is set per test.
    TestEnvironment m_env;

    // Noon on 15 June of the given year, so that only the year affects the results.
    void setYear(int year) { m_env.setNow(QDateTime(QDate(year, 6, 15), QTime(12, 0))); }

private slots:
    void init() { setYear(2024); }

    void strPart_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // The index is 1-based: position 3 of "ABCDEF" is 'C', and two characters give "CD".
        QTest::newRow("middle") << "ABCDEF" << 3 << 2 << "CD";
        // The count is clipped at the end of the text: from 5, only "EF" remains.
        QTest::newRow("count past end") << "ABCDEF" << 5 << 10 << "EF";
        QTest::newRow("index past end") << "ABCDEF" << 7 << 1 << "";
        QTest::newRow("last char") << "ABCDEF" << 6 << 1 << "F";
        // Indexes below 1 count as 1: from 0, two characters give "AB", and from -5, three give
        // "ABC".
        QTest::newRow("index below 1") << "ABCDEF" << 0 << 2 << "AB";
        QTest::newRow("negative index") << "ABCDEF" << -5 << 3 << "ABC";
        QTest::newRow("zero count") << "ABCDEF" << 2 << 0 << "";
        QTest::newRow("negative count") << "ABCDEF" << 2 << -1 << "";
        QTest::newRow("empty text") << "" << 1 << 5 << "";
        QTest::newRow("empty text, index 0") << "" << 0 << 5 << "";
        // Counts characters, not bytes: four Cyrillic letters from position 3.
        QTest::newRow("cyrillic") << "Упорядочено" << 3 << 4 << "оряд";
    }
    void strPart()
    {
        QFETCH(QString, s);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(StrPart(s, index, count), expected);
    }

    void wordStart_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("w");
        QTest::addColumn<int>("expected");
        // The result is the 1-based position of w as a whole word: in "A=1  AND B=2", "AND" starts
        // at 6 after two blanks.
        QTest::newRow("and after double blank") << "A=1  AND B=2"
                                                << "and" << 6;
        // When the word is absent, the length of the text comes back: "A=1" gives 3.
        QTest::newRow("not found gives length") << "A=1"
                                                << "and" << 3;
        QTest::newRow("empty text") << ""
                                    << "and" << 0;
        // "AND" glued to "1" is not a separate word, so the length 6 comes back.
        QTest::newRow("glued word not found") << "X=1AND"
                                              << "and" << 6;
        QTest::newRow("first of several") << "a or b or c"
                                          << "OR" << 3;
        QTest::newRow("leading blanks") << "   order by X"
                                        << "ORDER" << 4;
        QTest::newRow("word at start") << "by x"
                                       << "BY" << 1;
        // Latin letters match in any case, but Cyrillic letters only exactly: "или" is not found
        // in "x ИЛИ y", so its length 7 results.
        QTest::newRow("cyrillic must match exactly") << "x ИЛИ y"
                                                     << "или" << 7;
        QTest::newRow("cyrillic exact") << "x ИЛИ y"
                                        << "ИЛИ" << 3;
        // Only a blank separates words: after a tab, "or" counts as glued and the length 6
        // results.
        QTest::newRow("tab does not separate") << "a\tor b"
                                               << "or" << 6;
    }
    void wordStart()
    {
        QFETCH(QString, s);
        QFETCH(QString, w);
        QFETCH(int, expected);
        QCOMPARE(WordStart(s, w), expected);
    }

    void fullYear_data()
    {
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("expected");
        // The rows fit this rule: values below 100, including -1, are put in the clock's century
        // and moved a century later when that falls more than 69 years before the clock's year. In
        // 2085, 15 gives 2015, before 2016, so 2115, while 16 stays 2016. In 2024, nothing from
        // 1999 on is moved.
        QTest::newRow("2024: 00") << 2024 << 0 << 2000;
        QTest::newRow("2024: 54") << 2024 << 54 << 2054;
        QTest::newRow("2024: 55") << 2024 << 55 << 2055;
        QTest::newRow("2024: 99") << 2024 << 99 << 2099;
        QTest::newRow("2024: -1") << 2024 << -1 << 1999;
        QTest::newRow("2024: 100 kept") << 2024 << 100 << 100;
        QTest::newRow("2024: 1999 kept") << 2024 << 1999 << 1999;
        QTest::newRow("2085: 00") << 2085 << 0 << 2100;
        QTest::newRow("2085: 15") << 2085 << 15 << 2115;
        QTest::newRow("2085: 16") << 2085 << 16 << 2016;
        QTest::newRow("2085: 99") << 2085 << 99 << 2099;
    }
    void fullYear()
    {
        QFETCH(int, now);
        QFETCH(int, y);
        QFETCH(int, expected);
        setYear(now);
        QCOMPARE(FullYear(y), expected);
    }

    void dateIsValid_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ordinary") << 2003 << 2 << 1 << true;
        QTest::newRow("feb 29 leap") << 2024 << 2 << 29 << true;
        QTest::newRow("feb 29 non-leap") << 2023 << 2 << 29 << false;
        // 1900 is divisible by 100 but not by 400, so it has no 29 February; 2000 is divisible by
        // 400 and does.
        QTest::newRow("feb 29 1900") << 1900 << 2 << 29 << false;
        QTest::newRow("feb 29 2000") << 2000 << 2 << 29 << true;
        QTest::newRow("apr 31") << 2003 << 4 << 31 << false;
        QTest::newRow("dec 31") << 2003 << 12 << 31 << true;
        QTest::newRow("month 0") << 2003 << 0 << 1 << false;
        QTest::newRow("month 13") << 2003 << 13 << 1 << false;
        QTest::newRow("day 0") << 2003 << 1 << 0 << false;
        // Only years 1 to 9999 are valid.
        QTest::newRow("year 0") << 0 << 1 << 1 << false;
        QTest::newRow("year 9999") << 9999 << 12 << 31 << true;
        QTest::newRow("year 10000") << 10000 << 1 << 1 << false;
    }
    void dateIsValid()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(bool, expected);
        QCOMPARE(DateIsValid(y, m, d), expected);
    }

    void datePartAt_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("s");
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("expected");
        // The letter is matched against the format in any case and read at the same positions in
        // the text: "dd" covers "07".
        QTest::newRow("day") << "dd.MM.yyyy"
                             << "07.02.2003" << QChar('D') << 1 << 7;
        QTest::newRow("month") << "dd.MM.yyyy"
                               << "07.02.2003" << QChar('M') << 1 << 2;
        QTest::newRow("year") << "dd.MM.yyyy"
                              << "07.02.2003" << QChar('Y') << 1 << 2003;
        // The format has "MM" but no three-letter month run, so the not-applicable value comes
        // back.
        QTest::newRow("no month-name run") << "dd.MM.yyyy"
                                           << "07.02.2003" << QChar('M') << 3 << 0;
        QTest::newRow("blank part") << "dd.MM.yyyy"
                                    << "07.  .2003" << QChar('M') << 1 << -1;
        QTest::newRow("beyond short text") << "dd.MM.yyyy"
                                           << "07" << QChar('M') << 1 << -1;
        // The text is longer than the format, so positions no longer line up and the
        // not-applicable value 99 is returned.
        QTest::newRow("text longer than format") << "dd.MM.yy"
                                                 << "07.02.2003" << QChar('D') << 1 << 99;
        // Positions 4 and 5 of "1.2.2003" hold ".2", which is not a number.
        QTest::newRow("not a number") << "dd.MM.yyyy"
                                      << "1.2.2003" << QChar('M') << 1 << -1;
        // "2 03" reads as 203 because inner blanks are dropped.
        QTest::newRow("inner blank dropped") << "dd.MM.yyyy"
                                             << "07.02.2 03" << QChar('Y') << 1 << 203;
        QTest::newRow("negative year") << "dd.MM.yyyy"
                                       << "07.02.-003" << QChar('Y') << 1 << -3;
        // A month run of three or more letters is read as the start of a month name from the
        // Russian settings: "февр" gives 2.
        QTest::newRow("month name") << "dd MMMM yyyy"
                                    << "07 февр 2003" << QChar('M') << 3 << 2;
        QTest::newRow("month name any case") << "dd MMMM yyyy"
                                             << "07 МАР  2003" << QChar('M') << 3 << 3;
        QTest::newRow("unknown month name") << "dd MMMM yyyy"
                                            << "07 xyz  2003" << QChar('M') << 3 << -1;
        QTest::newRow("no letter in format") << "dd.MM"
                                             << "07.02" << QChar('Y') << 1 << 99;
    }
    void datePartAt()
    {
        QFETCH(QString, format);
        QFETCH(QString, s);
        QFETCH(QChar, letter);
        QFETCH(int, run);
        QFETCH(int, expected);
        // The last two arguments are what comes back when the part cannot be read (-1) and when
        // there is nothing to read (99 for digit runs, 0 for name runs), so each row shows which
        // case it hit.
        QCOMPARE(DatePartAt(format, s, letter, run, -1, 99 * (run == 1 ? 1 : 0)), expected);
    }

    void parseDateText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("s");
        QTest::addColumn<DateTextOutcome>("outcome");
        QTest::addColumn<QDate>("date");
        const auto ok = DateTextOutcome::Success;
        const auto fail = DateTextOutcome::Failure;
        const auto unreadable = DateTextOutcome::Unreadable;
        QTest::newRow("full") << "dd.MM.yyyy"
                              << "01.02.2003" << ok << QDate(2003, 2, 1);
        // The two-digit year is expanded by the 2024 clock: 03 gives 2003.
        QTest::newRow("two-digit year") << "dd.MM.yyyy"
                                        << "01.02.03" << ok << QDate(2003, 2, 1);
        // A year left blank still succeeds and gives 1999, the same year FullYear gives for -1.
        QTest::newRow("blank year") << "dd.MM.yyyy"
                                    << "01.02." << ok << QDate(1999, 2, 1);
        // A missing month is Unreadable; Failure is kept for a readable but impossible date such
        // as 31 February.
        QTest::newRow("month blank") << "dd.MM.yyyy"
                                     << "01" << unreadable << QDate();
        QTest::newRow("month not a number") << "dd.MM.yyyy"
                                            << "1.2.2003" << unreadable << QDate();
        QTest::newRow("invalid day") << "dd.MM.yyyy"
                                     << "31.02.2003" << fail << QDate();
        // A text longer than its format still succeeds here, unlike the positional read in
        // DatePartAt.
        QTest::newRow("longer than format") << "d.M.yy"
                                            << "1.2.2003" << ok << QDate(2003, 2, 1);
        QTest::newRow("fifth year digit left") << "d.M.yy"
                                               << "1.2.20031" << fail << QDate();
        QTest::newRow("sequential two numbers") << "d.M.yy"
                                                << "10.11.2003" << ok << QDate(2003, 11, 10);
        // The format's order decides meaning even when the separator differs: MM first makes
        // "02.01.2003" 1 February 2003.
        QTest::newRow("month-day-year") << "MM/dd/yyyy"
                                        << "02.01.2003" << ok << QDate(2003, 2, 1);
    }
    void parseDateText()
    {
        QFETCH(QString, format);
        QFETCH(QString, s);
        QFETCH(DateTextOutcome, outcome);
        QFETCH(QDate, date);
        int d = 0, m = 0, y = 0;
        QCOMPARE(ParseDateText(format, s, d, m, y), outcome);
        if (outcome == DateTextOutcome::Success)
            QCOMPARE(QDate(y, m, d), date);
    }

    void parseDateTextFollowsClock()
    {
        // d, m and y are output parameters that each call overwrites.
        int d = 0, m = 0, y = 0;
        setYear(2085);
        // With the clock in 2085, "15" is moved to 2115, while "16" stays 2016, as FullYear does.
        QCOMPARE(ParseDateText("dd.MM.yyyy", "01.02.15", d, m, y), DateTextOutcome::Success);
        QCOMPARE(y, 2115);
        QCOMPARE(ParseDateText("dd.MM.yyyy", "01.02.16", d, m, y), DateTextOutcome::Success);
        QCOMPARE(y, 2016);
    }

    void readDateNumbers_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("s");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QDate>("date");
        // With only two numbers, the year comes from the clock, here 2024.
        QTest::newRow("two numbers use current year") << "dd.MM.yyyy"
                                                      << "1.2" << true << QDate(2024, 2, 1);
        // The format's order of d and M decides which number is the month: MM first makes "1.2" 2
        // January.
        QTest::newRow("two numbers, month first") << "MM.dd.yyyy"
                                                  << "1.2" << true << QDate(2024, 1, 2);
        QTest::newRow("year first") << "yyyy.MM.dd"
                                    << "2003.2.1" << true << QDate(2003, 2, 1);
        // Blanks around numbers and separators are skipped.
        QTest::newRow("blanks around") << "dd.MM.yyyy"
                                       << " 1 . 2 . 2003 " << true << QDate(2003, 2, 1);
        // One trailing separator is allowed after a full year, but not after only two numbers.
        QTest::newRow("separator after the year") << "dd.MM.yyyy"
                                                  << "1.2.2003." << true << QDate(2003, 2, 1);
        QTest::newRow("separator without a year") << "dd.MM.yyyy"
                                                  << "1.2." << false << QDate();
        // The year stops after four digits, so the fifth is left over and the read fails.
        QTest::newRow("five digits stop at four") << "dd.MM.yyyy"
                                                  << "1.2.20031" << false << QDate();
        QTest::newRow("one number") << "dd.MM.yyyy"
                                    << "1" << false << QDate();
        // Only the separator used in the format is accepted.
        QTest::newRow("other separator") << "dd.MM.yyyy"
                                         << "1/2/2003" << false << QDate();
        QTest::newRow("left over") << "dd.MM.yyyy"
                                   << "1.2.2003x" << false << QDate();
        QTest::newRow("third number missing") << "dd.MM.yyyy"
                                              << "1.2.x" << false << QDate();
    }
    void readDateNumbers()
    {
        QFETCH(QString, format);
        QFETCH(QString, s);
        QFETCH(bool, ok);
        QFETCH(QDate, date);
        // p is the 1-based position where reading starts and is passed by reference.
        int p = 1, d = 0, m = 0, y = 0;
        QCOMPARE(ReadDateNumbers(s, format, p, d, m, y), ok);
        if (ok)
            QCOMPARE(QDate(y, m, d), date);
    }
};

QTEST_GUILESS_MAIN(TestAdString)
#include "tst_adstring.moc"
