// DbfFile: creating tables, appending, reading every type back, in-place
// writes, the live-log cases (refresh, truncation), code pages, damaged
// headers, special files where a table is expected and the raw access path
// (its decoders: tst_dbfdecode).
#include "HistoryRows.h"
#include "SpecialFiles.h"
#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"
#include "support/CodePage.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>

using Specs = std::vector<TableFieldSpec>;
using Row = std::vector<QVariant>;
using Rows = std::vector<Row>;
Q_DECLARE_METATYPE(Specs)
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(TFieldType)

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

quint32 le32(const QByteArray& b, int at)
{
    return quint32(uchar(b[at])) | (quint32(uchar(b[at + 1])) << 8) |
           (quint32(uchar(b[at + 2])) << 16) | (quint32(uchar(b[at + 3])) << 24);
}

int le16(const QByteArray& b, int at)
{
    return uchar(b[at]) | (uchar(b[at + 1]) << 8);
}

// Compares a value read back with the one written, in the form of the field's type.
void compareValue(const QVariant& got, const QVariant& want, const TableFieldDef& def)
{
    const QByteArray where = def.name.toUtf8();
    if (!want.isValid()) {
        QVERIFY2(!got.isValid(), where.constData());
        return;
    }
    switch (def.type) {
    case ftString:
    case ftMemo:
        QCOMPARE(got.metaType().id(), int(QMetaType::QString));
        QCOMPARE(got.toString(), want.toString());
        break;
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
        QCOMPARE(got.metaType().id(), int(QMetaType::Int));
        QCOMPARE(got.toInt(), want.toInt());
        break;
    case ftFloat:
    case ftCurrency:
        QCOMPARE(got.metaType().id(), int(QMetaType::Double));
        QCOMPARE(got.toDouble(), want.toDouble());
        break;
    case ftBoolean:
        QCOMPARE(got.metaType().id(), int(QMetaType::Bool));
        QCOMPARE(got.toBool(), want.toBool());
        break;
    case ftDate:
        QCOMPARE(got.toDate(), want.toDate());
        break;
    case ftDateTime:
        QCOMPARE(got.toDateTime().date(), want.toDateTime().date());
        QCOMPARE(got.toDateTime().time(), want.toDateTime().time());
        break;
    default:
        QFAIL(where.constData());
    }
}

} // namespace

class TestDbfFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void roundTrip_data();
    void roundTrip();
    void typesAsRead_data();
    void typesAsRead();
    void autoIncrementContinues();
    void bulkAppend();
    void refusedAppendWritesNothing();

    void createdTableIsDatedByTheClock();
    void inPlaceWriteChangesOnlyFieldBytes_data();
    void inPlaceWriteChangesOnlyFieldBytes();
    void refusedWriteChangesNothing_data();
    void refusedWriteChangesNothing();
    void deleteMarksRecord();
    void readOnlyRefusesWrites();

    void refreshSeesAppendsOfAnotherHandle();
    void truncatedFileReadsWholeRecords_data();
    void truncatedFileReadsWholeRecords();

    void codePages_data();
    void codePages();

    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void missingMemoFileFailsOnlyMemoFields();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void linkToATableIsOpened();
    void memoFileThatIsAPipeFailsOnlyMemoFields();

    void rawAccessAgreesWithValues();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDbfFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDbfFile::roundTrip_data()
{
    QTest::addColumn<Specs>("specs");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Rows>("expected"); // as read back
    QTest::addColumn<int>("version");

    const QDate d1(2024, 2, 29);
    const QDateTime t1(QDate(1999, 12, 31), QTime(23, 59, 58, 120));
    const QDateTime t2(QDate(1, 1, 1), QTime(0, 0));
    const QVariant null;

    Rows rows{
        {QStringLiteral("first"), 12, 123456789, 123456789012345.0, 1234.56, -0.1235, d1, true},
        {QStringLiteral(" lead blank  "), -999, -12345678, -1.0, -0.01, 3.0, QDate(1, 1, 1), false},
        {null, null, null, null, null, null, null, null}};
    Rows expected = rows;
    expected[1][0] = QStringLiteral(" lead blank"); // trailing blanks go, leading ones stay
    expected[2][0] = QString();
    QTest::newRow("dBase III: C N F D L")
        << Specs{{QStringLiteral("NAME"), 'C', 13, 0},  {QStringLiteral("SMALL"), 'N', 4, 0},
                 {QStringLiteral("MEDIUM"), 'N', 9, 0}, {QStringLiteral("BIG"), 'N', 15, 0},
                 {QStringLiteral("MONEY"), 'N', 12, 2}, {QStringLiteral("RATIO"), 'F', 10, 4},
                 {QStringLiteral("DAY"), 'D', 8, 0},    {QStringLiteral("FLAG"), 'L', 1, 0}}
        << rows << expected << 0x03;

    // Visual FoxPro's I, B and Y have no blank form: without _NullFlags a
    // null is written as zero.
    rows = {{QStringLiteral("x"), -2147483647 - 1, 2.5e-300, t1, 12345678.9012, d1},
            {QStringLiteral("y"), 2147483647, -1.0 / 3.0, t2, -0.0001, QDate(9999, 12, 31)},
            {null, null, null, null, null, null}};
    expected = rows;
    expected[2] = {QString(), 0, 0.0, null, 0.0, null};
    QTest::newRow("Visual FoxPro: I B T Y")
        << Specs{{QStringLiteral("NAME"), 'C', 10, 0},  {QStringLiteral("COUNT"), 'I', 4, 0},
                 {QStringLiteral("WEIGHT"), 'B', 8, 0}, {QStringLiteral("STAMP"), 'T', 8, 0},
                 {QStringLiteral("PRICE"), 'Y', 8, 4},  {QStringLiteral("DAY"), 'D', 8, 0}}
        << rows << expected << 0x30;

    // dBase 7 numbers the + field itself.
    rows = {{null, -5, t1, -199.99, QStringLiteral("abc")},
            {null, 0, t2, 0.0, QStringLiteral("de")},
            {null, null, null, null, null}};
    expected = {{1, -5, t1, -199.99, QStringLiteral("abc")},
                {2, 0, t2, 0.0, QStringLiteral("de")},
                {3, null, null, null, QString()}};
    QTest::newRow("dBase 7: + @ O I") << Specs{{QStringLiteral("KEY"), '+', 4, 0},
                                               {QStringLiteral("COUNT"), 'I', 4, 0},
                                               {QStringLiteral("STAMP"), '@', 8, 0},
                                               {QStringLiteral("VALUE"), 'O', 8, 0},
                                               {QStringLiteral("LONG_NAME_OF_A_FIELD"), 'C', 5, 0}}
                                      << rows << expected << 0x04;
}

void TestDbfFile::roundTrip()
{
    QFETCH(Specs, specs);
    QFETCH(Rows, rows);
    QFETCH(Rows, expected);
    QFETCH(int, version);

    const QString file = path(QStringLiteral("t.dbf"));
    {
        auto t = DbfFile::create(file, specs);
        QCOMPARE(int(t->version()), version);
        for (const Row& row : rows)
            t->appendRecord(row);
    }
    // Read back through a fresh handle, mapped and in memory.
    for (bool inMemory : {false, true}) {
        auto t = inMemory ? DbfFile::openInMemory(file) : DbfFile::open(file, true);
        QCOMPARE(int(t->version()), version);
        QCOMPARE(t->recordCount(), int(rows.size()));
        QCOMPARE(t->fields().size(), specs.size());
        for (int r = 0; r < t->recordCount(); ++r) {
            QVERIFY(!t->isDeleted(r));
            for (size_t f = 0; f < specs.size(); ++f) {
                const TableFieldDef& def = t->fields()[f];
                QCOMPARE(def.name, specs[f].name);
                QCOMPARE(def.nativeType, specs[f].nativeType);
                compareValue(t->value(r, int(f)), expected[size_t(r)][f], def);
            }
        }
    }
    // The file as dBase leaves it: header count, record bytes, end-of-file byte.
    const QByteArray bytes = readAll(file);
    const int headerLength = le16(bytes, 8);
    const int recordLength = le16(bytes, 10);
    QCOMPARE(le32(bytes, 4), quint32(rows.size()));
    QCOMPARE(bytes.size(), headerLength + int(rows.size()) * recordLength + 1);
    QCOMPARE(bytes.back(), char(0x1A));
}

