/*
 * Qt tests for MemoryTable, a read-only table held in memory. They check that rows appended whole,
 * or value by value, read back with their own types, and that the deleted flag of a row is kept.
 * They also check that repeated texts share storage before and after compact(), and that bad
 * positions and writes throw EDatabaseError. Each test builds its own table, several of them from
 * the three-row sample().
 */
#include "data/DatabaseError.h"
#include "data/MemoryTable.h"

#include <QtTest>
#include <cmath>
#include <limits>

class TestMemoryTable : public QObject
{
    Q_OBJECT

private:
    // Three rows: a full one, one with only Code given and flagged deleted, and one with explicit
    // nulls. The name "result" is what fileName() returns and what write errors must mention.
    static MemoryTable sample()
    {
        MemoryTable t({{"Code", ftInteger, 0}, {"Name", ftString, 20}, {"Day", ftDate, 0}},
                      "result");
        t.appendRow({1, "Иванов", QDate(1999, 6, 29)});
        // The second argument marks the row deleted, which isDeleted(1) checks below.
        t.appendRow({2}, true);
        t.appendRow({3, QVariant(), QVariant()});
        return t;
    }

private slots:
    void rowsAndValues()
    {
        const MemoryTable t = sample();
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(t.fileName(), QString("result"));
        QVERIFY(t.isReadOnly());
        QCOMPARE(t.value(0, 1), QVariant("Иванов"));
        QCOMPARE(t.value(0, 2), QVariant(QDate(1999, 6, 29)));
        QVERIFY(!t.isDeleted(0));
        QVERIFY(t.isDeleted(1));
        // Values left out of a row are null.
        QVERIFY(!t.value(1, 1).isValid());
        QVERIFY(!t.value(2, 2).isValid());
        // Field lookup ignores case: "NAME" finds the field declared "Name" at index 1.
        QCOMPARE(t.fieldIndex("NAME"), 1);
    }

