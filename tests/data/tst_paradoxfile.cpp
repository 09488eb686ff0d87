// ParadoxFile on the tables it creates: the program's own staff tables,
// values of every type it writes (read back by us and by pxlib), the
// auto-increment counter, in-place updates, appends and deletes against a
// model, read-only opens, refused layouts, special files where a table is
// expected, writes that fail part way.
#include "ParadoxTestSupport.h"
#include "SpecialFiles.h"
#include "data/DatabaseError.h"
#include "data/FileReplacement.h"
#include "data/paradox/ParadoxFile.h"
#include "data/paradox/StaffTables.h"
#include "support/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

extern "C" {
#include <paradox.h>
}

using namespace ParadoxTestSupport;

namespace {

// Collects field 0 (Code) of every record as an int, in record order, so a whole table's codes can
// be compared with one list.
std::vector<int> codes(const TableFile& table)
{
    std::vector<int> out;
    for (int r = 0; r < table.recordCount(); ++r)
        out.push_back(table.value(r, 0).toInt());
    return out;
}

// The Name field of every record of a staff table.
QStringList staffNames(const TableFile& table)
{
    QStringList out;
    for (int r = 0; r < table.recordCount(); ++r)
        out << table.value(r, 1).toString();
    return out;
}

// Steps of a replacement as the tests name them.
const char* stepName(FileReplacement::Step step)
{
    // Gives each replacement step a lowercase name that appears in data row names and failure
    // messages; a value outside the four cases yields "?".
    switch (step) {
    case FileReplacement::Step::Create:
        return "create";
    case FileReplacement::Step::Copy:
        return "copy";
    case FileReplacement::Step::Write:
        return "write";
    case FileReplacement::Step::Commit:
        return "commit";
    }
    return "?";
}

} // namespace

// Registers the step enum with Qt's meta-type system so QTest data columns and QFETCH can carry it
// directly.
Q_DECLARE_METATYPE(FileReplacement::Step)

class TestParadoxFile : public QObject
{
    Q_OBJECT

private slots:
    // Each slot runs as a QtTest test; a slot ending in _data only fills the table of rows its
    // namesake then runs once per row.
    void staffTablesAreCreatedOnce();
    void staffTableLayouts();
    void cyrillicTextIsStoredAsCp1251();
    void loginMapRoundTrips();
    void autoIncrement_data();
    void autoIncrement();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void pxlibReadsWhatWeWrite();
    void refusedValuesWriteNothing_data();
    void refusedValuesWriteNothing();
    void updateWritesOnlyTheFieldsWritten();
    void editsMatchAModel();
    void deletesPackTheBlocks();
    void emptyTableWithEmptyBlocks();
    void readOnlyRefusesWrites_data();
    void readOnlyRefusesWrites();
    void refreshSeesAnotherWriter();
    void createRefuses_data();
    void createRefuses();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void failedWritesLeaveTheTable_data();
    void failedWritesLeaveTheTable();
    void failedCreateKeepsTheOldTable();
    void writesKeepTheFilesPermissionsAndLinks();
};

void TestParadoxFile::staffTablesAreCreatedOnce()
{
    QTemporaryDir dir;
    // The first call on an empty folder makes all three tables and returns their paths in the
    // order users, ip, login.
    const QStringList created = ensureStaffTables(dir.path());
    QCOMPARE(created, QStringList({dir.filePath(QStringLiteral("users.db")),
                                   dir.filePath(QStringLiteral("ip.db")),
                                   dir.filePath(QStringLiteral("login.db"))}));
    // One record goes into users.db, and the handle is released before the second call, so that
    // call sees the record on disk.
    auto users = ParadoxFile::open(created[0], false);
    users->appendRecord({QVariant(), QStringLiteral("Иванов Иван")});
    users.reset();

    // Existing tables stay as they are, whatever the letter case of their names.
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("ip.db")),
                          dir.filePath(QStringLiteral("IP.DB"))));
    // An empty list means nothing was made again: IP.DB counts as the existing ip.db, and users.db
    // keeps its record.
    QCOMPARE(ensureStaffTables(dir.path()), QStringList());
    QCOMPARE(ParadoxFile::open(created[0], true)->recordCount(), 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ip.db"))));

    // Two folder levels that do not exist make the call fail, and its error text must name that
    // path.
    const QString missing = dir.filePath(QStringLiteral("no/such/dir"));
    const QString message = errorOf([&] { ensureStaffTables(missing); });
    QVERIFY2(message.contains(missing), qPrintable(message));
}

void TestParadoxFile::staffTableLayouts()
{
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    struct Expected
    {
        const char* file;
        QStringList names;
        std::vector<TFieldType> types;
        std::vector<int> sizes;
    };
    // Only the string fields carry a width; auto-increment and integer fields have size 0 in the
    // layout the table reports.
    const Expected tables[] = {
        {"users.db", {"Code", "Name"}, {ftAutoInc, ftString}, {0, 50}},
        {"ip.db", {"Code", "IP", "UserCode"}, {ftAutoInc, ftString, ftInteger}, {0, 15, 0}},
        {"login.db", {"Code", "Login", "UserCode"}, {ftAutoInc, ftString, ftInteger}, {0, 64, 0}},
    };
    for (const Expected& e : tables) {
        const QString path = dir.filePath(QString::fromLatin1(e.file));
        const auto table = ParadoxFile::open(path, true);
        // Field count, names, types and sizes are checked in order, so reordering a staff layout
        // fails here.
        QCOMPARE(int(table->fields().size()), int(e.names.size()));
        for (size_t i = 0; i < table->fields().size(); ++i) {
            QCOMPARE(table->fields()[i].name, e.names[int(i)]);
            QCOMPARE(table->fields()[i].type, e.types[i]);
            QCOMPARE(table->fields()[i].size, e.sizes[i]);
        }
        QCOMPARE(table->recordCount(), 0);
        QVERIFY(!table->isKeyed());
        // Version, code page and the unkeyed flag come from the parsed header, and the raw bytes
        // below confirm them independently.
        QCOMPARE(table->fileVersion(), 70);
        QCOMPARE(table->codePage(), 1251);
        // The header itself: unkeyed data file, code page 1251 at 0x6A.
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(int(bytes.at(4)), 2);
        QCOMPARE(u16(bytes, 0x6A), 1251);
    }
}