void TestDbfFile::typesAsRead_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<TFieldType>("expected");
    QTest::addColumn<int>("size");

    QTest::newRow("C 40") << 'C' << 40 << 0 << ftString << 40;
    QTest::newRow("N 1") << 'N' << 1 << 0 << ftSmallint << 0;
    QTest::newRow("N 4") << 'N' << 4 << 0 << ftSmallint << 0;
    QTest::newRow("N 5") << 'N' << 5 << 0 << ftInteger << 0;
    QTest::newRow("N 9") << 'N' << 9 << 0 << ftInteger << 0;
    QTest::newRow("N 10") << 'N' << 10 << 0 << ftFloat << 0;
    QTest::newRow("N 4.1") << 'N' << 4 << 1 << ftFloat << 0;
    QTest::newRow("F 4") << 'F' << 4 << 0 << ftSmallint << 0;
    QTest::newRow("F 20.18") << 'F' << 20 << 18 << ftFloat << 0;
    QTest::newRow("D") << 'D' << 8 << 0 << ftDate << 0;
    QTest::newRow("L") << 'L' << 1 << 0 << ftBoolean << 0;
    QTest::newRow("I") << 'I' << 4 << 0 << ftInteger << 0;
    QTest::newRow("B") << 'B' << 8 << 0 << ftFloat << 0;
    QTest::newRow("O") << 'O' << 8 << 0 << ftFloat << 0;
    QTest::newRow("+") << '+' << 4 << 0 << ftAutoInc << 0;
    QTest::newRow("@") << '@' << 8 << 0 << ftDateTime << 0;
    QTest::newRow("T") << 'T' << 8 << 0 << ftDateTime << 0;
    QTest::newRow("Y") << 'Y' << 8 << 4 << ftCurrency << 0;
}

void TestDbfFile::typesAsRead()
{
    QFETCH(char, type);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(TFieldType, expected);
    QFETCH(int, size);

    auto t = DbfFile::create(path(QStringLiteral("t.dbf")),
                             {{QStringLiteral("F"), type, width, decimals}});
    const TableFieldDef& def = t->fields().at(0);
    QCOMPARE(def.type, expected);
    QCOMPARE(def.size, size);
    QCOMPARE(def.nativeWidth, width);
    if (type == 'N' || type == 'F')
        QCOMPARE(def.decimals, decimals);
}

void TestDbfFile::autoIncrementContinues()
{
    const QString file = path(QStringLiteral("a.dbf"));
    {
        auto t = DbfFile::create(
            file, {{QStringLiteral("KEY"), '+', 4, 0}, {QStringLiteral("NAME"), 'C', 5, 0}});
        t->appendRecord({QVariant(), QStringLiteral("a")});
        t->appendRecords({{QVariant(), QStringLiteral("b")}, {QVariant(), QStringLiteral("c")}});
    }
    auto t = DbfFile::open(file, false);
    QCOMPARE(t->appendRecord({QVariant(), QStringLiteral("d")}), 3);
    // A given value is kept, and numbering goes on after it.
    t->appendRecord({10, QStringLiteral("e")});
    t->appendRecord({QVariant(), QStringLiteral("f")});
    const QList<int> expected{1, 2, 3, 4, 10, 11};
    QCOMPARE(t->recordCount(), expected.size());
    for (int r = 0; r < t->recordCount(); ++r)
        QCOMPARE(t->value(r, 0).toInt(), expected[r]);
}

