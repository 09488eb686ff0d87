// Damaged tables: truncations and byte changes of the headers, field
// descriptors, records and memo files of the corpus tables (every table the
// corpus manifest lists) and of tables we write, from a fixed seed
// (variantsAreReadOrRefused), and each header field, descriptor, record
// count, length and memo block at its limits, with cuts at every header
// byte (limitsAreReadOrRefused, DbfLimitDamage.h). Every variant must be
// refused with EDatabaseError, or read: every value of every record, each
// value either read or refused with EDatabaseError, and every cell the SQL
// layer's source gives, which must be what value() gives; some variants
// also go through a whole SQL statement. Nothing else may happen; under
// AddressSanitizer (the tests' build) a read outside the file's bytes fails
// the run, since the variants are read into memory blocks of exactly the
// file's size.
#include "ByteDamage.h"
#include "CorpusManifest.h"
#include "DbfLimitDamage.h"
#include "SampleLog.h"
#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/LocalSql.h"
#include "data/sql/SqlTokenizer.h"
#include "data/sql/TableSource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <optional>
#include <random>

namespace {

constexpr int kVariantsPerTable = 120;
// Tables of a megabyte take most of the run's time: fewer variants of them.
constexpr int kVariantsPerLargeTable = 40;
constexpr qint64 kLargeTable = 256 * 1024;
constexpr quint32 kSeed = 20240611;

// Makes damaged copies of a table and its memo file.
class Mutator : private ByteDamage
{
public:
    Mutator(const QByteArray& table, const QByteArray& memo, quint32 seed)
        : ByteDamage(seed), m_table(table), m_memo(memo)
    {
        m_headerLength = qBound(32, le16(table, 8), int(table.size()));
    }

    // Variant number i of the table (and of the memo file).
    void make(int i, QByteArray* table, QByteArray* memo)
    {
        *table = m_table;
        *memo = m_memo;
        switch (i % 7) {
        case 0: // cut anywhere, most often inside the header or the first records
            table->truncate(pick(0, one(3) ? int(table->size()) - 1
                                           : qMin(int(table->size()) - 1, m_headerLength + 600)));
            break;
        case 1: // the fixed header: version, counts, lengths, flags, language driver
            change(table, 0, 32, pick(1, 3));
            break;
        case 2: // field descriptors
            change(table, 32, m_headerLength, pick(1, 4));
            break;
        case 3: // record count, header length and record length at their extremes
            for (int at : {4, 8, 10}) {
                if (one(2)) {
                    static const int extremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
                    (*table)[at + pick(0, 1)] = char(extremes[pick(0, 5)]);
                }
            }
            break;
        case 4: // records, memo block numbers among them
            change(table, m_headerLength, int(table->size()), pick(1, 8));
            break;
        case 5: // the memo file, or the records again when there is none
            if (memo->isEmpty()) {
                change(table, m_headerLength, int(table->size()), pick(1, 8));
            } else if (one(3)) {
                memo->truncate(pick(0, int(memo->size()) - 1));
            } else {
                change(memo, 0, one(2) ? qMin(32, int(memo->size())) : int(memo->size()),
                       pick(1, 6));
            }
            break;
        default: // several kinds at once
            change(table, 0, m_headerLength, pick(1, 2));
            change(table, m_headerLength, int(table->size()), pick(0, 4));
            if (one(2))
                table->truncate(pick(m_headerLength / 2, int(table->size())));
            break;
        }
    }

private:
    QByteArray m_table;
    QByteArray m_memo;
    int m_headerLength = 32;
};

// The value() path of the SQL layer, beside the fast path that
// makeTableSource() gives for dBase files.
class ValueSource : public TableSource
{
public:
    using TableSource::TableSource;
    SqlCell valueCell(int recNo, int col, QByteArray& buffer) const
    {
        return readCell(recNo, col, buffer);
    }
};

bool sameCell(const SqlCell& a, const SqlCell& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case SqlCell::Null:
        return true;
    case SqlCell::Integer:
        return a.i == b.i;
    case SqlCell::Real:
        return a.r == b.r || (std::isnan(a.r) && std::isnan(b.r));
    case SqlCell::Text:
    case SqlCell::Blob:
        return QByteArray(a.data, a.size) == QByteArray(b.data, b.size);
    }
    return false;
}

QString describe(const SqlCell& c)
{
    switch (c.type) {
    case SqlCell::Null:
        return QStringLiteral("null");
    case SqlCell::Integer:
        return QStringLiteral("integer %1").arg(c.i);
    case SqlCell::Real:
        return QStringLiteral("real %1").arg(c.r);
    default:
        return QStringLiteral("bytes '%1'").arg(QString::fromUtf8(QByteArray(c.data, c.size)));
    }
}