void TestParadoxFile::cyrillicTextIsStoredAsCp1251()
{
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    const QStringList names = {QStringLiteral("Иванов Иван"), QStringLiteral("Пётр Ёлкин"),
                               QStringLiteral("Щукина Элеонора Юрьевна")};
    {
        // The writer is scoped so it is gone before the read-only open reads the file back.
        auto users = ParadoxFile::open(path, false);
        for (const QString& n : names)
            users->appendRecord({QVariant(), n});
    }
    const auto users = ParadoxFile::open(path, true);
    QCOMPARE(users->recordCount(), names.size());
    const QByteArray bytes = fileBytes(path);
    for (int r = 0; r < names.size(); ++r) {
        QCOMPARE(users->value(r, 1).toString(), names[r]);
        // Each name must be present in the file as CP1251 bytes and absent as UTF-8, which shows
        // the text is transcoded rather than written raw.
        QVERIFY(bytes.contains(CodePage(1251).encode(names[r])));
        QVERIFY(!bytes.contains(names[r].toUtf8()));
    }
}

void TestParadoxFile::loginMapRoundTrips()
{
    // Logins as a log may name them, written to the login map, changed,
    // deleted and read back from the file by a new open.
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("login.db"));
    // A login exactly as wide as the Login field, used to check both the full width and the cut of
    // anything longer.
    const QString longest(StaffTables::kLoginWidth, QLatin1Char('x'));
    const struct
    {
        QString login;
        QVariant owner;
        QString stored; // as read back
    } entries[] = {
        {QStringLiteral("ivanov"), 5, QStringLiteral("ivanov")},
        {QStringLiteral("OFFICE\\petrov"), 2, QStringLiteral("OFFICE\\petrov")},
        {QStringLiteral("Сидорова"), 7, QStringLiteral("Сидорова")},
        {QStringLiteral("o'brien"), QVariant(), QStringLiteral("o'brien")},
        {longest, 1, longest},
        {longest + QStringLiteral("yz"), 1, longest}, // cut to the field's width
    };
    {
        // Codes are given out 1 to 6 in append order; record 1 then gets UserCode 9 and record 3
        // (o'brien, code 4) is deleted.
        auto map = ParadoxFile::open(path, false);
        for (const auto& e : entries)
            map->appendRecord({QVariant(), e.login, e.owner});
        map->writeRecord(1, {{2, 9}});
        map->deleteRecord(3);
    }
    // A fresh read-only open, so the check reads the file, not state left in the writer.
    const auto map = ParadoxFile::open(path, true);
    QStringList rows;
    // Each record becomes "Code|Login|UserCode"; a null UserCode turns into an empty string, as
    // does the null owner in the expected rows.
    for (int r = 0; r < map->recordCount(); ++r)
        rows << QStringLiteral("%1|%2|%3")
                    .arg(map->value(r, 0).toString(), map->value(r, 1).toString(),
                         map->value(r, 2).toString());
    QStringList expected;
    // Expected rows skip the deleted index 3 but keep i + 1 as the code, so the gap at code 4 must
    // stay: codes are not renumbered after a delete.
    for (int i = 0; i < int(std::size(entries)); ++i) {
        if (i == 3)
            continue;
        // Only entry 1 was updated, to owner 9; the others keep the owner they were appended with.
        const QString owner = i == 1 ? QStringLiteral("9") : entries[i].owner.toString();
        expected << QStringLiteral("%1|%2|%3").arg(i + 1).arg(entries[i].stored, owner);
    }
    QCOMPARE(rows, expected);
    // Text in the file is CP1251, as in the other staff tables.
    QVERIFY(fileBytes(path).contains(CodePage(1251).encode(QStringLiteral("Сидорова"))));
}

void TestParadoxFile::autoIncrement_data()
{
    // Steps: a append (Code null), eN append with Code N, dN delete record
    // N, uI=N write Code N into record I, r reopen, cN set the header's
    // counter to N in the file (another program's doing) and reopen.
    QTest::addColumn<QString>("steps");
    // Expected Code values, in the order the records stand after the last step.
    QTest::addColumn<QList<int>>("expected"); // codes in record order
    // The counter the open table reports and the value stored in the header at 0x49 once the table
    // is closed.
    QTest::addColumn<int>("counter");
    QTest::newRow("numbers from 1") << "a a a" << QList<int>{1, 2, 3} << 3;
    QTest::newRow("after reopen") << "a a r a" << QList<int>{1, 2, 3} << 3;
    // Deleting record 2 (code 3) does not give 3 back: the next append gets 4, so the counter runs
    // past every code it has issued.
    QTest::newRow("last deleted is not reused") << "a a a d2 a" << QList<int>{1, 2, 4} << 4;
    QTest::newRow("nor after reopen") << "a a a d2 r a r" << QList<int>{1, 2, 4} << 4;
    // Both records are deleted, and the reopen reads the counter from the header, so the append
    // gets 3 although the table was empty.
    QTest::newRow("all deleted") << "a a d0 d0 r a" << QList<int>{3} << 3;
    // An explicit Code of 10 moves the counter, so the next null Code becomes 11.
    QTest::newRow("explicit number") << "a e10 a" << QList<int>{1, 10, 11} << 11;
    // Writing Code 50 into record 0 moves the counter to 50, so the next append gets 51.
    QTest::newRow("written number") << "a a u0=50 a" << QList<int>{50, 2, 51} << 51;
    // With the header counter forced to 0 but codes up to 3 in the records, the next append still
    // gets 4 and the counter ends at 4.
    QTest::newRow("counter behind the records") << "a a a c0 a" << QList<int>{1, 2, 3, 4} << 4;
    // A header counter of 40 that is ahead of the only code (1) is honoured: the next append gets
    // 41.
    QTest::newRow("counter ahead of the records") << "a c40 a" << QList<int>{1, 41} << 41;
}

