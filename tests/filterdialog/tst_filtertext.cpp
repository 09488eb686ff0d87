#include "data/Field.h"
#include "filterdialog/FilterText.h"

#include <QtTest>

using FilterText::ValueClass;

Q_DECLARE_METATYPE(FilterText::ValueClass)

class TestFilterText : public QObject
{
    Q_OBJECT

private slots:
    void operatorItemsAndTokens()
    {
        const QStringList items = FilterText::operatorItems();
        QCOMPARE(items, QStringList({"  =  равно", " <> не равно", "  <  меньше", "  >  больше",
                                     " >= больше или равно", " <= меньше или равно"}));
        QStringList tokens;
        for (const QString& item : items)
            tokens << FilterText::operatorToken(item);
        QCOMPARE(tokens, QStringList({"=", "<>", "<", ">", ">=", "<="}));
        QCOMPARE(FilterText::connectiveItems(), QStringList({"    И", "  ИЛИ"}));
    }

    void operatorIndex_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("index");
        QTest::newRow("equal") << "=" << 0;
        QTest::newRow("not equal") << "<>" << 1;
        QTest::newRow("less or equal") << "<=" << 5;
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
        for (int t = ftUnknown; t <= ftFMTBcd; ++t) {
            const auto type = TFieldType(t);
            const ValueClass c = quoted.contains(type)  ? ValueClass::Quoted
                                 : plain.contains(type) ? ValueClass::Plain
                                                        : ValueClass::None;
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
        QTest::newRow("float plain") << -1 << "BytesAll" << int(ftFloat) << 4 << "1,5"
                                     << " BytesAll >= 1,5 ";
        QTest::newRow("date quoted, not converted") << -1 << "Day" << int(ftDate) << 5 << "1.2.24"
                                                    << " Day <= '1.2.24' ";
        QTest::newRow("logical: no value") << -1 << "Paid" << int(ftBoolean) << 0 << "true"
                                           << " Paid =";
        QTest::newRow("memo: no value") << 0 << "Note" << int(ftMemo) << 0 << "x"
                                        << " and  Note =";
        QTest::newRow("value trimmed") << -1 << "Site" << int(ftString) << 0 << " \t abc\r\n "
                                       << " Site = 'abc' ";
        QTest::newRow("inner blanks kept") << -1 << "Site" << int(ftString) << 0 << "a  b"
                                           << " Site = 'a  b' ";
        QTest::newRow("apostrophe not doubled") << -1 << "Desc" << int(ftString) << 0 << "it's"
                                                << " Desc = 'it's' ";
        QTest::newRow("no field") << 0 << "" << int(ftString) << 0 << "abc"
                                  << "";
        QTest::newRow("no operator") << 0 << "Site" << int(ftString) << -1 << "abc"
                                     << "";
        QTest::newRow("empty value") << 1 << "Site" << int(ftString) << 0 << ""
                                     << "";
        QTest::newRow("blank value") << -1 << "Site" << int(ftString) << 0 << " \t "
                                     << "";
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
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("log's unprocessed records") << "Site=''" << QStringList{";SITE;=;;"};
        QTest::newRow("report thresholds")
            << "BytesAll>10240 and TimeAll>60"
            << QStringList{";BYTESALL;>;10240;", "AND;TIMEALL;>;60;"};
        QTest::newRow("dialog's own text")
            << " Site = 'abc'  or  Site <> 'x' " << QStringList{";SITE;=;ABC;", "OR;SITE;<>;X;"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blank") << " \t\r\n " << QStringList{};
        QTest::newRow("Cyrillic upper-cased") << "Name='Иванов'" << QStringList{";NAME;=;ИВАНОВ;"};
        QTest::newRow("and inside a quoted value")
            << "DESC='rock and roll'" << QStringList{";DESC;=;ROCK;", "AND;ROLL;';;"};
        QTest::newRow("no operator character") << "ABC" << QStringList{";AB;C;;"};
        QTest::newRow("reversed greater or equal") << "A=>5" << QStringList{";A;=>;5;"};
        QTest::newRow("reversed less or equal") << "A =< 5" << QStringList{";A;=<;5;"};
        QTest::newRow("greater or equal") << "A>=5" << QStringList{";A;>=;5;"};
        QTest::newRow("not equal") << "A<>'b'" << QStringList{";A;<>;B;"};
        QTest::newRow("first operator character counts") << "A<5=6" << QStringList{";A;<;5=6;"};
        QTest::newRow("semicolon in value") << "A='x;y'" << QStringList{";A;=;X;Y;"};
        QTest::newRow("doubled apostrophes removed") << "A='it''s'" << QStringList{";A;=;ITS;"};
        QTest::newRow("connective glued to a value")
            << "X=1AND Y=2" << QStringList{";X;=;1AND Y=2;"};
        QTest::newRow("tab is no word separator")
            << "X=1\tAND Y=2" << QStringList{";X;=;1\tAND Y=2;"};
        QTest::newRow("mixed-case connective")
            << "a=1 Or b=2 aNd c=3" << QStringList{";A;=;1;", "OR;B;=;2;", "AND;C;=;3;"};
        QTest::newRow("leading connective") << "and A=1" << QStringList{";A;=;1;"};
        QTest::newRow("trailing connective") << "A=1 or" << QStringList{";A;=;1;"};
        QTest::newRow("two connectives in a row")
            << "A=1 and or B=2" << QStringList{";A;=;1;", "OR;B;=;2;"};
        QTest::newRow("connective alone") << "and" << QStringList{};
        QStringList ten;
        QStringList tenLines;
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

    void linePieces_data()
    {
        QTest::addColumn<QString>("lineText");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("first line, empty value") << ";SITE;=;;" << QStringList{"SITE", "="};
        QTest::newRow("connective")
            << "AND;TIMEALL;>;60;" << QStringList{"AND", "TIMEALL", ">", "60"};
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
        QCOMPARE(FilterText::trimmed(QStringLiteral("\x01\t a b \r\n\x1f")), QStringLiteral("a b"));
        QCOMPARE(FilterText::trimmed(QStringLiteral("\x7f")), QStringLiteral("\x7f"));
    }
};

QTEST_MAIN(TestFilterText)
#include "tst_filtertext.moc"