// What the variants of one table came to.
struct Outcome
{
    int opened = 0;
    int refused = 0;
    int valuesRefused = 0;
    int statements = 0;
};

// The memo file beside a table (.dbt or .fpt, any letter case), or none.
QString memoBeside(const QString& table)
{
    const QFileInfo info(table);
    for (const QString& name : info.dir().entryList(QDir::Files)) {
        const QFileInfo candidate(info.dir().filePath(name));
        const QString suffix = candidate.suffix().toLower();
        if (candidate.completeBaseName() == info.completeBaseName() &&
            (suffix == QLatin1String("dbt") || suffix == QLatin1String("fpt")))
            return candidate.filePath();
    }
    return QString();
}

// How a variant is read besides value() and the SQL layer's cells.
struct ReadWays
{
    bool mapped = false;    // opened as the program opens tables; else in memory
    bool statement = false; // an SQL statement over all its columns
    bool refresh = true;    // refresh() once read
};

// Opens the variant at `table` (its memo file at `memo`, if any) and reads
// all of it.
void readVariant(const QString& table, const QString& memo, qint64 tableSize, ReadWays ways,
                 const QString& context, Outcome* outcome)
{
    // A refusal's message names the table or its memo file.
    const auto namesFile = [&](const EDatabaseError& e) {
        const QString m = e.message();
        return m.startsWith(table) || (!memo.isEmpty() && m.startsWith(memo));
    };
    std::shared_ptr<DbfFile> t;
    try {
        // In memory, so that AddressSanitizer sees every read.
        t = ways.mapped ? DbfFile::open(table, true) : DbfFile::openInMemory(table);
    } catch (const EDatabaseError& e) {
        if (!namesFile(e))
            QFAIL(qPrintable(context + QStringLiteral(": ") + e.message()));
        ++outcome->refused;
        return;
    }
    ++outcome->opened;

    // What the reader promises about the layout it accepted. (The checks
    // of this function build their message only when they fail: the
    // variants are many.)
    if (qint64(t->headerLength()) + qint64(t->recordCount()) * t->recordLength() > tableSize)
        QFAIL(qPrintable(context + QStringLiteral(": records past the file's end")));
    const int fields = int(t->fields().size());
    if (fields <= 0)
        QFAIL(qPrintable(context + QStringLiteral(": no fields")));
    for (int f = 0; f < fields; ++f) {
        if (t->fieldOffset(f) < 1 || t->fieldWidth(f) < 1 ||
            t->fieldOffset(f) + t->fieldWidth(f) > t->recordLength())
            QFAIL(qPrintable(context + QStringLiteral(": field %1 outside the record").arg(f)));
    }

    for (int r = 0; r < t->recordCount(); ++r) {
        t->isDeleted(r);
        const char* record = t->recordData(r);
        for (int f = 0; f < fields; ++f) {
            try {
                const QVariant v = t->value(r, f);
                if (t->fields()[size_t(f)].type == ftMemo)
                    t->memoBytes(r, f);
                else if (t->fields()[size_t(f)].type == ftString && v.isValid())
                    t->text(record + t->fieldOffset(f), t->fieldWidth(f));
            } catch (const EDatabaseError& e) {
                if (!namesFile(e))
                    QFAIL(qPrintable(context + QStringLiteral(": ") + e.message()));
                ++outcome->valuesRefused;
            }
        }
    }

    // The SQL layer's source gives what value() gives, cell by cell, where
    // it decodes the record's bytes itself (the other fields it reads
    // through value()).
    const std::shared_ptr<TableSource> fast = makeTableSource(t);
    const ValueSource slow(t);
    if (fast->recordCount() != t->recordCount())
        QFAIL(qPrintable(context + QStringLiteral(": SQL record count")));
    std::vector<int> decoded;
    for (int c = 0; c < int(fast->columns().size()); ++c) {
        const TableFieldDef& def = t->fields()[size_t(fast->columns()[size_t(c)].field)];
        if (QByteArray("CNFDL").contains(def.nativeType) ||
            (def.nativeType == 'B' && def.nativeWidth == 8))
            decoded.push_back(c);
    }
    QByteArray fastBuffer;
    QByteArray slowBuffer;
    for (int r = 0; r < t->recordCount(); ++r) {
        if (fast->isDeleted(r) != t->isDeleted(r))
            QFAIL(qPrintable(context + QStringLiteral(": SQL deletion flag of %1").arg(r)));
        for (int c : decoded) {
            SqlCell a;
            SqlCell b;
            QString aError;
            QString bError;
            try {
                a = fast->cell(r, c, fastBuffer);
            } catch (const EDatabaseError& e) {
                aError = e.message();
            }
            try {
                b = slow.valueCell(r, c, slowBuffer);
            } catch (const EDatabaseError& e) {
                bError = e.message();
            }
            if (aError != bError || !sameCell(a, b))
                QFAIL(qPrintable(QStringLiteral("%1: record %2, field %3: SQL %4%5, value() %6%7")
                                     .arg(context)
                                     .arg(r)
                                     .arg(fast->columns()[size_t(c)].name, describe(a), aError,
                                          describe(b), bError)));
        }
    }

    if (ways.statement) {
        // A whole statement over every column: rows or an error, and as
        // many rows as the table has live records.
        QStringList columns;
        for (const TableSource::Column& c : fast->columns())
            columns << quoteSqlName(c.name);
        int live = 0;
        for (int r = 0; r < t->recordCount(); ++r)
            live += t->isDeleted(r) ? 0 : 1;
        const QFileInfo info(table);
        try {
            const LocalSqlResult result =
                runLocalSql(info.path(),
                            QStringLiteral("select %1 from \"%2\"")
                                .arg(columns.join(QStringLiteral(", ")), info.fileName()),
                            false);
            if (int(result.rows.size()) != live)
                QFAIL(qPrintable(context + QStringLiteral(": rows of the statement")));
        } catch (const EDatabaseError& e) {
            // A value the statement reads may be refused, as value() refuses it.
            if (e.message().isEmpty())
                QFAIL(qPrintable(context + QStringLiteral(": an error without a message")));
        }
        ++outcome->statements;
    }
    if (ways.refresh)
        t->refresh();
}

} // namespace

