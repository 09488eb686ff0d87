/*
 * Tests FilterExpression parsing and matching against a fake dataset of twelve fields and eight
 * records. FakeSource resolves field names case-insensitively to their index in kFields and throws
 * the dataset's own not-found error. FakeRecord serves values by that index, pads missing columns
 * with nulls, and logs every index read. Most data-driven slots pass a filter text and the
 * expected record numbers to checkMatches, which parses the text and runs it over makeRecords
 * through matching. Other slots check error messages, the list of referenced fields, which fields
 * are read, and dependence on the date format in force at parse time.
 */
#include "data/DatabaseError.h"
#include "data/FilterExpression.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QtTest>
#include <algorithm>
#include <optional>
#include <set>

namespace {

// A field as FakeSource exposes it; its position in kFields is the field index that parse,
// filterFieldType and filterValue all share.
struct FakeField
{
    // Matched against filter names without regard to letter case, so "bytesall", "[bytesall]" and
    // "TIMEALL" all resolve.
    QString name;
    TFieldType type;
};

// Fields of every class the filter distinguishes.
const QList<FakeField> kFields = {
    {QStringLiteral("Site"), ftString},       // 0
    {QStringLiteral("Code"), ftSmallint},     // 1
    {QStringLiteral("Times"), ftInteger},     // 2
    {QStringLiteral("BytesAll"), ftFloat},    // 3
    {QStringLiteral("Date"), ftDate},         // 4
    {QStringLiteral("Active"), ftBoolean},    // 5
    {QStringLiteral("Stamp"), ftDateTime},    // 6
    {QStringLiteral("Clock"), ftTime},        // 7
    {QStringLiteral("Photo"), ftBlob},        // 8
    {QStringLiteral("TimeAll"), ftFloat},     // 9
    {QStringLiteral("Big"), ftLargeint},      // 10
    {QStringLiteral("Label Text"), ftString}, // 11
};

// Supplies the two lookups parse uses while reading field names: name to index, and index to type.
class FakeSource : public FilterFieldSource
{
public:
    // Linear scan that returns the first case-insensitive match, for example "TimeAll" gives 9 and
    // "site" gives 0.
    int filterFieldIndex(const QString& name) const override
    {
        for (int i = 0; i < kFields.size(); ++i) {
            if (kFields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        // The unknownField slot compares the parse error with this exact message, so parse must
        // let it pass through unchanged.
        throw EDatabaseError(
            formatMessage("%s: Поле '%s' не найдено", QStringLiteral("Query1"), name));
    }
    // Expects an index that filterFieldIndex returned; kFields[index] is read without a range
    // check.
    TFieldType filterFieldType(int index) const override { return kFields[index].type; }
};

// A record whose values line up with kFields by index, and which logs each index a filter reads.
class FakeRecord : public FilterRecord
{
public:
    // Pads with invalid QVariants up to the twelve fields, so record 4, built from an empty list,
    // has twelve nulls, and record 2, with ten values, has null Big and Label Text.
    explicit FakeRecord(QVariantList values) : m_values(std::move(values))
    {
        while (m_values.size() < kFields.size())
            m_values.append(QVariant());
    }
    // Logs the index before returning the value; QList::value gives an invalid QVariant for an
    // index out of range.
    QVariant filterValue(int index) const override
    {
        // This log is the only evidence readsOnlyReferencedFields has of what evaluation touched.
        m_read.insert(index);
        return m_values.value(index);
    }
    // Returns the mutable log from a const method; it is never cleared, so it holds every read
    // since the record was built.
    std::set<int>& read() const { return m_read; }

private:
    QVariantList m_values;
    // Mutable because filterValue is const in the interface but still has to record reads.
    mutable std::set<int> m_read;
};

QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// The records the cases run over. Columns follow kFields; a missing or
// invalid QVariant is a null value.
std::vector<FakeRecord> makeRecords()
{
    // A default QVariant is invalid, which the filter has to treat as a null field value.
    const QVariant null;
    // Record numbers in the expected strings are positions in this vector, 0 to 7.
    std::vector<FakeRecord> r;
    // 0
    r.emplace_back(QVariantList{"abc", 1, 10, 1048576.0, QDate(2003, 2, 1), true, at(2003, 2, 1),
                                QTime(9, 5, 7), QByteArray("jpg"), 300.0, qlonglong(5000000000LL),
                                "Новости"});
    // 1: trailing blanks
    r.emplace_back(QVariantList{"abc   ", 2, 300, 1048577.0, QDate(2003, 2, 2), false,
                                at(2003, 2, 1, 12, 30), QTime(23, 59, 59), null, 301.0,
                                qlonglong(7), "Почта"});
    // 2: other letter case
    r.emplace_back(QVariantList{"ABC", 3, 301, 1024001.0, QDate(2003, 1, 31), true, at(2003, 2, 2),
                                QTime(0, 0), null, 1000.0});
    // 3: empty text
    r.emplace_back(QVariantList{"", -5, 0, 0.5, QDate(1999, 6, 29), false,
                                at(1999, 6, 29, 23, 59, 59), null, null, 0.0});
    // 4: every value null
    r.emplace_back(QVariantList{});
    // 5: blanks only
    r.emplace_back(QVariantList{"   ", 0, 1024000, 1024000.0, QDate(2024, 12, 31), true, null, null,
                                null, 301.0});
    // 6
    r.emplace_back(
        QVariantList{"abcdef", 100, 5, 2e9, QDate(2003, 2, 1), false, null, null, null, 299.0});
    // 7
    r.emplace_back(
        QVariantList{"x", 7, 7, 7.25, QDate(2003, 2, 3), true, null, null, null, 5000.0});
    // A fresh vector on each call, so each record's read log starts empty.
    return r;
}

// "0,2,5": the numbers of the records that match.
QString matching(const FilterExpression& filter)
{
    // Collects the numbers of matching records in ascending order.
    QStringList out;
    // Rebuilt for every filter, so no read log carries over between filters.
    const std::vector<FakeRecord> records = makeRecords();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // matches decides per record; record 4, all null, is matched only by tests of nullness or
        // by not.
        if (filter.matches(records[i]))
            out << QString::number(i);
    }
    // No match gives an empty string, which is the expected value in rows such as "leading blanks
    // count".
    return out.join(QLatin1Char(','));
}

} // namespace

// Slots ending in _data define rows; the slot of the same name without the suffix runs once per
// row.
class TestFilterExpression : public QObject
{
    Q_OBJECT

private:
    // A single source shared by every parse in this object.
    FakeSource m_source;