void TestParadoxFile::autoIncrement()
{
    QFETCH(QString, steps);
    QFETCH(QList<int>, expected);
    QFETCH(int, counter);
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    auto users = ParadoxFile::open(path, false);
    // Steps are separated by single spaces; the first character picks the action and the rest
    // (arg) is its number.
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        const QString arg = step.mid(1);
        switch (step[0].toLatin1()) {
        // A null Code asks for the next number; the step text itself is stored as Name.
        // appendRecord must return the index of the new record, which is the previous count.
        case 'a': {
            const int count = users->recordCount();
            QCOMPARE(users->appendRecord({QVariant(), step}), count);
            break;
        }
        case 'e':
            users->appendRecord({arg.toInt(), step});
            break;
        case 'd':
            // The argument is a 0-based record index, not a code: "d0 d0" removes the first record
            // twice.
            users->deleteRecord(arg.toInt());
            break;
        case 'u':
            // "uI=N": the text before '=' is the record index and the text after it is the new
            // Code value, written to field 0 only.
            users->writeRecord(arg.section('=', 0, 0).toInt(), {{0, arg.section('=', 1).toInt()}});
            break;
        case 'c': {
            // The table is closed before the raw edit so that no open handle writes the header
            // back over it; the reopen then reads the edited counter.
            users.reset();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(0x49));
            // Four little-endian bytes at 0x49 replace the stored counter, as another program
            // writing the header would.
            file.write(le(4, quint32(arg.toInt())));
            file.close();
            users = ParadoxFile::open(path, false);
            break;
        }
        case 'r':
            users = ParadoxFile::open(path, false);
            break;
        }
    }
    QCOMPARE(codes(*users), std::vector<int>(expected.begin(), expected.end()));
    QCOMPARE(users->autoIncrementCounter(), qint64(counter));
    // The table is released before the raw read so the header checked is what the file holds after
    // the last write.
    users.reset();
    QCOMPARE(i32(fileBytes(path), 0x49), counter);
}

void TestParadoxFile::valuesRoundTrip_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("read");
    // A timestamp with milliseconds, used to check that '@' keeps sub-second precision in both
    // directions.
    const QDateTime stamp(QDate(2020, 2, 1), QTime(1, 0, 1, 250));
    QTest::newRow("A") << 'A' << 10 << QVariant("abc") << QVariant("abc");
    QTest::newRow("A cyrillic") << 'A' << 10 << QVariant("ёЁ жЖ №") << QVariant("ёЁ жЖ №");
    // With width 3, "abcdef" is cut to "abc" on write rather than refused.
    QTest::newRow("A cut to width") << 'A' << 3 << QVariant("abcdef") << QVariant("abc");
    // A character CP1251 cannot represent is stored as '?', so "a中b" reads back as "a?b".
    QTest::newRow("A lacking char") << 'A' << 5 << QVariant("a中b") << QVariant("a?b");
    // An empty string is stored as null and reads back as an invalid QVariant, not as "".
    QTest::newRow("A empty is null") << 'A' << 5 << QVariant("") << QVariant();
    // A number written to a string field is converted to its text, so the read value is a QString.
    QTest::newRow("A from number") << 'A' << 5 << QVariant(42) << QVariant("42");
    QTest::newRow("S zero") << 'S' << 0 << QVariant(0) << QVariant(0);
    // -32767 is the lowest short accepted; -32768 is refused in the refusedValuesWriteNothing
    // rows.
    QTest::newRow("S lowest") << 'S' << 0 << QVariant(-32767) << QVariant(-32767);
    QTest::newRow("S highest") << 'S' << 0 << QVariant(32767) << QVariant(32767);
    QTest::newRow("I zero") << 'I' << 0 << QVariant(0) << QVariant(0);
    QTest::newRow("I lowest") << 'I' << 0 << QVariant(-2147483647) << QVariant(-2147483647);
    QTest::newRow("I highest") << 'I' << 0 << QVariant(2147483647) << QVariant(2147483647);
    // Numeric text is parsed for an integer field, so "-12" reads back as the int -12.
    QTest::newRow("I from text") << 'I' << 0 << QVariant("-12") << QVariant(-12);
    QTest::newRow("I null") << 'I' << 0 << QVariant() << QVariant();
    // Text that is only blanks counts as no value and is stored as null.
    QTest::newRow("I blank text is null") << 'I' << 0 << QVariant(" ") << QVariant();
    QTest::newRow("N zero") << 'N' << 0 << QVariant(0.0) << QVariant(0.0);
    QTest::newRow("N negative") << 'N' << 0 << QVariant(-1234.5678) << QVariant(-1234.5678);
    QTest::newRow("N tiny") << 'N' << 0 << QVariant(1e-300) << QVariant(1e-300);
    QTest::newRow("N huge negative") << 'N' << 0 << QVariant(-1e300) << QVariant(-1e300);
    QTest::newRow("$") << '$' << 0 << QVariant(12.34) << QVariant(12.34);
    QTest::newRow("D first day") << 'D' << 0 << QVariant(QDate(1, 1, 1))
                                 << QVariant(QDate(1, 1, 1));
    QTest::newRow("D last day") << 'D' << 0 << QVariant(QDate(9999, 12, 31))
                                << QVariant(QDate(9999, 12, 31));
    QTest::newRow("D leap day") << 'D' << 0 << QVariant(QDate(2024, 2, 29))
                                << QVariant(QDate(2024, 2, 29));
    QTest::newRow("D invalid is null") << 'D' << 0 << QVariant(QDate()) << QVariant();
    QTest::newRow("T midnight") << 'T' << 0 << QVariant(QTime(0, 0)) << QVariant(QTime(0, 0));
    QTest::newRow("T last ms") << 'T' << 0 << QVariant(QTime(23, 59, 59, 999))
                               << QVariant(QTime(23, 59, 59, 999));
    QTest::newRow("@") << '@' << 0 << QVariant(stamp) << QVariant(stamp);
    // A QDate written to a timestamp field reads back as a QDateTime at midnight of that day.
    QTest::newRow("@ from date") << '@' << 0 << QVariant(QDate(2020, 2, 1))
                                 << QVariant(QDateTime(QDate(2020, 2, 1), QTime(0, 0)));
    QTest::newRow("L false") << 'L' << 0 << QVariant(false) << QVariant(false);
    QTest::newRow("L true") << 'L' << 0 << QVariant(true) << QVariant(true);
}

