// Damaged tables: truncations and byte changes of the headers, field
// descriptors, records and memo files of the corpus tables, from a fixed
// seed. Every variant must be refused with EDatabaseError, or read: every
// value of every record, each value either read or refused with
// EDatabaseError. Nothing else may happen; under AddressSanitizer (the
// tests' build) a read outside the file's bytes fails the run, since the
// variants are read into memory blocks of exactly the file's size.
#include "ByteDamage.h"
#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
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

} // namespace

class TestDbfMutation : public QObject
{
    Q_OBJECT

private slots:
    void variantsAreReadOrRefused_data();
    void variantsAreReadOrRefused();
};

void TestDbfMutation::variantsAreReadOrRefused_data()
{
    QTest::addColumn<QString>("tablePath");
    QTest::addColumn<QString>("memoPath");

    const QString root = QStringLiteral(TRAFFIC_CORPUS_DIR) + QStringLiteral("/dbase");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    QStringList tables;
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
            tables.append(path);
    }
    tables.sort();
    QVERIFY(!tables.isEmpty());
    for (const QString& table : tables) {
        const QFileInfo info(table);
        QString memo;
        for (const QString& name : info.dir().entryList(QDir::Files)) {
            const QFileInfo candidate(info.dir().filePath(name));
            const QString suffix = candidate.suffix().toLower();
            if (candidate.completeBaseName() == info.completeBaseName() &&
                (suffix == QLatin1String("dbt") || suffix == QLatin1String("fpt")))
                memo = candidate.filePath();
        }
        QTest::newRow(qPrintable(table.mid(root.size() + 1))) << table << memo;
    }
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

    int opened = 0;
    int refused = 0;
    int valuesRefused = 0;
    const int variants =
        QFileInfo(tablePath).size() > kLargeTable ? kVariantsPerLargeTable : kVariantsPerTable;
    for (int i = 0; i < variants; ++i) {
        QByteArray tableBytes;
        QByteArray memoBytes;
        mutator.make(i, &tableBytes, &memoBytes);
        QVERIFY(writeAll(table, tableBytes));
        if (!memo.isEmpty())
            QVERIFY(writeAll(memo, memoBytes));

        // A refusal's message names the table or its memo file.
        const auto namesFile = [&](const EDatabaseError& e) {
            const QString m = e.message();
            return m.startsWith(table) || (!memo.isEmpty() && m.startsWith(memo));
        };
        std::unique_ptr<DbfFile> t;
        try {
            // In memory, so that AddressSanitizer sees every read; every
            // tenth variant mapped, as the program opens tables.
            t = (i % 10 == 9) ? DbfFile::open(table, true) : DbfFile::openInMemory(table);
        } catch (const EDatabaseError& e) {
            QVERIFY2(namesFile(e),
                     qPrintable(QStringLiteral("variant %1: %2").arg(i).arg(e.message())));
            ++refused;
            continue;
        }
        ++opened;

        // What the reader promises about the layout it accepted.
        QVERIFY(qint64(t->headerLength()) + qint64(t->recordCount()) * t->recordLength() <=
                tableBytes.size());
        const int fields = int(t->fields().size());
        QVERIFY(fields > 0);
        for (int f = 0; f < fields; ++f) {
            QVERIFY(t->fieldOffset(f) >= 1);
            QVERIFY(t->fieldWidth(f) >= 1);
            QVERIFY(t->fieldOffset(f) + t->fieldWidth(f) <= t->recordLength());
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
                    QVERIFY2(namesFile(e),
                             qPrintable(QStringLiteral("variant %1: %2").arg(i).arg(e.message())));
                    ++valuesRefused;
                }
            }
        }
        t->refresh();
    }
    qInfo("%d variants opened, %d refused; %d values refused", opened, refused, valuesRefused);
}

QTEST_GUILESS_MAIN(TestDbfMutation)
#include "tst_dbfmutation.moc"