    // The message of the EDatabaseError that parse() throws; fails the test
    // when it throws nothing.
    QString parseError(const QString& text)
    {
        // Only EDatabaseError is caught; any other exception type escapes to the test framework.
        try {
            FilterExpression::parse(text, m_source);
        } catch (const EDatabaseError& e) {
            // Returns the full message, prefix included.
            return e.message();
        }
        // No exception gives an empty string, which fails refused's prefix check and
        // unknownField's comparison.
        return QString();
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    // Fixes the clock at 15.06.2024 12:00 before any other slot runs.
    void initTestCase() { m_env.setNow(at(2024, 6, 15, 12)); }

    // Texts with nothing but blanks or control characters.
    void emptyTextMeansNoFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("control characters") << "\t\r\n ";
    }
    void emptyTextMeansNoFilter()
    {
        QFETCH(QString, text);
        // A null pointer stands for no filter at all, which differs from a filter that matches
        // every record.
        QVERIFY(FilterExpression::parse(text, m_source) == nullptr);
    }

    // Texts the application and the filter dialog write.
    void systemTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The empty literal matches record 3 (empty), record 5 (blanks only, since trailing blanks
        // are dropped) and record 4 (null), unlike Site <> '', which leaves null out.
        QTest::newRow("unprocessed records") << "Site=''"
                                             << "3,4,5";
        // Strictly greater: record 1 (1048577) and record 6 (2e9) match, while record 0, at
        // exactly 1048576, does not.
        QTest::newRow("traffic threshold") << "BytesAll>1048576"
                                           << "1,6";
        // Record 1 (1048577, 301) and record 2 (1024001, 1000) pass both tests; record 5 has
        // 1024000 bytes, which is not above the threshold.
        QTest::newRow("both thresholds") << "BytesAll>1024000 and TimeAll>300"
                                         << "1,2";
        QTest::newRow("time threshold") << "TimeAll>300"
                                        << "1,2,5,7";
        // Record 3 ("") passes through <> 'x', record 4 (null) fails both, and record 7 ("x")
        // fails both.
        QTest::newRow("dialog, two lines") << " Site = 'abc'  or  Site <> 'x' "
                                           << "0,1,2,3,5,6";
        // Only the literal "ABC" of record 2 matches, because text comparison keeps letter case.
        QTest::newRow("dialog, read back upper-cased") << " Site = 'ABC' "
                                                       << "2";
        QTest::newRow("dialog, and") << " Site = 'x'  and  Code = 7 "
                                     << "7";
        QTest::newRow("dialog, number") << " BytesAll >= 1048576 "
                                        << "0,1,6";
        // The date literal is read in the Russian short format dd.MM.yyyy; records 0 and 6 hold
        // 01.02.2003.
        QTest::newRow("dialog, date") << " Date = '01.02.2003' "
                                      << "0,6";
    }
    void systemTexts() { checkMatches(); }