void TestDbfFile::bulkAppend()
{
    // Enough records to pass the size up to which appended records are kept
    // in memory before the file is mapped again.
    const QString file = path(QStringLiteral("history.dbf"));
    auto t = DbfFile::create(file, historySpecs());
    const int batches = 6;
    const int perBatch = 5000;
    for (int b = 0; b < batches; ++b) {
        Rows rows;
        for (int i = 0; i < perBatch; ++i)
            rows.push_back(historyRow(b * perBatch + i));
        QCOMPARE(t->appendRecords(rows), b * perBatch);
        QCOMPARE(t->recordCount(), (b + 1) * perBatch);
        // Readable at once, from this handle and from another one.
        const int last = t->recordCount() - 1;
        QCOMPARE(t->value(last, 0).toDouble(), double(last + 1));
        auto other = DbfFile::open(file, true);
        QCOMPARE(other->recordCount(), t->recordCount());
        QCOMPARE(other->value(last, 7), t->value(last, 7));
    }
    const int n = batches * perBatch;
    for (int r : {0, 1, n / 2, n - 2, n - 1}) {
        const Row want = historyRow(r);
        for (int f = 0; f < int(want.size()); ++f)
            compareValue(t->value(r, f), want[size_t(f)], t->fields()[size_t(f)]);
    }
    // In-place writes reach records appended since the last mapping.
    t->writeRecord(n - 1, {{14, QStringLiteral("host.example")}});
    QCOMPARE(t->value(n - 1, 14).toString(), QStringLiteral("host.example"));
    const QByteArray bytes = readAll(file);
    QCOMPARE(le32(bytes, 4), quint32(n));
    QCOMPARE(bytes.size(), t->headerLength() + n * t->recordLength() + 1);
    QCOMPARE(bytes.back(), char(0x1A));
}

void TestDbfFile::refusedAppendWritesNothing()
{
    const QString file = path(QStringLiteral("t.dbf"));
    auto t = DbfFile::create(file, {{QStringLiteral("N"), 'N', 3, 0}});
    t->appendRecord({1});
    const QByteArray before = readAll(file);
    // The second row's number needs four digits: no row of the batch is written.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->appendRecords({{2}, {1000}, {3}}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->appendRecord({1, 2}));
    QCOMPARE(t->recordCount(), 1);
    QCOMPARE(readAll(file), before);
}

void TestDbfFile::inPlaceWriteChangesOnlyFieldBytes_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("text padded") << 14 << QVariant(QStringLiteral("host:80"))
                                 << QByteArray("host:80").leftJustified(40, ' ');
    QTest::newRow("text cut") << 13 << QVariant(QStringLiteral("12:34:56.789"))
                              << QByteArray("12:34:56");
    QTest::newRow("text emptied") << 7 << QVariant(QString()) << QByteArray(100, ' ');
    QTest::newRow("date") << 12 << QVariant(QDate(2023, 7, 1)) << QByteArray("20230701");
    QTest::newRow("date null") << 12 << QVariant() << QByteArray("        ");
    QTest::newRow("number right-aligned") << 6 << QVariant(5) << QByteArray(" 5");
    QTest::newRow("number rounded") << 9 << QVariant(2.5) << QByteArray("           3");
    QTest::newRow("number from text")
        << 10 << QVariant(QStringLiteral(" 42 ")) << QByteArray("          42");
    QTest::newRow("number null") << 0 << QVariant() << QByteArray(10, ' ');
}

// A new table's last-update date is the clock's today, not the system's.
void TestDbfFile::createdTableIsDatedByTheClock()
{
    TestEnvironment env;
    env.setNow(QDateTime(QDate(2031, 3, 9), QTime(23, 59, 59)));
    const QString file = path(QStringLiteral("dated.dbf"));
    DbfFile::create(file, historySpecs());
    QCOMPARE(DbfFile::open(file, true)->lastUpdate(), QDate(2031, 3, 9));
}

