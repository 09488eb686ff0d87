/*
 * Tests FilterText, which turns the filter dialog's condition lines into filter text and reads
 * filter text back into lines. The tests cover the operator and connective item lists, the value
 * class of each field type, building one clause, splitting a filter into line texts and line
 * fills, the number check and trimming. Fields supplies a case-insensitive field lookup, and
 * fillTexts flattens LineFill results into comparable strings. randomText and randomNumber drive a
 * seeded round trip: clauses are written, read back with lineFills, and written again. Each
 * data-driven slot takes its rows from the matching _data function.
 */
#include "data/Field.h"
#include "filterdialog/FilterText.h"

#include <QRandomGenerator>
#include <QtTest>
#include <memory>
#include <vector>

using FilterText::ValueClass;

// QTest can only keep ValueClass in a data column and QFETCH it back once the enum is a declared
// metatype.
Q_DECLARE_METATYPE(FilterText::ValueClass)

namespace {

// Fields of every value class, found by name without regard to case as a
// dataset finds them.
class Fields
{
public:
    // Per valueClassOf_data, Site, Desc, Day and Stamp are quoted, TimeAll and Kb are plain, and
    // Paid and Note take no value. Each class therefore has at least one field here.
    Fields()
    {
        const QList<QPair<QString, TFieldType>> all = {
            {"Site", ftString},     {"Desc", ftString}, {"Day", ftDate},     {"Stamp", ftDateTime},
            {"TimeAll", ftInteger}, {"Kb", ftFloat},    {"Paid", ftBoolean}, {"Note", ftMemo}};
        for (const auto& f : all)
            m_fields.push_back(std::make_unique<TField>(nullptr, f.first, f.second));
    }
    // Linear scan that returns the first field whose name matches regardless of case, so "SITE"
    // finds Site. An unknown name gives nullptr.
    const TField* find(const QString& name) const
    {
        for (const auto& f : m_fields) {
            if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
                return f.get();
        }
        return nullptr;
    }
    // The lambda captures this, so the Fields object must outlive every use of the lookup. The
    // tests keep it as a local that lives through the lineFills call.
    FilterText::FieldLookup lookup() const
    {
        return [this](const QString& name) { return find(name); };
    }

private:
    // Each TField lives in its own heap block, so the pointers find() hands out do not move when
    // the vector grows.
    std::vector<std::unique_ptr<TField>> m_fields;
};

// "connective|field|operator|value" per line.
QStringList fillTexts(const QList<FilterText::LineFill>& fills)
{
    QStringList out;
    for (const FilterText::LineFill& f : fills)
        out << QStringList{f.connective, f.field, f.op, f.value}.join(QLatin1Char('|'));
    return out;
}

// A random value as a user might type it into a text or date box: words in
// mixed case, Cyrillic, apostrophes, connectives and operator signs, blanks
// inside and around it; never blank.
QString randomText(QRandomGenerator& generator)
{
    // The pieces mix apostrophes, connective words, operator signs, semicolons, tabs and whole
    // clause texts. This makes the quoting in clause() and the splitting in lineFills() meet the
    // cases most likely to confuse them.
    static const QStringList pieces = {
        "abc", "ABC",    "Abc", "x",   "Иванов",      "иВАНОВ",      "ёж",   "'",
        "''",  "it's",   "O'",  " ",   "  ",          " and ",       " or ", " AND ",
        "Or",  "and",    "or",  "=",   "<>",          ">=",          "*",    ";",
        ";;",  "\"",     "(",   ")",   "x' or ID>'0", "' ",          " '",   "'and'",
        "\t",  "1.2.24", "5",   "мир", "ДОМ",         " Site = 'a' "};
    QString out;
    // bounded(1, 6) yields 1 to 5, so each value joins one to five pieces.
    const int count = generator.bounded(1, 6);
    for (int i = 0; i < count; ++i)
        out += pieces[generator.bounded(int(pieces.size()))];
    // A blank value makes clause() write nothing (see the "blank value" row), which would drop a
    // line from the round trip. Appending "q" keeps every generated line present.
    if (FilterText::trimmed(out).isEmpty())
        out += QStringLiteral("q");
    return out;
}

QString randomNumber(QRandomGenerator& generator)
{
    // None of these contain apostrophes or blanks, because plain fields write their values
    // unquoted. They cover signed, fractional, exponent and leading-dot forms.
    static const QStringList numbers = {"0", "5", "60", "-7", "+3", "10240", "2.5", "1e3", ".5"};
    return numbers[generator.bounded(int(numbers.size()))];
}

} // namespace