    // Kept compactly, every value comes back equal and of its own type:
    // numbers to the bit, texts unit for unit (a lone surrogate, a null
    // string), dates, and the kinds kept as they are.
    void valuesComeBackAsAppended_data()
    {
        QTest::addColumn<QVariant>("value");
        // Written this way to get the smallest int without an overflowing literal.
        QTest::newRow("int") << QVariant(-2147483647 - 1);
        // 9007199254740993 is 2^53 + 1, which no double can hold, so a round trip through double
        // would change it.
        QTest::newRow("long long") << QVariant(qlonglong(9007199254740993LL));
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("double") << QVariant(0.1 + 0.2);
        // Negative zero equals 0.0 under ==, so the test compares sign bits as well.
        QTest::newRow("negative zero") << QVariant(-0.0);
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("text") << QVariant(QStringLiteral("http://пример.рф:8080"));
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xD800)) + "x");
        QTest::newRow("date") << QVariant(QDate(1999, 6, 29));
        QTest::newRow("invalid date") << QVariant(QDate());
        QTest::newRow("time") << QVariant(QTime(23, 59, 59));
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(4, 0)));
        QTest::newRow("bytes") << QVariant(QByteArray("\0\xff", 2));
        QTest::newRow("null") << QVariant();
    }
    void valuesComeBackAsAppended()
    {
        QFETCH(QVariant, value);
        // Each value goes into both a string field and a float field, so the declared type of a
        // field must not convert what is stored.
        MemoryTable t({{"A", ftString, 20}, {"B", ftFloat, 0}}, "kinds");
        // The rows before and after show that storing an odd value leaves its neighbours intact.
        t.appendRow({QStringLiteral("before"), 1.5});
        t.appendRow({value, value});
        t.appendRow({QStringLiteral("after"), 2.5});
        for (int field = 0; field < 2; ++field) {
            const QVariant back = t.value(1, field);
            QCOMPARE(back.metaType(), value.metaType());
            // A plain QVariant comparison cannot tell -0.0 from 0.0; signbit can.
            if (value.metaType().id() == QMetaType::Double) {
                QCOMPARE(std::signbit(back.toDouble()), std::signbit(value.toDouble()));
                QCOMPARE(back.toDouble(), value.toDouble());
            } else if (value.metaType().id() == QMetaType::QString) {
                // A null QString and an empty one compare equal, so isNull() is checked
                // separately.
                QCOMPARE(back.toString().isNull(), value.toString().isNull());
                QCOMPARE(back.toString(), value.toString());
            } else {
                QCOMPARE(back, value);
            }
        }
        QCOMPARE(t.value(0, 0).toString(), QStringLiteral("before"));
        QCOMPARE(t.value(2, 0).toString(), QStringLiteral("after"));
        QCOMPARE(t.value(2, 1).toDouble(), 2.5);
    }

    // A row appended value by value keeps what appendRow keeps of the same
    // values: texts given as UTF-8 come back as QString::fromUtf8 reads
    // them, also bytes that are not UTF-8 or that a QString changes.
    void valueByValueAsAppendRow_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ASCII") << QByteArray("http://www.example.ru");
        QTest::newRow("Cyrillic and a sign") << QByteArray("Иванов © ✓ 𝄞");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("nul inside") << QByteArray("a\0b", 3);
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "abc");
        QTest::newRow("cut sequence") << QByteArray("ab\xD0");
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
        QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80z");
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9 au lait, long enough");
    }
    void valueByValueAsAppendRow()
    {
        QFETCH(QByteArray, utf8);
        const std::vector<TableFieldDef> fields = {
            {"T", ftString, 40}, {"N", ftLargeint, 0}, {"R", ftFloat, 0}, {"E", ftString, 9}};
        MemoryTable byRow(fields), byValue(fields);
        // fromUtf8 turns invalid bytes into replacement characters; byRow stores that decoded
        // text, and byValue must end up with the same.
        const QString text = QString::fromUtf8(utf8.constData(), utf8.size());
        byRow.appendRow({text, qlonglong(-7), 0.1 + 0.2});
        // appendText takes the raw bytes and their count, so embedded NULs and invalid sequences
        // reach the table unchanged.
        byValue.appendText(utf8.constData(), utf8.size());
        byValue.appendLongLong(-7);
        byValue.appendDouble(0.1 + 0.2);
        byValue.endRow(); // E is left null
        // The second row starts with a null and a date, and endRow(true) flags it deleted.
        byValue.appendNull();
        byValue.appendValue(QDate(2026, 12, 18));
        byValue.endRow(true);
        QCOMPARE(byValue.recordCount(), 2);
        for (int f = 0; f < 4; ++f) {
            QCOMPARE(byValue.value(0, f).metaType(), byRow.value(0, f).metaType());
            QCOMPARE(byValue.value(0, f), byRow.value(0, f));
        }
        // The bytes kept, which readers take without a QString, too.
        const MemoryTable::Cell kept = byValue.cell(0, 0), expected = byRow.cell(0, 0);
        QCOMPARE(kept.kind, expected.kind);
        // The stored bytes of the two tables must match byte for byte, not just after decoding.
        QCOMPARE(QByteArray(kept.text, kept.size), QByteArray(expected.text, expected.size));
        QVERIFY(byValue.value(1, 0).isNull());
        QCOMPARE(byValue.value(1, 1).toDate(), QDate(2026, 12, 18));
        QVERIFY(byValue.isDeleted(1));
    }

    // Texts that repeat are kept once, before compact() and after it they
    // come back as appended: short and long ones (past the largest block of
    // text), empty ones, rows appended after compact().
    void repeatedTextsKeptOnceAndReadBack()
    {
        MemoryTable t({{"Site", ftString, 40}, {"Name", ftString, 50}}, "report");
        // 300000 copies of a two-byte UTF-8 letter make 600000 bytes.
        const QString longText(300000, QChar(0x0416)); // larger than a block of text
        std::vector<std::pair<QString, QString>> appended;
        for (int r = 0; r < 5000; ++r) {
            // Sites repeat every 1700 rows. Rows 0, 997 and 1994 get the long text instead, with
            // suffix "0", "1", "0" from r % 2.
            QString site = QStringLiteral("http://site%1.ru").arg(r % 1700);
            if (r % 997 == 0)
                site = longText + QString::number(r % 2);
            // Every 11th name is empty; the others repeat every 60 rows.
            const QString name =
                r % 11 == 0 ? QString("") : QStringLiteral("Сотрудник %1").arg(r % 60);
            appended.emplace_back(site, name);
            t.appendRow({site, name});
            // Compacting halfway through means later rows are appended into a compacted table.
            if (r == 3000)
                t.compact();
        }
        t.compact();
        for (int r = 0; r < int(appended.size()); ++r) {
            QCOMPARE(t.value(r, 0).toString(), appended[size_t(r)].first);
            QCOMPARE(t.value(r, 1).toString(), appended[size_t(r)].second);
        }
        // Before compact() a repeated text is the first copy's bytes.
        auto at = [&t](int row, int field) {
            return static_cast<const void*>(t.cell(row, field).text);
        };
        // Row 1701 gives 1701 % 1700 = 1, the same site as row 1.
        QCOMPARE(at(1701, 0), at(1, 0));
        // Row 1994 is 2 × 997, so it holds the long text plus "0", like row 0.
        QCOMPARE(at(1994, 0), at(0, 0));
        // Rows 120 and 60 both give 0 for r % 60 and are not multiples of 11, so both are
        // "Сотрудник 0".
        QCOMPARE(at(120, 1), at(60, 1));
        // Rows 1 and 2 hold different sites, so they must not share bytes.
        QVERIFY(at(2, 0) != at(1, 0));
        // Row 997 holds the long text plus the one-byte digit "1", so the size is the UTF-8 length
        // plus one.
        QCOMPARE(t.cell(997, 0).size, int(longText.toUtf8().size()) + 1);
    }

    void badPositionsThrow_data()
    {
        QTest::addColumn<int>("rec");
        QTest::addColumn<int>("field");
        // The sample has 3 records and 3 fields, so 3 is one past the end for either.
        QTest::newRow("record past the end") << 3 << 0;
        QTest::newRow("negative record") << -1 << 0;
        QTest::newRow("field past the end") << 0 << 3;
    }
    void badPositionsThrow()
    {
        QFETCH(int, rec);
        QFETCH(int, field);
        const MemoryTable t = sample();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.value(rec, field));
    }

    void writesAreRefused()
    {
        MemoryTable t = sample();
        try {
            t.writeRecord(0, {{1, QString("x")}});
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            // The refusal must name the table, here "result".
            QVERIFY(e.message().contains("result"));
        }
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.appendRecord({4}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.deleteRecord(0));
        // After the refused writes, the rows and the deleted flags are unchanged.
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(t.value(0, 1), QVariant("Иванов"));
        QVERIFY(!t.isDeleted(0));
    }
};

// QTEST_GUILESS_MAIN runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestMemoryTable)
#include "tst_memorytable.moc"