void TestDbfFile::inPlaceWriteChangesOnlyFieldBytes()
{
    // Today is the clock's (a fixed day, so a run across midnight agrees).
    TestEnvironment env;
    env.setNow(QDateTime(QDate(2031, 3, 9), QTime(23, 59, 59)));

    QFETCH(int, field);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, stored);

    const QString file = path(QStringLiteral("history.dbf"));
    int offset = 0;
    int width = 0;
    int recordPos = 0;
    {
        auto t = DbfFile::create(file, historySpecs());
        for (int i = 0; i < 4; ++i)
            t->appendRecord(historyRow(i));
        offset = t->fieldOffset(field);
        width = t->fieldWidth(field);
        recordPos = t->headerLength() + 2 * t->recordLength();
    }
    // An old last-update date, so that the write's date shows.
    QByteArray before = readAll(file);
    before[1] = char(90);
    before[2] = char(1);
    before[3] = char(2);
    writeAll(file, before);

    {
        auto t = DbfFile::open(file, false);
        t->writeRecord(2, {{field, value}});
        QCOMPARE(t->lastUpdate(), QDate(2031, 3, 9));
    }
    const QByteArray after = readAll(file);
    QCOMPARE(after.size(), before.size());
    const QDate today(2031, 3, 9);
    QCOMPARE(int(uchar(after[1])), today.year() - 1900);
    QCOMPARE(int(uchar(after[2])), today.month());
    QCOMPARE(int(uchar(after[3])), today.day());
    QCOMPARE(after.mid(recordPos + offset, width), stored);
    for (int i = 0; i < after.size(); ++i) {
        if ((i >= 1 && i <= 3) || (i >= recordPos + offset && i < recordPos + offset + width))
            continue;
        if (after[i] != before[i])
            QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
    }
}

void TestDbfFile::refusedWriteChangesNothing_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("number too wide") << 6 << QVariant(100);
    QTest::newRow("text into number") << 8 << QVariant(QStringLiteral("soon"));
    QTest::newRow("date of year 0") << 12 << QVariant(QDate(0, 1, 1));
    QTest::newRow("not a date") << 12 << QVariant(3.5);
    QTest::newRow("no such field") << 15 << QVariant(1);
}

void TestDbfFile::refusedWriteChangesNothing()
{
    QFETCH(int, field);
    QFETCH(QVariant, value);

    const QString file = path(QStringLiteral("history.dbf"));
    {
        auto t = DbfFile::create(file, historySpecs());
        t->appendRecord(historyRow(0));
    }
    QByteArray before = readAll(file);
    before[1] = char(90); // an old date, which a refused write must not touch either
    writeAll(file, before);
    auto t = DbfFile::open(file, false);
    // A good value first: it is not written either.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             t->writeRecord(0, {{14, QStringLiteral("x")}, {field, value}}));
    t.reset();
    QCOMPARE(readAll(file), before);
}

void TestDbfFile::deleteMarksRecord()
{
    const QString file = path(QStringLiteral("t.dbf"));
    {
        auto t = DbfFile::create(file, historySpecs());
        for (int i = 0; i < 3; ++i)
            t->appendRecord(historyRow(i));
        t->deleteRecord(1);
        QVERIFY(t->isDeleted(1));
        QVERIFY(!t->isDeleted(0));
    }
    auto t = DbfFile::open(file, true);
    QVERIFY(!t->isDeleted(0));
    QVERIFY(t->isDeleted(1));
    QVERIFY(!t->isDeleted(2));
    QCOMPARE(t->recordData(1)[0], '*');
    QCOMPARE(t->value(1, 7).toString(), historyRow(1)[7].toString());
}

void TestDbfFile::readOnlyRefusesWrites()
{
    const QString file = path(QStringLiteral("t.dbf"));
    {
        auto t = DbfFile::create(file, historySpecs());
        t->appendRecord(historyRow(0));
    }
    const QByteArray before = readAll(file);
    auto t = DbfFile::open(file, true);
    QVERIFY(t->isReadOnly());
    const auto expectRefusal = [&](const std::function<void()>& write) {
        try {
            write();
            QFAIL("a write to a read-only table went through");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(file), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("только для чтения")),
                     qPrintable(e.message()));
        }
    };
    expectRefusal([&] { t->writeRecord(0, {{14, QStringLiteral("x")}}); });
    expectRefusal([&] { t->appendRecord(historyRow(1)); });
    expectRefusal([&] { t->appendRecords({historyRow(1)}); });
    expectRefusal([&] { t->deleteRecord(0); });
    t.reset();
    QCOMPARE(readAll(file), before);
}