void TestParadoxFile::valuesRoundTrip()
{
    QFETCH(char, type);
    QFETCH(int, width);
    QFETCH(QVariant, written);
    QFETCH(QVariant, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.db"));
    // A one-record table: an auto-increment Id and the field V of the row's type and width; the
    // temporary handle is dropped at the end of the statement.
    ParadoxFile::create(path,
                        {{QStringLiteral("Id"), '+', 0, 0}, {QStringLiteral("V"), type, width, 0}})
        ->appendRecord({QVariant(), written});
    const auto table = ParadoxFile::open(path, true);
    const QVariant v = table->value(0, 1);
    // Null is compared by validity alone; a non-null value must also match in meta-type, so an int
    // read back as a double fails.
    QCOMPARE(v.isValid(), read.isValid());
    if (read.isValid()) {
        QCOMPARE(v.metaType(), read.metaType());
        QCOMPARE(v, read);
    }
}

void TestParadoxFile::pxlibReadsWhatWeWrite()
{
    // pxlib's own decoders, on the records we write, as a second reader of
    // the format.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("types.db"));
    // One field of every type this program writes, so each of the other library's decoders is
    // exercised once per row.
    const std::vector<TableFieldSpec> layout = {
        {"Id", '+', 0, 0}, {"A", 'A', 20, 0}, {"S", 'S', 0, 0}, {"I", 'I', 0, 0},
        {"N", 'N', 0, 0},  {"M", '$', 0, 0},  {"D", 'D', 0, 0}, {"T", 'T', 0, 0},
        {"TS", '@', 0, 0}, {"L", 'L', 0, 0}};
    // Rows hold the extremes and zeros of each type; the third row gives Id 7 explicitly and the
    // fourth has a null string.
    const std::vector<std::vector<QVariant>> rows = {
        {QVariant(), "Ёлка", 0, 0, 0.0, 0.0, QDate(1, 1, 1), QTime(0, 0),
         QDateTime(QDate(1, 1, 1), QTime(0, 0)), false},
        {QVariant(), "abc", -1, -1, -1.5, -0.01, QDate(2018, 1, 1), QTime(10, 0),
         QDateTime(QDate(2020, 2, 1), QTime(1, 0, 1)), true},
        {7, "z", 32767, 2147483647, 1e300, 123456.78, QDate(9999, 12, 31), QTime(23, 59, 59, 999),
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), true},
        {QVariant(), QVariant(), -32767, -2147483647, -1e-300, -1e10, QDate(1970, 1, 1),
         QTime(12, 0), QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 1)), false},
    };
    {
        auto table = ParadoxFile::create(path, layout);
        for (const auto& row : rows)
            table->appendRecord(row);
    }

    pxdoc_t* doc = PX_new();
    // The other library reads through a C stdio handle, so the path is converted with the
    // platform's file-name encoding.
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    QVERIFY(doc && file);
    QCOMPARE(PX_open_fp(doc, file), 0);
    QCOMPARE(PX_get_num_records(doc), int(rows.size()));
    // One buffer holds a whole record as the library returns it; fields are then walked in layout
    // order.
    std::vector<char> record(size_t(PX_get_recordsize(doc)));
    const qint64 dayZero = 1721425; // Julian day before 1 January 0001
    // Rows 1 and 2 get 1 and 2, row 3 keeps its explicit 7, and row 4 gets 8 because the counter
    // moved to 7.
    const int ids[] = {1, 2, 7, 8}; // given out, given, given out after the given one
    for (int r = 0; r < int(rows.size()); ++r) {
        int deleted = 0;
        // deleted is an output of the call; records are read by index.
        QVERIFY(PX_get_record2(doc, r, record.data(), &deleted, nullptr));
        char* p = record.data();
        for (int f = 0; f < int(layout.size()); ++f) {
            const pxfield_t* field = PX_get_field(doc, f);
            const QVariant& v = rows[size_t(r)][size_t(f)];
            long l = 0;
            double d = 0;
            short s = 0;
            char c = 0;
            // The layout's own type code picks the decoder, so a field whose width disagrees with
            // its type shows up as a wrong value.
            switch (layout[size_t(f)].nativeType) {
            case '+':
                QVERIFY(PX_get_data_long(doc, p, field->px_flen, &l) > 0);
                QCOMPARE(int(l), ids[r]);
                break;
            case 'A':
                // String bytes run to the first zero byte or the field width; the null string of
                // row 4 must give no bytes, as encoding "" does.
                QCOMPARE(QByteArray(p, int(qstrnlen(p, uint(field->px_flen)))),
                         CodePage(1251).encode(v.toString()));
                break;
            case 'S':
                QVERIFY(PX_get_data_short(doc, p, field->px_flen, &s) > 0);
                QCOMPARE(int(s), v.toInt());
                break;
            case 'I':
                QVERIFY(PX_get_data_long(doc, p, field->px_flen, &l) > 0);
                QCOMPARE(qint64(l), v.toLongLong());
                break;
            case 'N':
            case '$':
                QVERIFY(PX_get_data_double(doc, p, field->px_flen, &d) > 0);
                QCOMPARE(d, v.toDouble());
                break;
            case 'D':
                QVERIFY(PX_get_data_long(doc, p, field->px_flen, &l) > 0);
                // Dates are a day count from dayZero: 1 January 0001 is Julian day 1721426, so it
                // is stored as 1.
                QCOMPARE(qint64(l), v.toDate().toJulianDay() - dayZero);
                break;
            case 'T':
                QVERIFY(PX_get_data_long(doc, p, field->px_flen, &l) > 0);
                QCOMPARE(qint64(l), qint64(v.toTime().msecsSinceStartOfDay()));
                break;
            case '@':
                QVERIFY(PX_get_data_double(doc, p, field->px_flen, &d) > 0);
                // Timestamps are milliseconds from dayZero: 1 January 0001 at 00:00 is 1 ×
                // 86400000 = 86400000.
                QCOMPARE(d, double((v.toDateTime().date().toJulianDay() - dayZero) * 86400000LL +
                                   v.toDateTime().time().msecsSinceStartOfDay()));
                break;
            case 'L':
                QVERIFY(PX_get_data_byte(doc, p, field->px_flen, &c) > 0);
                QCOMPARE(c != 0, v.toBool());
                break;
            }
            // Fields lie back to back in the record, so the next field starts px_flen bytes
            // further on.
            p += field->px_flen;
        }
    }
    // The document is closed before the stdio handle it reads from.
    PX_close(doc);
    PX_delete(doc);
    std::fclose(file);
}