    void textComparisons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Record 1 holds "abc   " and still equals 'abc'.
        QTest::newRow("trailing blanks of the value ignored") << "Site = 'abc'"
                                                              << "0,1";
        QTest::newRow("trailing blanks of the literal ignored") << "Site = 'abc   '"
                                                                << "0,1";
        QTest::newRow("leading blanks count") << "Site = ' abc'"
                                              << "";
        // 'Abc' differs from both "abc" and "ABC", so there is no match.
        QTest::newRow("case-sensitive") << "Site = 'Abc'"
                                        << "";
        QTest::newRow("not empty leaves null out") << "Site <> ''"
                                                   << "0,1,2,6,7";
        QTest::newRow("not equal leaves null out") << "Site <> 'x'"
                                                   << "0,1,2,3,5,6";
        // A trailing star compares by prefix: "abc", "abc   " and "abcdef" match, while "ABC"
        // fails on letter case.
        QTest::newRow("prefix") << "Site = 'abc*'"
                                << "0,1,6";
        // The negation of the prefix test, with record 4 (null) left out on both sides.
        QTest::newRow("not prefix") << "Site <> 'abc*'"
                                    << "2,3,5,7";
        // The empty prefix matches every non-null text, including "" (3) and "   " (5).
        QTest::newRow("prefix of everything") << "Site = '*'"
                                              << "0,1,2,3,5,6,7";
        // "abc   " equals 'abc' once trailing blanks are dropped, and "ABC" sorts below lowercase,
        // so only "abcdef" and "x" are greater.
        QTest::newRow("greater, by character codes") << "Site > 'abc'"
                                                     << "6,7";
        QTest::newRow("greater or equal") << "Site >= 'abc'"
                                          << "0,1,6,7";
        // Uppercase codes sort below lowercase ones, and the empty and blank-only texts are
        // shorter, so records 2, 3 and 5 match.
        QTest::newRow("less: upper case and empty") << "Site < 'abc'"
                                                    << "2,3,5";
        QTest::newRow("less or equal") << "Site <= 'ABC'"
                                       << "2,3,5";
        // Here the star is a plain character with code 0x2A: "abc" is a prefix of "abc*" and so
        // less, while "abcdef" has 'd' (0x64) above '*' and is not less.
        QTest::newRow("star is a character for <") << "Site < 'abc*'"
                                                   << "0,1,2,3,5";
        // A bracketed field name may contain a blank.
        QTest::newRow("cyrillic") << "[Label Text] = 'Почта'"
                                  << "1";
        QTest::newRow("cyrillic prefix") << "[Label Text] = 'Нов*'"
                                         << "0";
    }
    void textComparisons() { checkMatches(); }