void TestDbfFile::refreshSeesAppendsOfAnotherHandle()
{
    const QString file = path(QStringLiteral("history.dbf"));
    auto writer = DbfFile::create(file, historySpecs());
    writer->appendRecord(historyRow(0));
    auto reader = DbfFile::open(file, true);
    QCOMPARE(reader->recordCount(), 1);

    // Records appended by the other handle appear at refresh(), not before.
    writer->appendRecord(historyRow(1));
    writer->appendRecords({historyRow(2), historyRow(3)});
    QCOMPARE(reader->recordCount(), 1);
    reader->refresh();
    QCOMPARE(reader->recordCount(), 4);
    QCOMPARE(reader->value(3, 7), QVariant(historyRow(3)[7]));

    // A writer that has updated the header ahead of its records: only whole
    // records count.
    QByteArray bytes = readAll(file);
    const int recordLength = writer->recordLength();
    bytes.chop(1); // end-of-file byte
    bytes.append(readAll(file).mid(writer->headerLength(), recordLength / 2));
    const quint32 claimed = 6;
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((claimed >> (8 * i)) & 0xFF);
    writer.reset();
    writeAll(file, bytes);
    reader->refresh();
    QCOMPARE(reader->recordCount(), 4);
    QCOMPARE(reader->value(3, 0).toDouble(), 4.0);

    // In-place writes of one handle are seen by the other without refresh().
    auto editor = DbfFile::open(file, false);
    editor->writeRecord(1, {{14, QStringLiteral("seen")}});
    QCOMPARE(reader->value(1, 14).toString(), QStringLiteral("seen"));
}

void TestDbfFile::truncatedFileReadsWholeRecords_data()
{
    QTest::addColumn<int>("cutRecords"); // whole records left
    QTest::addColumn<int>("extraBytes"); // bytes of the next record left

    QTest::newRow("header only") << 0 << 0;
    QTest::newRow("part of the first record") << 0 << 100;
    QTest::newRow("record boundary") << 3 << 0;
    QTest::newRow("middle of a record") << 3 << 1;
    QTest::newRow("all but the last byte") << 4 << 306;
    QTest::newRow("end-of-file byte missing") << 5 << 0;
}

void TestDbfFile::truncatedFileReadsWholeRecords()
{
    QFETCH(int, cutRecords);
    QFETCH(int, extraBytes);

    const QString file = path(QStringLiteral("history.dbf"));
    int size = 0;
    {
        auto t = DbfFile::create(file, historySpecs());
        for (int i = 0; i < 5; ++i)
            t->appendRecord(historyRow(i));
        QVERIFY(extraBytes < t->recordLength());
        size = t->headerLength() + cutRecords * t->recordLength() + extraBytes;
    }
    QVERIFY(QFile::resize(file, size));
    for (bool inMemory : {false, true}) {
        auto t = inMemory ? DbfFile::openInMemory(file) : DbfFile::open(file, true);
        QCOMPARE(t->recordCount(), cutRecords);
        for (int r = 0; r < cutRecords; ++r)
            QCOMPARE(t->value(r, 7), QVariant(historyRow(r)[7]));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->value(cutRecords, 0));
    }
}

void TestDbfFile::codePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("stored"); // "Привет, мир" in that code page

    QTest::newRow("866") << 866 << QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0");
    QTest::newRow("1251") << 1251 << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
}

void TestDbfFile::codePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, stored);

    const QString text = QStringLiteral("Привет, мир");
    const QString file = path(QStringLiteral("t.dbf"));
    {
        auto t = DbfFile::create(
            file, {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("N"), 'N', 2, 0}},
            codePage);
        t->appendRecord({text, 1});
        t->appendRecord({QStringLiteral("x"), 2});
        t->writeRecord(1, {{0, text}});
    }
    auto t = DbfFile::open(file, true);
    QCOMPARE(t->codePage(), codePage);
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(t->value(r, 0).toString(), text);
        const char* p = t->recordData(r) + t->fieldOffset(0);
        QCOMPARE(QByteArray(p, int(stored.size())), stored);
        QCOMPARE(t->text(p, t->fieldWidth(0)), text);
    }
    // A code page the language-driver byte cannot name is refused.
    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError,
        DbfFile::create(path(QStringLiteral("u.dbf")), {{QStringLiteral("A"), 'C', 1, 0}}, 65001));
}

