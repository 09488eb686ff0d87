#include "data/DatabaseError.h"
#include "data/MemoryTable.h"

#include <QtTest>

class TestMemoryTable : public QObject
{
    Q_OBJECT

private:
    static MemoryTable sample()
    {
        MemoryTable t({{"Code", ftInteger, 0}, {"Name", ftString, 20}, {"Day", ftDate, 0}},
                      "result");
        t.appendRow({1, "Иванов", QDate(1999, 6, 29)});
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
        QCOMPARE(t.fieldIndex("NAME"), 1);
    }

    void badPositionsThrow_data()
    {
        QTest::addColumn<int>("rec");
        QTest::addColumn<int>("field");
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
            QVERIFY(e.message().contains("result"));
        }
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.appendRecord({4}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.deleteRecord(0));
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(t.value(0, 1), QVariant("Иванов"));
        QVERIFY(!t.isDeleted(0));
    }
};

QTEST_GUILESS_MAIN(TestMemoryTable)
#include "tst_memorytable.moc"
