// ParadoxFile on tables it did not write: copies of other programs' tables
// (keyed, with blobs, of an older format, with secondary indexes) take the
// writes they can and refuse the others; damaged tables are refused with an
// error naming the file and the problem.
#include "ParadoxTestSupport.h"
#include "data/DatabaseError.h"
#include "data/paradox/ParadoxFile.h"
#include "data/paradox/StaffTables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace ParadoxTestSupport;

class TestParadoxForeign : public QObject
{
    Q_OBJECT

private slots:
    void keyedTableTakesUpdatesOfOtherFields();
    void blobFieldsAreNotWritten();
    void writesToAnOlderFormat();
    void secondaryIndexesBlockWrites();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void olderTableWithTheLaterNoKeyMarkIsEncrypted();
};

void TestParadoxForeign::keyedTableTakesUpdatesOfOtherFields()
{
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("paradoxdriver/CUSTOMER.DB"));
    auto table = ParadoxFile::open(path, false);
    QVERIFY(table->isKeyed());
    QCOMPARE(table->primaryKeyFields(), 1);
    const int count = table->recordCount();
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { table->appendRecord({}); }, [&] { table->deleteRecord(0); },
             [&] {
                 table->writeRecord(0, {{0, 999}});
             }}) {
        const QString message = errorOf(write);
        QVERIFY2(message.contains(QStringLiteral("ключ")), qPrintable(message));
    }
    // Code page 1252 in this header: é is one byte there.
    table->writeRecord(3, {{1, QStringLiteral("Chloé")}});
    table = ParadoxFile::open(path, true);
    QCOMPARE(table->recordCount(), count);
    QCOMPARE(table->value(3, 1).toString(), QStringLiteral("Chloé"));
    QVERIFY(fileBytes(path).contains("Chlo\xe9"));
    QCOMPARE(table->value(3, 0), QVariant(4));
}

void TestParadoxForeign::blobFieldsAreNotWritten()
{
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("paradoxdriver/memo.db"));
    auto table = ParadoxFile::open(path, false);
    const QByteArray before = fileBytes(path);
    const QString message = errorOf([&] { table->writeRecord(1, {{1, QStringLiteral("x")}}); });
    QVERIFY2(message.contains(QStringLiteral("не поддерживается")), qPrintable(message));
    QCOMPARE(fileBytes(path), before);
    // The part inside the record reads; the rest lives in the .MB file.
    QCOMPARE(table->value(1, 1).toString(), QStringLiteral("01234567890\n"));
    QCOMPARE(table->value(0, 1), QVariant());
}

void TestParadoxForeign::writesToAnOlderFormat()
{
    // A Paradox 3.5 table of another program, unkeyed.
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("paradoxdriver/date35.db"));
    auto table = ParadoxFile::open(path, false);
    QCOMPARE(table->fileVersion(), 35);
    std::vector<QVariant> dates;
    for (int r = 0; r < table->recordCount(); ++r)
        dates.push_back(table->value(r, 0));
    table->appendRecord({QDate(1999, 12, 31)});
    table->writeRecord(0, {{0, QDate(2000, 1, 1)}});
    table->deleteRecord(1);
    dates.push_back(QDate(1999, 12, 31));
    dates[0] = QDate(2000, 1, 1);
    dates.erase(dates.begin() + 1);
    table = ParadoxFile::open(path, true);
    QCOMPARE(table->recordCount(), int(dates.size()));
    for (int r = 0; r < table->recordCount(); ++r)
        QCOMPARE(table->value(r, 0), dates[size_t(r)]);
}

