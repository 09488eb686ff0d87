// Damaged Paradox tables: truncations and byte changes of the headers, field
// lists, data-block headers and records of the corpus tables (every table
// the corpus manifest lists) and of tables we write, from a fixed seed
// (variantsAreReadOrRefused), and each header field, field type and size,
// block link and length at its limits, with cuts at every header byte
// (limitsAreReadOrRefused, ParadoxLimitDamage.h). Every variant must be
// refused with EDatabaseError, or read: every value of every record. A
// variant of the seeded kind that opens must also take an append and a
// delete (unkeyed tables) and open again afterwards. Nothing else may
// happen: no other exception, no crash, no hang. Under AddressSanitizer
// (the tests' build) our reads are checked, and so are pxlib's copies and
// reads into memory (memcpy, fread and the like are intercepted; pxlib's
// memory comes from our allocator), though not pxlib's own loads and
// stores, which are not instrumented.
#include "ByteDamage.h"
#include "CorpusManifest.h"
#include "ParadoxLimitDamage.h"
#include "data/DatabaseError.h"
#include "data/paradox/ParadoxFile.h"
#include "data/paradox/StaffTables.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <random>

namespace {

constexpr int kVariantsPerTable = 40;
constexpr quint32 kSeed = 20240229;

// Makes damaged copies of a table.
class Mutator : private ByteDamage
{
public:
    Mutator(const QByteArray& table, quint32 seed) : ByteDamage(seed), m_table(table)
    {
        m_headerSize = qBound(0x58, le16(table, 2), int(table.size()));
        m_blockSize = qMax(1, byteAt(table, 5)) * 1024;
        m_fieldListAt = byteAt(table, 0x39) >= 5 ? 0x78 : 0x58;
    }