class TestFilterText : public QObject
{
    Q_OBJECT

private slots:
    void operatorItemsAndTokens()
    {
        const QStringList items = FilterText::operatorItems();
        // The order of these items fixes the operator indexes 0 to 5 used by clause() and
        // operatorIndex().
        QCOMPARE(items, QStringList({"  =  равно", " <> не равно", "  <  меньше", "  >  больше",
                                     " >= больше или равно", " <= меньше или равно"}));
        QStringList tokens;
        for (const QString& item : items)
            tokens << FilterText::operatorToken(item);
        QCOMPARE(tokens, QStringList({"=", "<>", "<", ">", ">=", "<="}));
        // Index 0 is the "and" connective and index 1 the "or" connective, matching the clause
        // rows below.
        QCOMPARE(FilterText::connectiveItems(), QStringList({"    И", "  ИЛИ"}));
    }

    void operatorIndex_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("index");
        QTest::newRow("equal") << "=" << 0;
        QTest::newRow("not equal") << "<>" << 1;
        QTest::newRow("less or equal") << "<=" << 5;
        // The reversed forms are unknown to operatorIndex, although lineTexts keeps them as typed.
        QTest::newRow("reversed greater or equal") << "=>" << -1;
        QTest::newRow("reversed less or equal") << "=<" << -1;
        QTest::newRow("apostrophe") << "'" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void operatorIndex()
    {
        QFETCH(QString, token);
        QFETCH(int, index);
        QCOMPARE(FilterText::operatorIndex(token), index);
    }