void TestParadoxForeign::secondaryIndexesBlockWrites()
{
    // Writes would leave a secondary index (another program's) out of date.
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("paradoxdriver/date35.db"));
    QFile index(dir.filePath(QStringLiteral("DATE35.X01")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.close();
    auto table = ParadoxFile::open(path, false);
    const QByteArray before = fileBytes(path);
    for (const auto& write :
         std::vector<std::function<void()>>{[&] { table->appendRecord({QDate(2000, 1, 1)}); },
                                            [&] {
                                                table->writeRecord(0, {{0, QDate(2000, 1, 1)}});
                                            },
                                            [&] { table->deleteRecord(0); }}) {
        const QString message = errorOf(write);
        QVERIFY2(message.contains(QStringLiteral("вторичные индексы")), qPrintable(message));
    }
    QCOMPARE(fileBytes(path), before);
    QVERIFY(table->value(0, 0).toDate().isValid());
}

void TestParadoxForeign::damagedFilesAreRefused_data()
{
    // A users.db of three blocks (header size h, block size b), damaged: cut
    // to a length (-1: not cut), or bytes put at an offset (block 0: the
    // header; block n: from the start of data block n).
    QTest::addColumn<int>("cutTo");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty file") << 0 << 0 << 0 << QByteArray() << "короче заголовка";
    QTest::newRow("cut header") << 0x40 << 0 << 0 << QByteArray() << "короче заголовка";
    QTest::newRow("cut data") << 5000 << 0 << 0 << QByteArray() << "короче";
    QTest::newRow("index file type") << -1 << 0 << 4 << le(1, 1) << "не таблица";
    QTest::newRow("unknown version") << -1 << 0 << 0x39 << le(1, 0x20) << "версия";
    QTest::newRow("block size 0") << -1 << 0 << 5 << le(1, 0) << "размер блока";
    QTest::newRow("record size 0") << -1 << 0 << 0 << le(2, 0) << "размер записи";
    QTest::newRow("record size off") << -1 << 0 << 0 << le(2, 55) << "сумма размеров";
    QTest::newRow("header past the file") << -1 << 0 << 2 << le(2, 0xFFFF) << "размер заголовка";
    QTest::newRow("no fields") << -1 << 0 << 0x21 << le(2, 0) << "число полей";
    QTest::newRow("unknown field type") << -1 << 0 << 0x78 << le(1, 7) << "неизвестный тип";
    QTest::newRow("impossible width") << -1 << 0 << 0x79 << le(1, 3) << "невозможный размер";
    QTest::newRow("endless field name") << -1 << 0 << 0x18D << QByteArray(1700, 'x') << "имя поля";
    QTest::newRow("encrypted") << -1 << 0 << 0x5C << le(4, 0x12345678) << "зашифрована";
    QTest::newRow("too many records") << -1 << 0 << 6 << le(4, 1000000) << "число записей";
    QTest::newRow("records not in blocks") << -1 << 0 << 6 << le(4, 80) << "в блоках";
    QTest::newRow("first block past the file") << -1 << 0 << 0x0E << le(2, 9) << "за пределами";
    QTest::newRow("chain loop") << -1 << 2 << 0 << le(2, 1) << "замкнута";
    QTest::newRow("wrong back pointer") << -1 << 2 << 2 << le(2, 3) << "ссылается назад";
    QTest::newRow("overfull block") << -1 << 1 << 4 << le(2, 54 * 37) << "больше";
    QTest::newRow("uneven block length") << -1 << 1 << 4 << le(2, 100) << "длина данных";
    QTest::newRow("empty block") << -1 << 2 << 4 << le(2, 0xFFCA) << "пустой блок";
    QTest::newRow("chain ends early") << -1 << 2 << 0 << le(2, 0) << "последний блок";
    QTest::newRow("not a table") << -1 << 0 << 0 << QByteArray("Hello, world!\n").repeated(100)
                                 << "";
}

void TestParadoxForeign::damagedFilesAreRefused()
{
    QFETCH(int, cutTo);
    QFETCH(int, block);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    // The table is written once for all rows: every write replaces the file
    // and syncs it to the disk, which ninety appends per row would pay for.
    static const QByteArray table = [] {
        QTemporaryDir dir;
        ensureStaffTables(dir.path());
        const QString path = dir.filePath(QStringLiteral("users.db"));
        auto users = ParadoxFile::open(path, false);
        for (int i = 0; i < 90; ++i)
            users->appendRecord({QVariant(), QStringLiteral("Сотрудник %1").arg(i)});
        return fileBytes(path);
    }();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users.db"));
    QByteArray file = table;
    const int headerSize = u16(file, 2);
    const int blockSize = uchar(file.at(5)) * 1024;
    QCOMPARE(u16(file, 0x0C), 3);
    QCOMPARE(u16(file, 0), 54); // the rows above count on the layout of users.db
    if (cutTo >= 0)
        file.truncate(cutTo);
    const int at = block == 0 ? offset : headerSize + (block - 1) * blockSize + offset;
    file.replace(at, bytes.size(), bytes);
    writeFileBytes(path, file);

    for (bool readOnly : {true, false}) {
        const QString message = errorOf([&] { ParadoxFile::open(path, readOnly); });
        QVERIFY2(message.startsWith(path + QStringLiteral(": ")), qPrintable(message));
        QVERIFY2(message.contains(problem), qPrintable(message));
    }
}

void TestParadoxForeign::olderTableWithTheLaterNoKeyMarkIsEncrypted()
{
    // Paradox 4 and later write 0xFF00FF00 in the 3.x key field and keep
    // their key in the data header, which a 3.x table does not have: there
    // the value is a key, and the table is encrypted (pxlib, decrypting the
    // blocks with it, walked them without end).
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("paradoxdriver/FILMS.DB"));
    QByteArray bytes = fileBytes(path);
    QCOMPARE(int(bytes.at(0x39)), 3);
    bytes.replace(0x25, 4, le(4, 0xFF00FF00));
    writeFileBytes(path, bytes);
    for (bool readOnly : {true, false}) {
        const QString message = errorOf([&] { ParadoxFile::open(path, readOnly); });
        QVERIFY2(message.startsWith(path + QStringLiteral(": ")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("зашифрована")), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(TestParadoxForeign)
#include "tst_paradoxforeign.moc"