void TestParadoxFile::refusedValuesWriteNothing_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("problem");
    const QString range = QStringLiteral("вне диапазона");
    const QString kind = QStringLiteral("не подходит");
    // The smallest value of a width is stored as zero bytes, which is null.
    QTest::newRow("S -32768") << 'S' << QVariant(-32768) << range;
    QTest::newRow("S 32768") << 'S' << QVariant(32768) << range;
    // The qint64 holds values one past the int32 range at each end, which must be refused rather
    // than wrapped.
    QTest::newRow("I -2147483648") << 'I' << QVariant(qint64(-2147483648LL)) << range;
    QTest::newRow("I 2147483648") << 'I' << QVariant(qint64(2147483648LL)) << range;
    QTest::newRow("I fraction") << 'I' << QVariant(1.5) << range;
    QTest::newRow("I text") << 'I' << QVariant("abc") << range;
    QTest::newRow("N text") << 'N' << QVariant("abc") << kind;
    QTest::newRow("N infinite") << 'N' << QVariant(std::numeric_limits<double>::infinity()) << kind;
    QTest::newRow("D text") << 'D' << QVariant("not a date") << kind;
    QTest::newRow("T text") << 'T' << QVariant("noon") << kind;
}

void TestParadoxFile::refusedValuesWriteNothing()
{
    QFETCH(char, type);
    QFETCH(QVariant, value);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.db"));
    auto table = ParadoxFile::create(
        path, {{QStringLiteral("Id"), '+', 0, 0}, {QStringLiteral("V"), type, 0, 0}});
    // A first record makes the file non-empty and moves the counter to 1, so an unchanged counter
    // later shows as the code 2.
    table->appendRecord({QVariant(), QVariant()});
    const QByteArray before = fileBytes(path);

    // The same value goes through an append and through an update of record 0; each must fail the
    // same way.
    for (const auto& write :
         std::vector<std::function<void()>>{[&] {
                                                table->appendRecord({QVariant(), value});
                                            },
                                            [&] {
                                                table->writeRecord(0, {{1, value}});
                                            }}) {
        // The error starts with the file path, names field V and carries the row's problem
        // wording.
        const QString message = errorOf(write);
        QVERIFY2(message.startsWith(path), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("поле V")), qPrintable(message));
        QVERIFY2(message.contains(problem), qPrintable(message));
        // The file bytes and the record count must be exactly as before each refused write.
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(table->recordCount(), 1);
    }
    // The counter did not move: the next record gets 2.
    table->appendRecord({});
    QCOMPARE(table->value(1, 0), QVariant(2));
}

void TestParadoxFile::updateWritesOnlyTheFieldsWritten()
{
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("ip.db"));
    auto ip = ParadoxFile::open(path, false);
    // Three records with UserCode 10, 11 and 12, so the update of record 1 changes a known value
    // (11 to 99).
    for (int i = 0; i < 3; ++i)
        ip->appendRecord({QVariant(), QStringLiteral("192.168.0.%1").arg(i), i + 10});
    const QByteArray before = fileBytes(path);
    ip->writeRecord(1, {{2, 99}});
    const QByteArray after = fileBytes(path);

    // Bytes that differ: the four of record 1's UserCode, nothing else.
    QCOMPARE(after.size(), before.size());
    QList<int> changed;
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            changed << i;
    }
    QVERIFY(!changed.isEmpty());
    // The header size is read at offset 2, then 6 bytes of block header and 23 bytes of record 0
    // (Code 4 + IP 15 + UserCode 4). Record 1's UserCode therefore lies at recordStart + 19 to +
    // 22.
    const int recordStart = u16(before, 2) + 6 + 23; // header, block header, record 0
    for (int at : changed)
        QVERIFY2(at >= recordStart + 19 && at < recordStart + 23, qPrintable(QString::number(at)));

    ip.reset();
    // A fresh read-only open shows the update on disk, and the neighbouring records and record 1's
    // IP kept their values.
    ip = ParadoxFile::open(path, true);
    QCOMPARE(ip->value(1, 2), QVariant(99));
    QCOMPARE(ip->value(1, 1), QVariant(QStringLiteral("192.168.0.1")));
    QCOMPARE(ip->value(0, 2), QVariant(10));
    QCOMPARE(ip->value(2, 2), QVariant(12));
}

void TestParadoxFile::editsMatchAModel()
{
    // Random appends, updates, deletes and reopens (fixed seed) over more
    // records than one block holds; after every step the table reads as the
    // model, and a second reader opening the file finds it consistent.
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("ip.db"));
    struct Row
    {
        int code;
        QString ip;
        QVariant user;
    };
    // The expected contents: code, IP text and UserCode of each record, in table order.
    std::vector<Row> model;
    auto ip = ParadoxFile::open(path, false);
    // A fixed seed makes the sequence of operations the same on every run, so a failing step
    // number can be reproduced.
    QRandomGenerator random(20240229);
    // Codes follow the table's counter: each append takes the next number, and deleted numbers are
    // never given again.
    int nextCode = 1;
    for (int step = 0; step < 700; ++step) {
        // The first 200 steps only append, to fill more than one block; after that 0–3 appends,
        // 4–7 deletes, 8 updates and 9 reopens.
        const int op = step < 200 ? 0 : int(random.bounded(10));
        const int n = int(model.size());
        if (op < 4 || n == 0) {
            const Row row{nextCode++, QStringLiteral("10.0.%1.%2").arg(step / 256).arg(step % 256),
                          random.bounded(2) ? QVariant(int(random.bounded(1000))) : QVariant()};
            // The new record must land at the end, at the index equal to the previous count.
            QCOMPARE(ip->appendRecord({QVariant(), row.ip, row.user}), n);
            model.push_back(row);
        } else if (op < 8) {
            const int r = int(random.bounded(n));
            ip->deleteRecord(r);
            // Deletion closes the gap: the records after r move one index down, as erase does in
            // the model.
            model.erase(model.begin() + r);
        } else if (op < 9) {
            const int r = int(random.bounded(n));
            model[size_t(r)].ip = QStringLiteral("ip %1").arg(step);
            model[size_t(r)].user = step;
            // Both IP and UserCode are updated; Code keeps its value, so the model's code is left
            // unchanged.
            ip->writeRecord(r, {{1, model[size_t(r)].ip}, {2, step}});
        } else {
            // The reopen drops the old handle, and the new one must read the same model from the
            // file.
            ip = ParadoxFile::open(path, false);
        }
        // Compares count and every field with the model; it is reused for the open table and for a
        // separate reader.
        const auto check = [&](const TableFile& table) {
            QCOMPARE(table.recordCount(), int(model.size()));
            for (int r = 0; r < int(model.size()); ++r) {
                QCOMPARE(table.value(r, 0), QVariant(model[size_t(r)].code));
                QCOMPARE(table.value(r, 1), QVariant(model[size_t(r)].ip));
                QCOMPARE(table.value(r, 2), model[size_t(r)].user);
            }
        };
        check(*ip);
        // A QCOMPARE failing inside the lambda only returns from the lambda, so the failure is
        // checked here and the step number is reported.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("step %1").arg(step)));
        // Every 50th step (49, 99, ...) a fresh read-only open checks that the file on disk alone
        // holds the model.
        if (step % 50 == 49)
            check(*ParadoxFile::open(path, true));
    }
}