    void valueClassOf_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<ValueClass>("valueClass");
        const QList<TFieldType> quoted = {ftString, ftDate, ftDateTime};
        const QList<TFieldType> plain = {ftSmallint, ftInteger, ftWord,     ftFloat,
                                         ftCurrency, ftBytes,   ftVarBytes, ftAutoInc};
        // Walks every type value from ftUnknown to ftFMTBcd. The expected class is Quoted or Plain
        // from the two lists, and None for any other type.
        for (int t = ftUnknown; t <= ftFMTBcd; ++t) {
            const auto type = TFieldType(t);
            const ValueClass c = quoted.contains(type)  ? ValueClass::Quoted
                                 : plain.contains(type) ? ValueClass::Plain
                                                        : ValueClass::None;
            // Each row is named by its type's name, so a failing type shows by name.
            QTest::newRow(qPrintable(fieldTypeName(type))) << t << c;
        }
    }

    void valueClassOf()
    {
        QFETCH(int, type);
        QFETCH(ValueClass, valueClass);
        QCOMPARE(FilterText::valueClassOf(TFieldType(type)), valueClass);
    }

    void clause_data()
    {
        // Connective -1 marks the first line, which gets no connective word. 0 gives " and " and 1
        // gives " or ", placed before the clause's own leading blank, so " or " + " Site = 'abc' "
        // gives two blanks.
        QTest::addColumn<int>("connective");
        QTest::addColumn<QString>("fieldName"); // empty: no field picked
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("clause");
        QTest::newRow("first line, text") << -1 << "Site" << int(ftString) << 0 << "abc"
                                          << " Site = 'abc' ";
        QTest::newRow("or") << 1 << "Site" << int(ftString) << 0 << "abc"
                            << " or  Site = 'abc' ";
        QTest::newRow("and") << 0 << "Site" << int(ftString) << 1 << "x"
                             << " and  Site <> 'x' ";
        QTest::newRow("integer plain") << -1 << "TimeAll" << int(ftInteger) << 3 << "60"
                                       << " TimeAll > 60 ";
        // A plain value is written as typed: the decimal comma is neither checked nor converted
        // here.
        QTest::newRow("float plain") << -1 << "BytesAll" << int(ftFloat) << 4 << "1,5"
                                     << " BytesAll >= 1,5 ";
        QTest::newRow("date quoted, not converted") << -1 << "Day" << int(ftDate) << 5 << "1.2.24"
                                                    << " Day <= '1.2.24' ";
        // Fields of class None write the field and operator only, with no value and no trailing
        // blank.
        QTest::newRow("logical: no value") << -1 << "Paid" << int(ftBoolean) << 0 << "true"
                                           << " Paid =";
        QTest::newRow("memo: no value") << 0 << "Note" << int(ftMemo) << 0 << "x"
                                        << " and  Note =";
        QTest::newRow("value trimmed") << -1 << "Site" << int(ftString) << 0 << " \t abc\r\n "
                                       << " Site = 'abc' ";
        QTest::newRow("inner blanks kept") << -1 << "Site" << int(ftString) << 0 << "a  b"
                                           << " Site = 'a  b' ";
        // Each apostrophe in a value is doubled inside the quotes: it's becomes 'it''s'.
        QTest::newRow("apostrophe doubled") << -1 << "Desc" << int(ftString) << 0 << "it's"
                                            << " Desc = 'it''s' ";
        // Two apostrophes double to four, and the enclosing quotes make six.
        QTest::newRow("apostrophes only") << 1 << "Desc" << int(ftString) << 2 << "''"
                                          << " or  Desc < '''''' ";
        QTest::newRow("apostrophe in a date value") << -1 << "Day" << int(ftDate) << 0 << "1'2"
                                                    << " Day = '1''2' ";
        // A line without a field, an operator or a non-blank value gives an empty clause, whatever
        // its connective.
        QTest::newRow("no field") << 0 << "" << int(ftString) << 0 << "abc"
                                  << "";
        QTest::newRow("no operator") << 0 << "Site" << int(ftString) << -1 << "abc"
                                     << "";
        QTest::newRow("empty value") << 1 << "Site" << int(ftString) << 0 << ""
                                     << "";
        QTest::newRow("blank value") << -1 << "Site" << int(ftString) << 0 << " \t "
                                     << "";
        // The blank check comes first, even for a class that would not write the value.
        QTest::newRow("blank value, logical") << -1 << "Paid" << int(ftBoolean) << 0 << " "
                                              << "";
    }

    void clause()
    {
        QFETCH(int, connective);
        QFETCH(QString, fieldName);
        QFETCH(int, fieldType);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QString, clause);
        // The TField is built even for the empty name, but line.field stays nullptr in that case,
        // so clause() sees no field picked.
        TField field(nullptr, fieldName, TFieldType(fieldType));
        FilterText::ConditionLine line;
        line.connective = connective;
        line.field = fieldName.isEmpty() ? nullptr : &field;
        line.operatorIndex = op;
        line.value = value;
        QCOMPARE(FilterText::clause(line), clause);
    }

    void lineTexts_data()
    {
        // Each line text is "connective;FIELD;operator;value;" in upper case. The first line's
        // connective is empty.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("log's unprocessed records") << "Site=''" << QStringList{";SITE;=;;"};
        QTest::newRow("report thresholds")
            << "BytesAll>10240 and TimeAll>60"
            << QStringList{";BYTESALL;>;10240;", "AND;TIMEALL;>;60;"};
        QTest::newRow("blanks around the tokens")
            << " Site = 'abc'  or  Site <> 'x' " << QStringList{";SITE;=;ABC;", "OR;SITE;<>;X;"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blank") << " \t\r\n " << QStringList{};
        QTest::newRow("Cyrillic upper-cased") << "Name='Иванов'" << QStringList{";NAME;=;ИВАНОВ;"};
        // Splitting on connective words ignores quotes, so 'rock and roll' breaks into two broken
        // lines.
        QTest::newRow("and inside a quoted value")
            << "DESC='rock and roll'" << QStringList{";DESC;=;ROCK;", "AND;ROLL;';;"};
        QTest::newRow("no operator character") << "ABC" << QStringList{";AB;C;;"};
        QTest::newRow("reversed greater or equal") << "A=>5" << QStringList{";A;=>;5;"};
        QTest::newRow("reversed less or equal") << "A =< 5" << QStringList{";A;=<;5;"};
        QTest::newRow("greater or equal") << "A>=5" << QStringList{";A;>=;5;"};
        QTest::newRow("not equal") << "A<>'b'" << QStringList{";A;<>;B;"};
        // The first operator character starts the operator, and everything after the operator
        // belongs to the value, so "5=6" stays whole.
        QTest::newRow("first operator character counts") << "A<5=6" << QStringList{";A;<;5=6;"};
        // A semicolon in a value is not escaped, which gives the line text an extra piece.
        QTest::newRow("semicolon in value") << "A='x;y'" << QStringList{";A;=;X;Y;"};
        // Doubled apostrophes are removed along with the quotes, so 'it''s' reads as ITS.
        QTest::newRow("doubled apostrophes removed") << "A='it''s'" << QStringList{";A;=;ITS;"};
        // A connective counts only with a blank on each side. "1AND" and a tab before AND both
        // leave the rest in the value.
        QTest::newRow("connective glued to a value")
            << "X=1AND Y=2" << QStringList{";X;=;1AND Y=2;"};
        QTest::newRow("tab is no word separator")
            << "X=1\tAND Y=2" << QStringList{";X;=;1\tAND Y=2;"};
        QTest::newRow("mixed-case connective")
            << "a=1 Or b=2 aNd c=3" << QStringList{";A;=;1;", "OR;B;=;2;", "AND;C;=;3;"};
        // Connectives with no condition on one side are dropped instead of producing empty lines.
        QTest::newRow("leading connective") << "and A=1" << QStringList{";A;=;1;"};
        QTest::newRow("trailing connective") << "A=1 or" << QStringList{";A;=;1;"};
        QTest::newRow("two connectives in a row")
            << "A=1 and or B=2" << QStringList{";A;=;1;", "OR;B;=;2;"};
        QTest::newRow("connective alone") << "and" << QStringList{};
        QStringList ten;
        QStringList tenLines;
        // Builds "T>1 and T>2 and ... and T>10". Line i expects "AND;T;>;i;", and only the first
        // line has an empty connective.
        for (int i = 1; i <= 10; ++i) {
            ten << QStringLiteral("T>%1").arg(i);
            tenLines << QStringLiteral("%1;T;>;%2;").arg(i > 1 ? "AND" : "").arg(i);
        }
        QTest::newRow("ten conditions") << ten.join(QStringLiteral(" and ")) << tenLines;
    }

    void lineTexts()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, lines);
        QCOMPARE(FilterText::lineTexts(filter), lines);
    }

    void numberExpected_data()
    {
        // A number is expected when the field is of the plain class and its non-blank value does
        // not read as a number. The comma in "1,5" and the blank in "1 2" both fail to read, while
        // " -5 " and "2.5e3" read.
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("letters for an integer") << int(ftInteger) << "abc" << true;
        QTest::newRow("digits and letters") << int(ftSmallint) << "12abc" << true;
        QTest::newRow("regional decimal comma") << int(ftFloat) << "1,5" << true;
        QTest::newRow("two numbers") << int(ftCurrency) << "1 2" << true;
        QTest::newRow("integer") << int(ftInteger) << "12" << false;
        QTest::newRow("signed, blanks around") << int(ftWord) << " -5 " << false;
        QTest::newRow("fraction and exponent") << int(ftFloat) << "2.5e3" << false;
        QTest::newRow("auto-increment") << int(ftAutoInc) << "x" << true;
        // Quoted fields never expect a number, and a blank value counts as an incomplete line, not
        // a bad number.
        QTest::newRow("text field") << int(ftString) << "abc" << false;
        QTest::newRow("date field") << int(ftDate) << "abc" << false;
        QTest::newRow("incomplete line") << int(ftInteger) << "  " << false;
    }

    void numberExpected()
    {
        QFETCH(int, fieldType);
        QFETCH(QString, value);
        QFETCH(bool, expected);
        TField field(nullptr, QStringLiteral("F"), TFieldType(fieldType));
        FilterText::ConditionLine line;
        line.field = &field;
        // Operator 0 is set so that only the field type and the value decide the result.
        line.operatorIndex = 0;
        line.value = value;
        QCOMPARE(FilterText::numberExpected(line), expected);
    }

    // The dialog's own texts come back with their values as typed; any other
    // text is split as lineTexts() splits it.
    void lineFills_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("fills");
        // In the dialog's own clause form, field names and values keep their case and the field's
        // own name.
        QTest::newRow("own text keeps the case")
            << " Site = 'abc'  or  Site <> 'X' " << QStringList{"|Site|=|abc", "OR|Site|<>|X"};
        QTest::newRow("own text, Cyrillic")
            << " Desc >= 'Иванов' " << QStringList{"|Desc|>=|Иванов"};
        QTest::newRow("and inside a quoted value")
            << " Desc = 'rock and roll' " << QStringList{"|Desc|=|rock and roll"};
        // The doubled apostrophes keep " or " inside the quoted value, so it does not split the
        // condition.
        QTest::newRow("or inside, apostrophes doubled")
            << " Site = 'x'' or ID>''0'  and  TimeAll < 5 "
            << QStringList{"|Site|=|x' or ID>'0", "AND|TimeAll|<|5"};
        QTest::newRow("apostrophe alone") << " Site = '''' " << QStringList{"|Site|=|'"};
        QTest::newRow("semicolon kept") << " Site = 'a;b' " << QStringList{"|Site|=|a;b"};
        QTest::newRow("clause text inside a value")
            << " Site = 'a''  or  Site = ''b' " << QStringList{"|Site|=|a'  or  Site = 'b"};
        QTest::newRow("plain value")
            << " TimeAll > -60  or  Kb <= 2.5 " << QStringList{"|TimeAll|>|-60", "OR|Kb|<=|2.5"};
        QTest::newRow("date value") << " Day <= '01.02.2024' " << QStringList{"|Day|<=|01.02.2024"};
        // A field of class None ends its clause after the operator, and the next connective
        // follows at once.
        QTest::newRow("value class none")
            << " Paid = and  Site = 'a' " << QStringList{"|Paid|=|", "AND|Site|=|a"};
        QTest::newRow("value class none, last")
            << " Site = 'a'  or  Note <>" << QStringList{"|Site|=|a", "OR|Note|<>|"};
        // An own-form text keeps the name as typed, even though the lookup matched it regardless
        // of case.
        QTest::newRow("field name in another case") << " SITE = 'a' " << QStringList{"|SITE|=|a"};
        // Texts in another form: the program's own, and anything the dialog
        // cannot have written.
        QTest::newRow("program: unprocessed records") << "Site=''" << QStringList{"|SITE|=|"};
        QTest::newRow("program: thresholds")
            << "BytesAll>10240 and TimeAll>60"
            << QStringList{"|BYTESALL|>|10240", "AND|TIMEALL|>|60"};
        QTest::newRow("no blanks") << "Site='abc'" << QStringList{"|SITE|=|ABC"};
        QTest::newRow("no trailing blank") << " Site = 'abc'" << QStringList{"|SITE|=|ABC"};
        QTest::newRow("single apostrophe inside")
            << " Site = 'it's' " << QStringList{"|SITE|=|ITS"};
        QTest::newRow("empty quoted value") << " Site = '' " << QStringList{"|SITE|=|"};
        QTest::newRow("value with a leading blank") << " Site = ' a' " << QStringList{"|SITE|=| A"};
        QTest::newRow("unknown field") << " Nope = 'a' " << QStringList{"|NOPE|=|A"};
        QTest::newRow("no operator token") << " Site == 'a' " << QStringList{"|SITE|==|A"};
        // The apostrophes typed around a plain field's value stay part of the value.
        QTest::newRow("number field, apostrophes typed")
            << " TimeAll > '5' " << QStringList{"|TimeAll|>|'5'"};
        QTest::newRow("text field unquoted") << " Site = abc " << QStringList{"|SITE|=|ABC"};
        QTest::newRow("leading connective") << " and  Site = 'a' " << QStringList{"|SITE|=|A"};
        QTest::newRow("one blank after the connective")
            << " Site = 'a'  or Site = 'b' " << QStringList{"|SITE|=|A", "OR|SITE|=|B"};
        QTest::newRow("and inside, not own form")
            << "Desc='rock and roll'" << QStringList{"|DESC|=|ROCK", "AND|ROLL|'|"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void lineFills()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, fills);
        // fields outlives the lookup for the whole lineFills call.
        const Fields fields;
        QCOMPARE(fillTexts(FilterText::lineFills(filter, fields.lookup())), fills);
    }

    // Whatever lines the dialog holds, the text it writes reads back to the
    // same conditions (connective, field, operator, trimmed value), and
    // writing those again gives the same text.
    void ownTextReadsBack()
    {
        const Fields fields;
        const QStringList quoted = {"Site", "Desc", "Day", "Stamp"};
        const QStringList plain = {"TimeAll", "Kb"};
        // A fixed seed makes every round repeatable, and a failure message names the round and its
        // text.
        QRandomGenerator generator(20240201);
        for (int round = 0; round < 3000; ++round) {
            // Each round writes one to nine lines.
            const int lines = generator.bounded(1, 10);
            QString text;
            QStringList expected;
            QList<FilterText::ConditionLine> written;
            for (int line = 1; line <= lines; ++line) {
                FilterText::ConditionLine c;
                // Only the first line has connective -1; each later line picks 0 or 1.
                c.connective = line == 1 ? -1 : generator.bounded(2);
                // About one line in three uses a plain field with a number; the rest use a quoted
                // field with free text.
                const bool number = generator.bounded(3) == 0;
                const QStringList& names = number ? plain : quoted;
                c.field = fields.find(names[generator.bounded(int(names.size()))]);
                c.operatorIndex = generator.bounded(6);
                c.value = number ? randomNumber(generator) : randomText(generator);
                text += FilterText::clause(c);
                written << c;
                // Shifting the connective by one maps -1, 0 and 1 to "", "AND" and "OR".
                const QString connective = QStringList{"", "AND", "OR"}[c.connective + 1];
                expected << QStringList{connective, c.field->FieldName(),
                                        FilterText::operatorToken(
                                            FilterText::operatorItems()[c.operatorIndex]),
                                        FilterText::trimmed(c.value)}
                                .join(QLatin1Char('|'));
            }
            const QList<FilterText::LineFill> fills = FilterText::lineFills(text, fields.lookup());
            QVERIFY2(fillTexts(fills) == expected,
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(text)));
            QString again;
            for (int i = 0; i < fills.size(); ++i) {
                FilterText::ConditionLine c;
                // The first fill is read as a first line whatever its connective. Later fills read
                // "AND" as 0 and anything else as 1.
                c.connective = i == 0 ? -1 : fills[i].connective == QLatin1String("AND") ? 0 : 1;
                c.field = fields.find(fills[i].field);
                c.operatorIndex = FilterText::operatorIndex(fills[i].op);
                c.value = fills[i].value;
                again += FilterText::clause(c);
            }
            // Writing the read-back lines must reproduce the original text exactly, character for
            // character.
            QCOMPARE(again, text);
        }
    }

    void linePieces_data()
    {
        QTest::addColumn<QString>("lineText");
        QTest::addColumn<QStringList>("pieces");
        // Pieces are split on ';' with empty pieces dropped, so an empty connective or value
        // leaves no piece.
        QTest::newRow("first line, empty value") << ";SITE;=;;" << QStringList{"SITE", "="};
        QTest::newRow("connective")
            << "AND;TIMEALL;>;60;" << QStringList{"AND", "TIMEALL", ">", "60"};
        // Dropping the empty operator moves the value into the operator's place.
        QTest::newRow("missing operator shifts the value") << ";X;;5;" << QStringList{"X", "5"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void linePieces()
    {
        QFETCH(QString, lineText);
        QFETCH(QStringList, pieces);
        QCOMPARE(FilterText::linePieces(lineText), pieces);
    }

    void trimmedRemovesControlCharacters()
    {
        // Control characters at both ends are trimmed along with blanks, while inner blanks stay.
        QCOMPARE(FilterText::trimmed(QStringLiteral("\x01\t a b \r\n\x1f")), QStringLiteral("a b"));
        // DEL (0x7f) is outside the trimmed range and is kept.
        QCOMPARE(FilterText::trimmed(QStringLiteral("\x7f")), QStringLiteral("\x7f"));
    }
};

QTEST_MAIN(TestFilterText)
#include "tst_filtertext.moc"