class TestDbfMutation : public QObject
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
    // Every dBase table of the corpus manifest and the tables we write.
    void addTables();

    QTemporaryDir m_own; // tables we write, damaged as the others
};

void TestDbfMutation::initTestCase()
{
    QVERIFY(m_own.isValid());
    // The proxy's log as the sample writer makes it (half of it processed).
    SampleLogOptions sample;
    sample.records = 300;
    sample.workstations = 12;
    writeSampleLog(m_own.filePath(QStringLiteral("log")), m_own.filePath(QStringLiteral("work")),
                   sample);
    // One table of each family create() writes, values and blanks.
    const QString dir = m_own.filePath(QStringLiteral("families"));
    QVERIFY(QDir().mkpath(dir));
    auto dbase3 = DbfFile::create(dir + QStringLiteral("/dbase3.dbf"),
                                  {{"NAME", 'C', 12, 0},
                                   {"QTY", 'N', 4, 0},
                                   {"SUM", 'N', 12, 2},
                                   {"F", 'F', 9, 3},
                                   {"DAY", 'D', 8, 0},
                                   {"OK", 'L', 1, 0}},
                                  866);
    auto fox = DbfFile::create(dir + QStringLiteral("/fox.dbf"), {{"NAME", 'C', 12, 0},
                                                                  {"N", 'I', 4, 0},
                                                                  {"B", 'B', 8, 0},
                                                                  {"T", 'T', 8, 0},
                                                                  {"Y", 'Y', 8, 0}});
    auto dbase7 = DbfFile::create(dir + QStringLiteral("/dbase7.dbf"), {{"ID", '+', 4, 0},
                                                                        {"NAME", 'C', 12, 0},
                                                                        {"AT", '@', 8, 0},
                                                                        {"O", 'O', 8, 0},
                                                                        {"N", 'I', 4, 0}});
    const QDateTime at(QDate(2024, 2, 29), QTime(23, 59, 58));
    for (int i = 0; i < 20; ++i) {
        const bool blank = i % 5 == 4;
        const auto v = [&](const QVariant& value) { return blank ? QVariant() : value; };
        dbase3->appendRecord({v(QStringLiteral("Строка %1").arg(i)), v(i * 7 - 30), v(i * 1.25),
                              v(-i / 8.0), v(QDate(1999, 12, 31).addDays(i)), v(i % 2 == 0)});
        fox->appendRecord({v(QStringLiteral("row %1").arg(i)), v(-i * 100000), v(i * 0.1),
                           v(at.addSecs(i)), v(i * 12.3456)});
        dbase7->appendRecord(
            {QVariant(), v(QStringLiteral("ряд %1").arg(i)), v(at.addDays(-i)), v(-i * 2.5), v(i)});
    }
    dbase3->deleteRecord(3);
    fox->deleteRecord(0);
}