void TestParadoxFile::deletesPackTheBlocks()
{
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    auto users = ParadoxFile::open(path, false);
    const QByteArray header = fileBytes(path);
    const int headerSize = u16(header, 2);
    // The block size in KiB is read from header byte 5.
    const int blockSize = uchar(header.at(5)) * 1024;
    // Each block loses 6 bytes to its header and holds whole records of the size stored at offset
    // 0; with 2 KiB blocks and 54-byte users records, (2048 − 6) / 54 = 37.
    const int perBlock = (blockSize - 6) / u16(header, 0);
    // One record more than a block holds, so the last record starts a second block.
    for (int i = 0; i < perBlock + 1; ++i)
        users->appendRecord({QVariant(), QString::number(i)});
    QCOMPARE(fileBytes(path).size(), headerSize + 2 * blockSize);

    // Deleting record 0 moves every record down one place, so perBlock records remain and fit the
    // first block; the file loses the second block.
    users->deleteRecord(0); // the second block empties
    QByteArray bytes = fileBytes(path);
    QCOMPARE(bytes.size(), headerSize + blockSize);
    QCOMPARE(u16(bytes, 0x0C), 1); // blocks in the file
    QCOMPARE(u16(bytes, 0x10), 1); // last block
    // The record count in the header must match the records left.
    QCOMPARE(i32(bytes, 0x06), perBlock);
    for (int r = 0; r < perBlock; ++r)
        QCOMPARE(users->value(r, 1).toString(), QString::number(r + 1));

    // Deleting from the end until nothing is left must shrink the file to the bare header.
    while (users->recordCount() > 0)
        users->deleteRecord(users->recordCount() - 1);
    bytes = fileBytes(path);
    QCOMPARE(bytes.size(), headerSize);
    QCOMPARE(u16(bytes, 0x0E), 0); // no first block
    QCOMPARE(ParadoxFile::open(path, true)->recordCount(), 0);
    // Appending to a table without blocks creates a block again; the new Code is perBlock + 2,
    // since perBlock + 1 codes were issued before.
    QCOMPARE(users->appendRecord({QVariant(), QStringLiteral("снова")}), 0);
    QCOMPARE(users->value(0, 0), QVariant(perBlock + 2));
}

void TestParadoxFile::emptyTableWithEmptyBlocks()
{
    // Another writer emptied the table and left its blocks in the chain.
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    {
        auto users = ParadoxFile::open(path, false);
        // 40 records span two blocks, which is checked below, so both blocks get emptied.
        for (int i = 0; i < 40; ++i)
            users->appendRecord({QVariant(), QString::number(i)});
    }
    QByteArray bytes = fileBytes(path);
    const int headerSize = u16(bytes, 2);
    const int blockSize = uchar(bytes.at(5)) * 1024;
    QCOMPARE(u16(bytes, 0x0C), 2);
    for (int block = 0; block < 2; ++block)
        bytes.replace(headerSize + block * blockSize + 4, 2, le(2, quint32(-54)));
    bytes.replace(6, 4, le(4, 0));
    writeFileBytes(path, bytes);

    auto users = ParadoxFile::open(path, false);
    // The open must read zero records from blocks that are still present.
    QCOMPARE(users->recordCount(), 0);
    QCOMPARE(users->appendRecord({QVariant(), QStringLiteral("Новый")}), 0);
    // The counter survived the emptying: 40 codes were issued, so the append gets 41.
    QCOMPARE(users->value(0, 0), QVariant(41));
    bytes = fileBytes(path);
    // Writing the new record leaves only one block in the file.
    QCOMPARE(bytes.size(), headerSize + blockSize);
    QCOMPARE(u16(bytes, 0x0C), 1);
    QCOMPARE(ParadoxFile::open(path, true)->value(0, 1), QVariant(QStringLiteral("Новый")));
}

void TestParadoxFile::readOnlyRefusesWrites_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("writeRecord") << 0;
    QTest::newRow("appendRecord") << 1;
    QTest::newRow("deleteRecord") << 2;
}

void TestParadoxFile::readOnlyRefusesWrites()
{
    QFETCH(int, operation);
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    ParadoxFile::open(path, false)->appendRecord({QVariant(), QStringLiteral("Иванов")});
    const QByteArray before = fileBytes(path);
    auto users = ParadoxFile::open(path, true);
    // The flag reported must match the read-only open.
    QVERIFY(users->isReadOnly());
    // Index 0 updates, 1 appends, 2 deletes; the data row chooses one.
    const std::function<void()> writes[] = {
        [&] {
            users->writeRecord(0, {{1, QStringLiteral("Петров")}});
        },
        [&] {
            users->appendRecord({QVariant(), QStringLiteral("Петров")});
        },
        [&] { users->deleteRecord(0); }};
    // The refusal names the file and says it is read-only, without touching the file or the cached
    // record.
    const QString message = errorOf(writes[operation]);
    QVERIFY2(message.startsWith(path), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("только для чтения")), qPrintable(message));
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(users->value(0, 1).toString(), QStringLiteral("Иванов"));
}

void TestParadoxFile::refreshSeesAnotherWriter()
{
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    // Both handles are open before any write, so the reader's view is what it read at open.
    auto reader = ParadoxFile::open(path, true);
    auto writer = ParadoxFile::open(path, false);
    writer->appendRecord({QVariant(), QStringLiteral("Первый")});
    // The reader does not see the writer's record until refresh re-reads the file.
    QCOMPARE(reader->recordCount(), 0);
    reader->refresh();
    QCOMPARE(reader->recordCount(), 1);
    QCOMPARE(reader->value(0, 1).toString(), QStringLiteral("Первый"));
    // An update of an existing record is picked up by refresh as well, not only a change in the
    // count.
    writer->writeRecord(0, {{1, QStringLiteral("Второй")}});
    reader->refresh();
    QCOMPARE(reader->value(0, 1).toString(), QStringLiteral("Второй"));
}