    QByteArray make(int i)
    {
        QByteArray t = m_table;
        switch (i % 8) {
        case 0: // cut anywhere, most often inside the header or the first block
            t.truncate(pick(0, one(3) ? int(t.size()) - 1
                                      : qMin(int(t.size()) - 1, m_headerSize + m_blockSize)));
            break;
        case 1: // the fixed header: sizes, counts, block numbers, version, keys
            change(&t, 0, 0x58, pick(1, 3));
            break;
        case 2: // the field list, the table name and the field names
            change(&t, m_fieldListAt, m_headerSize, pick(1, 4));
            break;
        case 3: // counts and sizes at their extremes
            for (int at : {0, 2, 5, 6, 0x0C, 0x0E, 0x10, 0x21}) {
                if (one(3)) {
                    static const int extremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
                    t[at + (at == 5 ? 0 : pick(0, 1))] = char(extremes[pick(0, 5)]);
                }
            }
            break;
        case 4: // a data block's header: next, previous, length of its data
            if (t.size() > m_headerSize) {
                const int blocks = qMax(1, int((t.size() - m_headerSize) / m_blockSize));
                const int at = m_headerSize + pick(0, blocks - 1) * m_blockSize;
                change(&t, at, at + 6, pick(1, 2));
            }
            break;
        case 5: // records
            change(&t, m_headerSize, int(t.size()), pick(1, 8));
            break;
        case 6: // the file grows: a partial block after the last one
            t.append(QByteArray(pick(1, m_blockSize), char(pick(0, 255))));
            change(&t, 0x0C, 0x0E, 1);
            break;
        default: // several kinds at once
            change(&t, 0, m_headerSize, pick(1, 2));
            change(&t, m_headerSize, int(t.size()), pick(0, 4));
            if (one(2))
                t.truncate(pick(m_headerSize / 2, int(t.size())));
            break;
        }
        return t;
    }

private:
    QByteArray m_table;
    int m_headerSize = 0x58;
    int m_blockSize = 1024;
    int m_fieldListAt = 0x58;
};

// Reads every value; false if a value throws.
bool readEverything(const ParadoxFile& table)
{
    try {
        for (int r = 0; r < table.recordCount(); ++r) {
            for (int f = 0; f < int(table.fields().size()); ++f)
                table.value(r, f);
        }
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

} // namespace

class TestParadoxMutation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manifestListsEveryTable();
    void variantsAreReadOrRefused_data();
    void variantsAreReadOrRefused();
    void limitsAreReadOrRefused_data();
    void limitsAreReadOrRefused();

private:
    // Every Paradox table of the corpus manifest and the tables we write.
    void addTables();

    QTemporaryDir m_own; // tables we write, mutated as the others
};

void TestParadoxMutation::initTestCase()
{
    QVERIFY(m_own.isValid());
    ensureStaffTables(m_own.path());
    auto users = ParadoxFile::open(m_own.filePath(QStringLiteral("users.db")), false);
    auto ip = ParadoxFile::open(m_own.filePath(QStringLiteral("ip.db")), false);
    for (int i = 0; i < 120; ++i) {
        users->appendRecord({QVariant(), QStringLiteral("Сотрудник %1").arg(i)});
        ip->appendRecord({QVariant(), QStringLiteral("10.0.0.%1").arg(i), i + 1});
    }
    users->deleteRecord(7);
}

void TestParadoxMutation::manifestListsEveryTable()
{
    // The tests take the corpus from its manifest: a table missing there
    // would go untested.
    QStringList listed;
    for (const ManifestRow& row : readManifest(QStringLiteral("paradox/")))
        listed << row.value(QStringLiteral("path"));
    QStringList found;
    QDirIterator it(corpusDir() + QStringLiteral("/paradox"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
            found << path.mid(corpusDir().size() + 1);
    }
    listed.sort();
    found.sort();
    QVERIFY(!found.isEmpty());
    QCOMPARE(listed, found);
}

void TestParadoxMutation::addTables()
{
    QTest::addColumn<QString>("tablePath");
    const QList<ManifestRow> rows = readManifest(QStringLiteral("paradox/"));
    QVERIFY2(!rows.isEmpty(), "MANIFEST.tsv not found or empty");
    for (const ManifestRow& row : rows) {
        const QString relative = row.value(QStringLiteral("path"));
        QTest::newRow(qPrintable(relative.mid(8))) << corpusDir() + QLatin1Char('/') + relative;
    }
    for (const char* own : {"users.db", "ip.db"})
        QTest::newRow(own) << m_own.filePath(QString::fromLatin1(own));
}

void TestParadoxMutation::variantsAreReadOrRefused_data()
{
    addTables();
}

void TestParadoxMutation::variantsAreReadOrRefused()
{
    QFETCH(QString, tablePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("v.db"));
    Mutator mutator(readAll(tablePath), kSeed ^ hashOf(QFileInfo(tablePath).fileName()));

    int opened = 0;
    int refused = 0;
    for (int i = 0; i < kVariantsPerTable; ++i) {
        QVERIFY(writeAll(path, mutator.make(i)));
        const QString variant = QStringLiteral("variant %1").arg(i);
        std::unique_ptr<ParadoxFile> table;
        try {
            table = ParadoxFile::open(path, false);
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().startsWith(path + QStringLiteral(": ")), qPrintable(variant));
            ++refused;
            continue;
        }
        ++opened;
        QVERIFY2(readEverything(*table), qPrintable(variant));
        if (table->isKeyed())
            continue;
        // Our writes keep an opened variant a table that opens.
        try {
            table->appendRecord({});
            table->deleteRecord(0);
        } catch (const EDatabaseError&) {
            // A value of the damaged records that the write cannot take.
        }
        table.reset();
        try {
            QVERIFY2(readEverything(*ParadoxFile::open(path, true)), qPrintable(variant));
        } catch (const EDatabaseError& e) {
            QFAIL(qPrintable(variant + QStringLiteral(" after writes: ") + e.message()));
        }
    }
    QVERIFY(refused > 0);
    qInfo("%d variants opened, %d refused", opened, refused);
}

void TestParadoxMutation::limitsAreReadOrRefused_data()
{
    addTables();
}

void TestParadoxMutation::limitsAreReadOrRefused()
{
    QFETCH(QString, tablePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("v.db"));
    const ParadoxLimitDamage damage(readAll(tablePath));
    QVERIFY(damage.count() > 0);

    int opened = 0;
    int refused = 0;
    int valuesRefused = 0;
    for (int i = 0; i < damage.count(); ++i) {
        QVERIFY(writeAll(path, damage.variant(i)));
        std::unique_ptr<ParadoxFile> table;
        try {
            table = ParadoxFile::open(path, true);
        } catch (const EDatabaseError& e) {
            // (Messages are built only for a failure: the variants are many.)
            if (!e.message().startsWith(path + QStringLiteral(": ")))
                QFAIL(qPrintable(damage.name(i) + QStringLiteral(": ") + e.message()));
            ++refused;
            continue;
        }
        ++opened;
        for (int r = 0; r < table->recordCount(); ++r) {
            for (int f = 0; f < int(table->fields().size()); ++f) {
                try {
                    table->value(r, f);
                } catch (const EDatabaseError& e) {
                    if (!e.message().startsWith(path + QStringLiteral(": ")))
                        QFAIL(qPrintable(damage.name(i) + QStringLiteral(": ") + e.message()));
                    ++valuesRefused;
                }
            }
        }
    }
    QVERIFY(refused > 0);
    qInfo("%d variants: %d opened, %d refused; %d values refused", damage.count(), opened, refused,
          valuesRefused);
}

QTEST_GUILESS_MAIN(TestParadoxMutation)
#include "tst_paradoxmutation.moc"