void TestDbfMutation::manifestListsEveryTable()
{
    // The tests take the corpus from its manifest: a table missing there
    // would go untested.
    QStringList listed;
    for (const ManifestRow& row : readManifest(QStringLiteral("dbase/")))
        listed << row.value(QStringLiteral("path"));
    QStringList found;
    QDirIterator it(corpusDir() + QStringLiteral("/dbase"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
            found << path.mid(corpusDir().size() + 1);
    }
    listed.sort();
    found.sort();
    QVERIFY(!found.isEmpty());
    QCOMPARE(listed, found);
}

void TestDbfMutation::addTables()
{
    QTest::addColumn<QString>("tablePath");
    QTest::addColumn<QString>("memoPath");
    const QList<ManifestRow> rows = readManifest(QStringLiteral("dbase/"));
    QVERIFY2(!rows.isEmpty(), "MANIFEST.tsv not found or empty");
    for (const ManifestRow& row : rows) {
        const QString relative = row.value(QStringLiteral("path"));
        const QString path = corpusDir() + QLatin1Char('/') + relative;
        QTest::newRow(qPrintable(relative.mid(6))) << path << memoBeside(path);
    }
    for (const char* own :
         {"log/history.dbf", "families/dbase3.dbf", "families/fox.dbf", "families/dbase7.dbf"}) {
        const QString path = m_own.filePath(QString::fromLatin1(own));
        QVERIFY2(QFile::exists(path), own);
        QTest::newRow(own) << path << memoBeside(path);
    }
}

void TestDbfMutation::variantsAreReadOrRefused_data()
{
    addTables();
}

void TestDbfMutation::variantsAreReadOrRefused()
{
    QFETCH(QString, tablePath);
    QFETCH(QString, memoPath);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("v.dbf"));
    const QString memo = memoPath.isEmpty()
                             ? QString()
                             : dir.filePath(QStringLiteral("v.") + QFileInfo(memoPath).suffix());
    Mutator mutator(readAll(tablePath), memoPath.isEmpty() ? QByteArray() : readAll(memoPath),
                    kSeed ^ hashOf(QFileInfo(tablePath).fileName()));

    Outcome outcome;
    std::optional<QByteArray> writtenMemo; // memo files are large; most variants leave them
    const int variants =
        QFileInfo(tablePath).size() > kLargeTable ? kVariantsPerLargeTable : kVariantsPerTable;
    for (int i = 0; i < variants; ++i) {
        QByteArray tableBytes;
        QByteArray memoBytes;
        mutator.make(i, &tableBytes, &memoBytes);
        QVERIFY(writeAll(table, tableBytes));
        if (!memo.isEmpty() && writtenMemo != memoBytes) {
            QVERIFY(writeAll(memo, memoBytes));
            writtenMemo = memoBytes;
        }
        // Every tenth variant mapped, as the program opens tables.
        readVariant(table, memo, tableBytes.size(), {i % 10 == 9, false, true},
                    QStringLiteral("variant %1").arg(i), &outcome);
        if (QTest::currentTestFailed())
            return;
    }
    qInfo("%d variants opened, %d refused; %d values refused", outcome.opened, outcome.refused,
          outcome.valuesRefused);
}

void TestDbfMutation::limitsAreReadOrRefused_data()
{
    addTables();
}

void TestDbfMutation::limitsAreReadOrRefused()
{
    QFETCH(QString, tablePath);
    QFETCH(QString, memoPath);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("v.dbf"));
    const QString memo = memoPath.isEmpty()
                             ? QString()
                             : dir.filePath(QStringLiteral("v.") + QFileInfo(memoPath).suffix());
    const DbfLimitDamage damage(readAll(tablePath),
                                memoPath.isEmpty() ? QByteArray() : readAll(memoPath));
    QVERIFY(damage.count() > 0);

    Outcome outcome;
    std::optional<QByteArray> writtenMemo; // memo files are large; most variants leave them
    for (int i = 0; i < damage.count(); ++i) {
        QByteArray tableBytes;
        QByteArray memoBytes;
        damage.variant(i, &tableBytes, &memoBytes);
        QVERIFY(writeAll(table, tableBytes));
        if (!memo.isEmpty() && writtenMemo != memoBytes) {
            QVERIFY(writeAll(memo, memoBytes));
            writtenMemo = memoBytes;
        }
        // Read mapped and refreshed once in ten, through a statement once
        // in eight.
        readVariant(table, memo, tableBytes.size(), {i % 10 == 9, i % 8 == 0, i % 10 == 9},
                    damage.name(i), &outcome);
        if (QTest::currentTestFailed())
            return;
    }
    qInfo("%d variants: %d opened, %d refused; %d values refused; %d statements", damage.count(),
          outcome.opened, outcome.refused, outcome.valuesRefused, outcome.statements);
}

QTEST_GUILESS_MAIN(TestDbfMutation)
#include "tst_dbfmutation.moc"