void TestDbfFile::badFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem"); // a word the message must hold

    // A good dBase III header with one C field of width 5 and one record.
    QByteArray good(32 + 32 + 1, '\0');
    good[0] = 0x03;
    good[4] = 1;
    good[8] = char(good.size());
    good[10] = 6;
    std::memcpy(good.data() + 32, "NAME", 4);
    good[32 + 11] = 'C';
    good[32 + 16] = 5;
    good[64] = 0x0D;
    good.append(" abcde\x1A");

    auto with = [&](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("не является таблицей");
    QTest::newRow("shorter than a header") << good.left(20) << QStringLiteral("короче заголовка");
    QTest::newRow("unknown version") << with(0, 0x07) << QStringLiteral("версия");
    QTest::newRow("dBase II") << with(0, 0x02) << QStringLiteral("версия");
    QTest::newRow("text file") << QByteArray("Hello, this is not a table at all.\n")
                               << QStringLiteral("версия");
    QTest::newRow("header beyond the file") << good.left(50) << QStringLiteral("обрезан");
    QTest::newRow("header length too small") << with(8, 10) << QStringLiteral("длина заголовка");
    QTest::newRow("record length 0") << with(10, 0) << QStringLiteral("длина записи");
    QTest::newRow("record shorter than fields") << with(10, 5) << QStringLiteral("длина записи");
    QTest::newRow("unknown field type") << with(32 + 11, 'X') << QStringLiteral("тип поля");
    QTest::newRow("field width 0") << with(32 + 16, 0) << QStringLiteral("ширин");
    QTest::newRow("date of width 5") << with(32 + 11, 'D') << QStringLiteral("ширин");
    QTest::newRow("varchar outside Visual FoxPro")
        << with(32 + 11, 'V') << QStringLiteral("Visual FoxPro");
    QTest::newRow("no field descriptors") << with(32, 0x0D) << QStringLiteral("нет описаний");
}

void TestDbfFile::badFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);

    const QString file = path(QStringLiteral("bad.dbf"));
    writeAll(file, bytes);
    for (bool inMemory : {false, true}) {
        try {
            auto t = inMemory ? DbfFile::openInMemory(file) : DbfFile::open(file, true);
            QFAIL("a damaged file was opened");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().startsWith(file), qPrintable(e.message()));
            QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
        }
    }
}

void TestDbfFile::missingMemoFileFailsOnlyMemoFields()
{
    // A dBase III table with a memo field, from the corpus, without its .dbt.
    const QString source =
        QStringLiteral(TRAFFIC_CORPUS_DIR) + QStringLiteral("/dbase/infused-dbf/dbase_83.dbf");
    const QString file = path(QStringLiteral("memo.dbf"));
    QVERIFY(QFile::copy(source, file));
    auto t = DbfFile::open(file, true);
    const int memo = t->fieldIndex(QStringLiteral("DESC"));
    const int name = t->fieldIndex(QStringLiteral("NAME"));
    QVERIFY(memo >= 0 && name >= 0);
    QCOMPARE(t->value(0, name).toString(), QStringLiteral("Assorted Petits Fours"));
    try {
        t->value(0, memo);
        QFAIL("a memo field was read without its memo file");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("memo.dbt")), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->memoBytes(0, memo));

    // Once the memo file is there, refresh() finds it.
    QVERIFY(QFile::copy(QStringLiteral(TRAFFIC_CORPUS_DIR) +
                            QStringLiteral("/dbase/infused-dbf/dbase_83.dbt"),
                        path(QStringLiteral("memo.dbt"))));
    t->refresh();
    QVERIFY(t->value(0, memo).toString().startsWith(QStringLiteral("Our Original assortment")));
}

void TestDbfFile::specialFilesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readOnly");
    for (const char* kind : {"named pipe", "folder", "link to a device"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, read-only").arg(kind)))
            << QString::fromLatin1(kind) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, for writing").arg(kind)))
            << QString::fromLatin1(kind) << false;
    }
}