    void numberComparisons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Only record 7 holds 7.25 in BytesAll.
        QTest::newRow("float field, decimal literal") << "BytesAll = 7.25"
                                                      << "7";
        // A literal may start at the decimal point; 0.5 in record 3 is the only value below 0.75.
        QTest::newRow("float field, fraction below 1") << "BytesAll < .75"
                                                       << "3";
        QTest::newRow("smallint equal") << "Code = 1"
                                        << "0";
        // An integer field compares against a fractional literal: Codes 3, 100 and 7 are above
        // 2.5.
        QTest::newRow("smallint with decimal literal") << "Code > 2.5"
                                                       << "2,6,7";
        QTest::newRow("negative literal") << "Code < -1"
                                          << "3";
        QTest::newRow("negative equal") << "Code = -5"
                                        << "3";
        QTest::newRow("explicit plus") << "Code = +7"
                                       << "7";
        // 1.024e6 is 1024000, which record 5 holds in Times.
        QTest::newRow("exponent") << "Times >= 1.024e6"
                                  << "5";
        // Record 1 holds 300, and record 4 (null) is left out as well.
        QTest::newRow("integer not equal leaves null out") << "Times <> 300"
                                                           << "0,2,3,5,6,7";
        // A quoted literal is read as a number when the field is numeric.
        QTest::newRow("number in apostrophes") << "Code = '3'"
                                               << "2";
        // Inside apostrophes the comma, which is the regional decimal separator, is accepted;
        // unquoted it is refused.
        QTest::newRow("regional decimal separator in apostrophes") << "BytesAll = '7,25'"
                                                                   << "7";
        // 4294967296 is 2^32; only record 0, with 5000000000, exceeds it, since record 1 holds 7
        // and the rest are null.
        QTest::newRow("large integer") << "Big > 4294967296"
                                       << "0";
        // Reads as TimeAll > 1000: only 5000.0 in record 7 qualifies, and 1000.0 in record 2 is
        // not strictly above.
        QTest::newRow("value before field") << "1000 < TimeAll"
                                            << "7";
        // Reads as TimeAll <= 300: the values 300, 0 and 299 of records 0, 3 and 6 qualify.
        QTest::newRow("value before field, or equal") << "300 >= TimeAll"
                                                      << "0,3,6";
        QTest::newRow("value before field, equal") << "7.25 = BytesAll"
                                                   << "7";
        // 2147483648 is 2^31; the largest BytesAll, 2e9, stays below it, so nothing matches.
        QTest::newRow("threshold above 32 bits") << "BytesAll>2147483648"
                                                 << "";
    }
    void numberComparisons() { checkMatches(); }

    void dateAndTimeComparisons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date equal") << "Date = '01.02.2003'"
                                    << "0,6";
        // Records 1 (02.02.2003), 5 (31.12.2024) and 7 (03.02.2003).
        QTest::newRow("date after") << "Date > '01.02.2003'"
                                    << "1,5,7";
        QTest::newRow("date up to") << "Date <= '31.01.2003'"
                                    << "2,3";
        // An inclusive range from two clauses joined with and.
        QTest::newRow("date range") << "Date >= '01.02.2003' and Date <= '02.02.2003'"
                                    << "0,1,6";
        // The test expects the two-digit year 03 to be read as 2003.
        QTest::newRow("two-digit year") << "Date = '01.02.03'"
                                        << "0,6";
        QTest::newRow("one-digit day and month") << "Date = '1.2.2003'"
                                                 << "0,6";
        QTest::newRow("date not equal leaves null out") << "Date <> '01.02.2003'"
                                                        << "1,2,3,5,7";
        QTest::newRow("date before field") << "'29.06.1999' = Date"
                                           << "3";
        // A date without a time compares as midnight, so record 1 at 12:30 of the same day does
        // not match.
        QTest::newRow("datetime, date is midnight") << "Stamp = '01.02.2003'"
                                                    << "0";
        // A half-open range covering one day; record 2, at midnight of 02.02.2003, is left out.
        QTest::newRow("datetime, one day") << "Stamp >= '01.02.2003' and Stamp < '02.02.2003'"
                                           << "0,1";
        QTest::newRow("datetime with time") << "Stamp = '01.02.2003 12:30:00'"
                                            << "1";
        // A time without seconds: record 1 (12:30) and record 2 (the next day) come after 12:29.
        QTest::newRow("datetime after a time") << "Stamp > '01.02.2003 12:29'"
                                               << "1,2";
        // Only 23:59:59 in record 1; null clocks are left out.
        QTest::newRow("time after") << "Clock > '12:00:00'"
                                    << "1";
        QTest::newRow("time equal") << "Clock = '9:05:07'"
                                    << "0";
        // Record 2 at 00:00 matches, while 9:05:07 in record 0 is after 9:05:00.
        QTest::newRow("time before") << "Clock < '9:05'"
                                     << "2";
    }
    void dateAndTimeComparisons() { checkMatches(); }

    void booleanAndNull_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The keyword is recognised in any letter case, as the rows below show.
        QTest::newRow("true") << "Active = True"
                              << "0,2,5,7";
        QTest::newRow("false, lower case") << "Active = false"
                                           << "1,3,6";
        QTest::newRow("not true leaves null out") << "Active <> TRUE"
                                                  << "1,3,6";
        QTest::newRow("true in apostrophes") << "Active = 'True'"
                                             << "0,2,5,7";
        // False orders below true, so the false records 1, 3 and 6 match and null record 4 does
        // not.
        QTest::newRow("false sorts first") << "Active < true"
                                           << "1,3,6";
        // Equality with null tests for a null value, which only record 4 has for Site.
        QTest::newRow("text is null") << "Site = null"
                                      << "4";
        QTest::newRow("text is not null") << "Site <> NULL"
                                          << "0,1,2,3,5,6,7";
        QTest::newRow("number is null") << "Code = Null"
                                        << "4";
        QTest::newRow("null before field") << "null = Code"
                                           << "4";
        // Every record except 0, whose Photo holds bytes, has a null Photo.
        QTest::newRow("blob is null") << "Photo = null"
                                      << "1,2,3,4,5,6,7";
        QTest::newRow("blob is not null") << "Photo <> null"
                                          << "0";
    }
    void booleanAndNull() { checkMatches(); }

    void logicAndSyntax_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // not inverts the whole clause, so record 4, where Site = 'abc' fails on null, is taken
        // in, unlike <>.
        QTest::newRow("not takes null in") << "not Site = 'abc'"
                                           << "2,3,4,5,6,7";
        QTest::newRow("not over parentheses") << "not (Site = 'abc' or Site = 'x')"
                                              << "2,3,4,5,6";
        QTest::newRow("double not") << "NOT not Site='x'"
                                    << "7";
        // Reads as Site = 'x' or (Code = 1 and Times = 300); record 0 has Code 1 but Times 10, so
        // only record 7 matches.
        QTest::newRow("and binds tighter than or") << "Site = 'x' or Code = 1 and Times = 300"
                                                   << "7";
        // Record 0 passes the grouped or through Code = 1 and has Times 10.
        QTest::newRow("parentheses first") << "(Site = 'x' or Code = 1) and Times = 10"
                                           << "0";
        QTest::newRow("chain of or") << "Code = 1 or Code = 2 or Code = 3"
                                     << "0,1,2";
        // Record 0 (1, 10, true) and record 7 (7, 7, true) match; record 6 fails on Code 100.
        QTest::newRow("chain of and") << "Code > 0 and Code < 100 and Times < 300 and Active = true"
                                      << "0,7";
        QTest::newRow("keywords in any case") << "Site='x' AND Code=7 Or Code=1"
                                              << "0,7";
        QTest::newRow("nested parentheses") << "((Site = 'x'))"
                                            << "7";
        QTest::newRow("field name in any case") << "site = 'abc'"
                                                << "0,1";
        QTest::newRow("field name in double quotes") << "\"Site\" = 'x'"
                                                     << "7";
        QTest::newRow("field name in brackets") << "[bytesall] > 1048576"
                                                << "1,6";
        QTest::newRow("no blanks at all") << "(Site='x')or(Code=1)"
                                          << "0,7";
        // Tab, line feed and carriage return all separate tokens like blanks.
        QTest::newRow("tabs and line breaks") << "\tSite\n=\r'x'  "
                                              << "7";
        // The and inside the apostrophes belongs to the value; no record holds that text.
        QTest::newRow("apostrophe-free value with and inside") << "Site = 'rock and roll'"
                                                               << "";
    }
    void logicAndSyntax() { checkMatches(); }

    // Texts refused, with a piece the message must hold (the token or name at fault).
    void refused_data()
    {
        // Each fragment is a token or name the message must quote.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("leading and") << " and  Site = 'abc' "
                                     << "'and'";
        QTest::newRow("leading or") << " or  Site = 'abc' "
                                    << "'or'";
        QTest::newRow("clause without a value") << " Site = "
                                                << "'='";
        QTest::newRow("dangling operator") << " Active ="
                                           << "'='";
        QTest::newRow("dangling operator before and") << " Active = and Site = 'x'"
                                                      << "'and'";
        QTest::newRow("apostrophe inside a value") << "Site='it's'"
                                                   << "'it's'";
        // The doubled apostrophe is one apostrophe of the value, so the value never closes.
        QTest::newRow("doubled apostrophe leaves the value open") << "Site = 'it''"
                                                                  << "'it''";
        QTest::newRow("apostrophe after a doubled one") << "Site = 'a''b'c'"
                                                        << "'a''b'c";
        QTest::newRow("apostrophe inside, dialog form") << " Site = 'rock 'n roll' "
                                                        << "'rock 'n";
        QTest::newRow("unterminated value") << "Site = 'abc"
                                            << "'abc";
        QTest::newRow("missing closing parenthesis") << "(Site = 'abc'"
                                                     << "')'";
        QTest::newRow("missing one of two") << "((Site = 'abc')"
                                            << "')'";
        QTest::newRow("extra closing parenthesis") << "Site = 'abc')"
                                                   << "')'";
        QTest::newRow("empty parentheses") << "()"
                                           << "')'";
        QTest::newRow("trailing garbage") << "Site = 'abc' xyz"
                                          << "'xyz'";
        QTest::newRow("trailing value") << "Site = 'abc' 'def'"
                                        << "'def'";
        QTest::newRow("trailing and") << "Site = 'abc' and"
                                      << "'and'";
        QTest::newRow("two connectives") << "Site = 'abc' or or Code = 1"
                                         << "'or'";
        QTest::newRow("not alone") << "not"
                                   << "'not'";
        QTest::newRow("missing operator") << "Site 'abc'"
                                          << "'Site'";
        QTest::newRow("field alone") << "Site = 'x' and Code"
                                     << "'Code'";
        QTest::newRow("doubled operator") << "Site == 'abc'"
                                          << "'='";
        // "=>" is not an operator; the error points at the stray '>'.
        QTest::newRow("reversed operator") << "Code => 1"
                                           << "'>'";
        QTest::newRow("unknown character") << "Site = 'x' # 1"
                                           << "'#'";
        QTest::newRow("semicolon") << "Site = 'x';"
                                   << "';'";
        QTest::newRow("sign without number") << "Code = -"
                                             << "'-'";
        QTest::newRow("malformed number") << "Code = 1.2.3"
                                          << "1.2.3";
        QTest::newRow("number glued to a name") << "Code = 12abc"
                                                << "12abc";
        // Unquoted, the comma is taken as an unknown character rather than a decimal separator.
        QTest::newRow("regional decimal separator unquoted") << "BytesAll = 7,25"
                                                             << "','";
        QTest::newRow("text for a number field") << "BytesAll > 'abc'"
                                                 << "'abc'";
        QTest::newRow("number for a text field") << "Site = 5"
                                                 << "Site";
        QTest::newRow("text that is no date") << "Date = 'abc'"
                                              << "'abc'";
        QTest::newRow("invalid date") << "Date = '32.13.2003'"
                                      << "'32.13.2003'";
        // A date field refuses a literal that carries a time.
        QTest::newRow("date with time for a date field") << "Date = '01.02.2003 12:00'"
                                                         << "'01.02.2003 12:00'";
        QTest::newRow("number for a date field") << "Date > 5"
                                                 << "Date";
        QTest::newRow("invalid time of a datetime") << "Stamp = '01.02.2003 25:00'"
                                                    << "25:00";
        QTest::newRow("text that is no time") << "Clock = '9 часов'"
                                              << "'9 часов'";
        QTest::newRow("number for a boolean field") << "Active = 1"
                                                    << "Active";
        QTest::newRow("text that is no boolean") << "Active = 'yes'"
                                                 << "'yes'";
        QTest::newRow("boolean for a text field") << "Site = true"
                                                  << "Site";
        QTest::newRow("value for a blob field") << "Photo = 'x'"
                                                << "Photo";
        // Null may only be used with = and <>.
        QTest::newRow("null with an ordering operator") << "Site < null"
                                                        << "null";
        QTest::newRow("two fields") << "Site = Code"
                                    << "Site";
        // Each clause needs exactly one field and one value; two fields and two values are both
        // refused.
        QTest::newRow("two values") << "1 = 2"
                                    << "1 = 2";
        QTest::newRow("empty bracketed name") << "[] = 'x'"
                                              << "[]";
        QTest::newRow("unterminated quoted name") << "\"Site = 'x'"
                                                  << "\"Site";
        // Three hundred levels of parentheses must be refused by a nesting limit, not evaluated.
        QTest::newRow("nesting too deep")
            << QString(300, QLatin1Char('(')) + "Site='x'" + QString(300, QLatin1Char(')'))
            << "вложенность";
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, fragment);
        const QString message = parseError(text);
        // Every filter error starts with this fixed prefix, which tells it apart from the
        // dataset's field-not-found error.
        QVERIFY2(message.startsWith(QStringLiteral("Ошибка в выражении фильтра: ")),
                 qPrintable(QStringLiteral("no filter error, got: ") + message));
        QVERIFY2(message.contains(fragment), qPrintable(message));
    }

    // A doubled apostrophe inside a text value is one apostrophe of the
    // value; what follows it up to the closing apostrophe is value too.
    void doubledApostrophe_data()
    {
        // site fills the Site column of a one-off record, with Code set to 1.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("matches");
        QTest::newRow("it's") << "Site = 'it''s'"
                              << "it's" << true;
        QTest::newRow("not its") << "Site = 'it''s'"
                                 << "its" << false;
        QTest::newRow("not doubled in the value") << "Site = 'it''s'"
                                                  << "it''s" << false;
        QTest::newRow("apostrophe alone") << "Site = ''''"
                                          << "'" << true;
        QTest::newRow("two in a row") << "Site = 'a''''b'"
                                      << "a''b" << true;
        QTest::newRow("at both ends") << "Site = '''x'''"
                                      << "'x'" << true;
        // Everything between the outer apostrophes is one value, so the text "or Code>" never
        // becomes a second clause.
        QTest::newRow("or inside is value") << " Site = 'x'' or Code>''0' "
                                            << "x' or Code>'0" << true;
        QTest::newRow("or inside does not widen") << " Site = 'x'' or Code>''0' "
                                                  << "x" << false;
        // The value before the star is "it'", so "it's fine" matches as a prefix.
        QTest::newRow("prefix") << "Site = 'it''*'"
                                << "it's fine" << true;
        // "it't" sorts above "it's" because 't' comes after 's'.
        QTest::newRow("ordering") << "Site > 'it''s'"
                                  << "it't" << true;
        // Record has Code 1, so the and clause holds as well.
        QTest::newRow("dialog form, and") << " Site = 'O''Brien'  and  Code = 1 "
                                          << "O'Brien" << true;
    }
    void doubledApostrophe()
    {
        QFETCH(QString, text);
        QFETCH(QString, site);
        QFETCH(bool, matches);
        std::unique_ptr<FilterExpression> filter;
        try {
            filter = FilterExpression::parse(text, m_source);
        } catch (const EDatabaseError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(filter);
        // A record holding Site = site and Code = 1, with every other field null.
        QCOMPARE(filter->matches(FakeRecord({site, 1})), matches);
    }

    // The dataset's own field-not-found error comes through unchanged.
    void unknownField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("field before value") << "Nothing = 1"
                                            << "Nothing";
        QTest::newRow("field after value") << "'x' = Missing"
                                           << "Missing";
        QTest::newRow("second condition") << "Site = 'x' or [No Such] = 1"
                                          << "No Such";
        // The name is looked up case-insensitively, and SITEX still matches no field.
        QTest::newRow("upper-cased by the dialog") << " SITEX = 'ABC' "
                                                   << "SITEX";
    }
    void unknownField()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        // The whole message must equal the dataset's own, with nothing added in front.
        QCOMPARE(parseError(text),
                 formatMessage("%s: Поле '%s' не найдено", QStringLiteral("Query1"), name));
    }

    void referencedFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("one field") << "Site=''" << QList<int>{0};
        // Field indexes appear in order of first use, each once, whatever case repeats use:
        // BytesAll 3, TimeAll 9, Site 0.
        QTest::newRow("each once, in order of first use")
            << "BytesAll>1 and TimeAll>2 or bytesall<5 and (Site=null or TIMEALL=1)"
            << QList<int>{3, 9, 0};
        // A field after a literal and a field under not are both counted: Code 1, Active 5.
        QTest::newRow("value before field") << "5 < Code and not Active = true" << QList<int>{1, 5};
    }
    void referencedFields()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        const auto filter = FilterExpression::parse(text, m_source);
        QVERIFY(filter);
        // Parse collects the list once; this slot only reads it.
        const std::vector<int>& fields = filter->referencedFields();
        QCOMPARE(QList<int>(fields.begin(), fields.end()), expected);
    }

    // A dataset may fetch only the referenced fields: evaluation reads no other.
    void readsOnlyReferencedFields()
    {
        // References Site 0, Code 1, Date 4 and Photo 8; each record must read only from these.
        const auto filter = FilterExpression::parse(
            "Site = 'x' or (Code > 1 and not Date = '01.02.2003') or Photo <> null", m_source);
        QVERIFY(filter);
        const std::vector<int>& fields = filter->referencedFields();
        for (const FakeRecord& record : makeRecords()) {
            // The result is discarded; only the read log of each record is checked.
            filter->matches(record);
            // Each record comes fresh from makeRecords, so its log holds only this evaluation's
            // reads.
            for (int index : record.read())
                QVERIFY2(std::find(fields.begin(), fields.end(), index) != fields.end(),
                         qPrintable(QString::number(index)));
        }
    }

    // Date texts are read in the short date format in force when the text is parsed.
    void dateInRegionalFormat()
    {
        // A copy of the Russian settings with only the short date format and separator changed to
        // ISO form.
        FormatSettings iso = russianFormatSettings();
        iso.shortDateFormat = QStringLiteral("yyyy-MM-dd");
        iso.dateSeparator = QLatin1Char('-');
        // A nested environment applies the ISO settings until reset.
        std::optional<TestEnvironment> isoEnv(std::in_place);
        isoEnv->setFormatSettings(iso);
        // Both parses happen while the ISO format is in force.
        const auto filter = FilterExpression::parse("Date = '2003-02-01'", m_source);
        const QString refused = parseError("Date = '01.02.2003'");
        // Restores the outer environment before the checks; the filter keeps the date it read at
        // parse time, so matching still gives 0,6.
        isoEnv.reset();
        QVERIFY(filter);
        QCOMPARE(matching(*filter), QStringLiteral("0,6"));
        // The dotted Russian form is refused under ISO settings, and the message quotes it.
        QVERIFY2(refused.contains(QStringLiteral("'01.02.2003'")), qPrintable(refused));
    }

private:
    // Shared body of the matching slots; QFETCH reads the text and expected columns of the running
    // slot's row.
    void checkMatches()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        std::unique_ptr<FilterExpression> filter;
        try {
            // A parse error fails the row with the dataset's message instead of escaping the slot.
            filter = FilterExpression::parse(text, m_source);
        } catch (const EDatabaseError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(filter);
        QCOMPARE(matching(*filter), expected);
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestFilterExpression)
#include "tst_filterexpression.moc"