void TestParadoxFile::createRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("problem");
    // "code" differs from the first field "Code" only in letter case, and counts as the same name.
    QTest::newRow("duplicate name") << "code" << 'I' << 0 << "дважды";
    QTest::newRow("memo type") << "Memo" << 'M' << 10 << "тип";
    QTest::newRow("unknown type") << "X" << 'Q' << 0 << "тип";
    // A string field needs a width from 1 to 255; both 0 and 256 are refused.
    QTest::newRow("empty string width") << "Name" << 'A' << 0 << "длина";
    QTest::newRow("string too wide") << "Name" << 'A' << 256 << "длина";
    // The layout already starts with an auto-increment Code, so another '+' is one too many.
    QTest::newRow("second auto-increment") << "Other" << '+' << 0 << "автоинкремент";
    // A name that is only blank counts as empty.
    QTest::newRow("empty name") << " " << 'I' << 0 << "имя";
    // 26 characters is one too many for a field name.
    QTest::newRow("name too long") << QString(26, QLatin1Char('N')) << 'I' << 0 << "имя";
    QTest::newRow("name outside 1251") << "名字" << 'I' << 0 << "имя";
}

void TestParadoxFile::createRefuses()
{
    QFETCH(QString, name);
    QFETCH(char, type);
    QFETCH(int, width);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    // Every layout starts with an auto-increment Code and adds the row's field as the second.
    const QString message = errorOf([&] {
        ParadoxFile::create(path, {{QStringLiteral("Code"), '+', 0, 0}, {name, type, width, 0}});
    });
    QVERIFY2(message.startsWith(path), qPrintable(message));
    QVERIFY2(message.contains(problem), qPrintable(message));
    // A refused layout must not leave a file behind.
    QVERIFY(!QFile::exists(path));
}

void TestParadoxFile::specialFilesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readOnly");
    // Each kind of special file is tried both read-only and for writing.
    for (const char* kind : {"named pipe", "folder", "link to a device"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, read-only").arg(kind)))
            << QString::fromLatin1(kind) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, for writing").arg(kind)))
            << QString::fromLatin1(kind) << false;
    }
}

void TestParadoxFile::specialFilesAreRefused()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes and devices in folders are Unix's");
#else
    QFETCH(QString, kind);
    QFETCH(bool, readOnly);
    // Opening a pipe for reading waits for a writer; a device reads without end.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users.db"));
    // The special file takes the table's name: a FIFO, a folder, or a symbolic link to /dev/zero.
    if (kind == QLatin1String("named pipe"))
        QVERIFY(SpecialFiles::makeFifo(path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    // The open runs under the helper's watchdog, so an open that blocks is reported rather than
    // hanging the test.
    const SpecialFiles::Outcome outcome =
        SpecialFiles::openWithWatchdog(path, [&] { ParadoxFile::open(path, readOnly); });
    QVERIFY2(!outcome.blocked, "the open waited for a writer of the pipe");
    // The open must be refused with an error naming the path and saying it is not a regular file.
    QVERIFY2(outcome.refused, qPrintable(outcome.message));
    QVERIFY2(outcome.message.startsWith(path), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(QStringLiteral("не обычный файл")),
             qPrintable(outcome.message));
#endif
}

namespace {

// The six table changes whose failures are simulated, two of them chosen to cross a block
// boundary.
enum Operation { Update, UpdateCounter, Append, AppendNewBlock, Delete, DeleteLastBlock };

// Records of the staff table before the operation: the appends into a new
// block and the delete that frees the last block need a full first block.
int recordsFor(Operation operation, int perBlock)
{
    switch (operation) {
    case AppendNewBlock:
        // A full first block makes the next append open a second block.
        return perBlock;
    case DeleteLastBlock:
        // One record in a second block; deleting record 0 moves it down and frees that block.
        return perBlock + 1;
    default:
        // Three records suffice for the changes that stay within one block.
        return 3;
    }
}

// Carries out the operation once on the given table; it is used for counting writes, for the
// failing runs and for the retries.
void run(Operation operation, TableFile& table)
{
    switch (operation) {
    case Update:
        // Changes Name of record 1, which the retry check sees as a changed name list.
        table.writeRecord(1, {{1, QStringLiteral("Изменён")}});
        break;
    case UpdateCounter: // the record and the header's counter
        table.writeRecord(1, {{0, 500}, {1, QStringLiteral("Изменён")}});
        break;
    case Append:
    case AppendNewBlock:
        table.appendRecord({QVariant(), QStringLiteral("Новый")});
        break;
    case Delete:
    case DeleteLastBlock:
        table.deleteRecord(0);
        break;
    }
}

} // namespace

void TestParadoxFile::failedWritesLeaveTheTable_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<FileReplacement::Step>("step");
    // Six operations times four steps give 24 rows, named like "append in a new block, commit".
    const std::pair<const char*, Operation> operations[] = {
        {"update", Update}, {"update with counter", UpdateCounter},
        {"append", Append}, {"append in a new block", AppendNewBlock},
        {"delete", Delete}, {"delete freeing a block", DeleteLastBlock}};
    for (const auto& [name, operation] : operations) {
        for (FileReplacement::Step step :
             {FileReplacement::Step::Create, FileReplacement::Step::Copy,
              FileReplacement::Step::Write, FileReplacement::Step::Commit})
            QTest::addRow("%s, %s", name, stepName(step)) << int(operation) << step;
    }
}