void TestDbfFile::specialFilesAreRefused()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes and devices in folders are Unix's");
#else
    QFETCH(QString, kind);
    QFETCH(bool, readOnly);
    // Opening a pipe for reading waits for a writer; a device reads without end.
    const QString file = path(QStringLiteral("history.dbf"));
    if (kind == QLatin1String("named pipe"))
        QVERIFY(SpecialFiles::makeFifo(file));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(file));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    const SpecialFiles::Outcome outcome =
        SpecialFiles::openWithWatchdog(file, [&] { openTableFile(file, readOnly); });
    QVERIFY2(!outcome.blocked, "the open waited for a writer of the pipe");
    QVERIFY2(outcome.refused, qPrintable(outcome.message));
    QVERIFY2(outcome.message.startsWith(file), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(QStringLiteral("не обычный файл")),
             qPrintable(outcome.message));
#endif
}

void TestDbfFile::linkToATableIsOpened()
{
    const QString target = path(QStringLiteral("t.dbf"));
    auto t = DbfFile::create(target, historySpecs());
    t->appendRecord(historyRow(0));
    t.reset();
    const QString link = path(QStringLiteral("history.dbf"));
    QVERIFY(QFile::link(target, link));
    for (bool readOnly : {true, false}) {
        const auto opened = openTableFile(link, readOnly);
        QCOMPARE(opened->recordCount(), 1);
        QCOMPARE(opened->value(0, 1).toString(), QStringLiteral("PC0"));
    }
}

void TestDbfFile::memoFileThatIsAPipeFailsOnlyMemoFields()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes in folders are Unix's");
#else
    const QString file = path(QStringLiteral("memo.dbf"));
    QVERIFY(QFile::copy(QStringLiteral(TRAFFIC_CORPUS_DIR) +
                            QStringLiteral("/dbase/infused-dbf/dbase_83.dbf"),
                        file));
    const QString memoFile = path(QStringLiteral("memo.dbt"));
    QVERIFY(SpecialFiles::makeFifo(memoFile));
    std::unique_ptr<DbfFile> t;
    const SpecialFiles::Outcome outcome =
        SpecialFiles::openWithWatchdog(memoFile, [&] { t = DbfFile::open(file, true); });
    QVERIFY2(!outcome.blocked, "the open waited for a writer of the memo pipe");
    QVERIFY2(!outcome.refused, qPrintable(outcome.message));
    QCOMPARE(t->value(0, t->fieldIndex(QStringLiteral("NAME"))).toString(),
             QStringLiteral("Assorted Petits Fours"));
    try {
        t->value(0, t->fieldIndex(QStringLiteral("DESC")));
        QFAIL("a memo field was read from a pipe");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().startsWith(memoFile), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("не обычный файл")), qPrintable(e.message()));
    }
#endif
}

void TestDbfFile::rawAccessAgreesWithValues()
{
    const QString file = path(QStringLiteral("history.dbf"));
    auto t = DbfFile::create(file, historySpecs(), 866);
    for (int i = 0; i < 50; ++i) {
        Row row = historyRow(i);
        row[1] = QStringLiteral("ПК-%1").arg(i);
        row[12] = QDate(2024, 1, 1).addDays(i);
        t->appendRecord(row);
    }
    char16_t buffer[128];
    for (int r = 0; r < t->recordCount(); ++r) {
        const char* rec = t->recordData(r);
        for (int f = 0; f < int(t->fields().size()); ++f) {
            const TableFieldDef& def = t->fields()[size_t(f)];
            const char* p = rec + t->fieldOffset(f);
            const int w = t->fieldWidth(f);
            const QVariant v = t->value(r, f);
            switch (def.type) {
            case ftString: {
                QCOMPARE(t->text(p, w), v.toString());
                const int n = t->decodeText(p, w, buffer);
                QCOMPARE(QString(reinterpret_cast<const QChar*>(buffer), n), v.toString());
                break;
            }
            case ftSmallint:
            case ftFloat: {
                double d = 0;
                QCOMPARE(DbfFile::parseNumber(p, w, &d), v.isValid());
                if (v.isValid())
                    QCOMPARE(d, v.toDouble());
                break;
            }
            case ftDate:
                QCOMPARE(DbfFile::date(p), v.toDate());
                break;
            default:
                QFAIL(qPrintable(def.name));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestDbfFile)
#include "tst_dbffile.moc"