void TestParadoxFile::failedWritesLeaveTheTable()
{
    // The write fails at the step (a write step: at each of the operation's
    // writes in turn, as a full disk would). The file keeps every byte, the
    // error names the file and the reason, no temporary file is left, the
    // open table reads what it read before, and the same operation then
    // succeeds through it.
    QFETCH(int, operation);
    QFETCH(FileReplacement::Step, step);
    const auto op = Operation(operation);
    const QString reason = QStringLiteral("нет места на диске");

    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    const QByteArray empty = fileBytes(path);
    // Records per block, from the empty table's header: block size in KiB at byte 5, less the
    // 6-byte block header, divided by the record size at offset 0.
    const int perBlock = (uchar(empty.at(5)) * 1024 - 6) / u16(empty, 0);
    QStringList names;
    {
        auto users = ParadoxFile::open(path, false);
        // Names are kept in order so the table can be compared with them after each failure.
        for (int i = 0; i < recordsFor(op, perBlock); ++i) {
            names << QStringLiteral("Сотрудник %1").arg(i);
            users->appendRecord({QVariant(), names.back()});
        }
    }
    // The exact bytes and the folder listing, including hidden files, before any failing write.
    const QByteArray before = fileBytes(path);
    const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // How many writes the operation makes: on a copy, without faults.
    int writes = 0;
    {
        QTemporaryDir scratch;
        const QString copy = scratch.filePath(QStringLiteral("users.db"));
        QVERIFY(QFile::copy(path, copy));
        auto users = ParadoxFile::open(copy, false);
        // A hook that returns an empty string lets every step succeed and only counts the Write
        // steps.
        ScopedFileFault count([&](FileReplacement::Step s) {
            writes += s == FileReplacement::Step::Write;
            return QString();
        });
        run(op, *users);
    }
    // An operation that never reaches a Write step would leave the Write rows untested, so zero
    // writes fails.
    QVERIFY(writes > 0);

    // For the Write step each write is failed in turn (the nth on attempt n); the other steps are
    // failed at their first occurrence only.
    const int attempts = step == FileReplacement::Step::Write ? writes : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const QString context = QStringLiteral("%1 %2").arg(stepName(step)).arg(attempt);
        // The table is opened and read before the fault is installed, so the names it holds were
        // read before the failed write.
        auto users = ParadoxFile::open(path, false);
        QCOMPARE(staffNames(*users), names); // read before the write, cached
        int seen = 0;
        QString message;
        {
            // Only the attempt-th occurrence of the chosen step fails, with the reason text; every
            // other step passes.
            ScopedFileFault fault([&](FileReplacement::Step s) {
                return s == step && ++seen == attempt ? reason : QString();
            });
            message = errorOf([&] { run(op, *users); });
        }
        // The error starts with "path: " and carries both the reason and the phrase saying the
        // table was not changed.
        QVERIFY2(message.startsWith(path + QStringLiteral(": ")), qPrintable(context));
        QVERIFY2(message.contains(reason) &&
                     message.contains(QStringLiteral("таблица не изменена")),
                 qPrintable(context + QStringLiteral(": ") + message));
        // Byte-for-byte the file is as before, and the folder listing shows no temporary file
        // left.
        QVERIFY2(fileBytes(path) == before, qPrintable(context));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), entries);
        // The open table, and a fresh reader of the file, still read the names from before the
        // failure.
        QCOMPARE(staffNames(*users), names);
        QCOMPARE(staffNames(*ParadoxFile::open(path, true)), names);

        // Nothing of the failed write lingers: the operation goes through now.
        run(op, *users);
        // After the retry the open table and a fresh reader agree, and the change did happen.
        const QStringList after = staffNames(*ParadoxFile::open(path, true));
        QCOMPARE(staffNames(*users), after);
        QVERIFY(after != names);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), entries);
        // The handle is released and the old bytes are written back so the next attempt starts
        // from the same file.
        users.reset();
        writeFileBytes(path, before);
    }
}

void TestParadoxFile::failedCreateKeepsTheOldTable()
{
    // Creating a table over an existing one replaces it only when the new
    // one is wholly written.
    QTemporaryDir dir;
    ensureStaffTables(dir.path());
    const QString path = dir.filePath(QStringLiteral("users.db"));
    ParadoxFile::open(path, false)->appendRecord({QVariant(), QStringLiteral("Иванов")});
    const QByteArray before = fileBytes(path);
    // The three steps tried here are Create, Copy and Commit; each fails the create, and the old
    // table must survive it.
    for (FileReplacement::Step step : {FileReplacement::Step::Create, FileReplacement::Step::Copy,
                                       FileReplacement::Step::Commit}) {
        ScopedFileFault fault([&](FileReplacement::Step s) {
            return s == step ? QStringLiteral("нет места на диске") : QString();
        });
        const QString message =
            errorOf([&] { ParadoxFile::create(path, StaffTables::usersLayout()); });
        // Each failure names the file and the reason, and leaves the old bytes, including the
        // record, in place.
        QVERIFY2(message.startsWith(path + QStringLiteral(": ")), stepName(step));
        QVERIFY2(message.contains(QStringLiteral("нет места на диске")), qPrintable(message));
        QVERIFY2(fileBytes(path) == before, stepName(step));
    }
    // Without a fault the create succeeds and replaces the table with an empty one, as a fresh
    // open confirms.
    QCOMPARE(ParadoxFile::create(path, StaffTables::usersLayout())->recordCount(), 0);
    QCOMPARE(ParadoxFile::open(path, true)->recordCount(), 0);
}

void TestParadoxFile::writesKeepTheFilesPermissionsAndLinks()
{
    // A write puts a new file in the table's place: it has the old one's
    // permissions, and a table reached through a symbolic link stays
    // linked, its target written.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
    ensureStaffTables(dir.filePath(QStringLiteral("data")));
    const QString target = dir.filePath(QStringLiteral("data/users.db"));
    // Read and write for the owner and for the user, read for the group: a set a fresh file would
    // not have.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                           QFile::WriteUser | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    const QString link = dir.filePath(QStringLiteral("users.db"));
    // Creating the link can fail where symbolic links are not supported, and the test is skipped
    // there.
    if (!QFile::link(target, link))
        QSKIP("no symbolic links here");

    // The table is opened through the link, so both the append and the update replace the file the
    // link points to.
    auto users = ParadoxFile::open(link, false);
    users->appendRecord({QVariant(), QStringLiteral("Иванов")});
    users->writeRecord(0, {{1, QStringLiteral("Петров")}});
    // The link must still be a link and point at the same target path, not have been replaced by a
    // regular file.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // The replaced target keeps the permissions set above.
    QCOMPARE(QFile::permissions(target), permissions);
    QCOMPARE(staffNames(*ParadoxFile::open(target, true)), QStringList{"Петров"});
    // The data folder holds only the three tables, so no temporary file is left next to the
    // target.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
             QStringList({"ip.db", "login.db", "users.db"}));
}

// Runs every private slot of the test class without creating a GUI application object.
QTEST_GUILESS_MAIN(TestParadoxFile)
#include "tst_paradoxfile.moc"
