// Reads every dBase/FoxPro table of the corpus (files written by other
// programs) and checks it against the corpus manifest: record count, field
// list, deleted records and the first live record.
#include "CorpusManifest.h"
#include "data/DatabaseError.h"
#include "data/dbase/DbfFile.h"
#include "support/CodePage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

// The code page the manifest's text was decoded with: the readers column
// names it ("ok (encoding cp866)"). 0 for plain ASCII, 65001 for UTF-8.
int manifestCodePage(const ManifestRow& row)
{
    static const QRegularExpression re(QStringLiteral("encoding ([A-Za-z0-9-]+)"));
    const QRegularExpressionMatch m = re.match(row.value(QStringLiteral("readers")));
    const QString name = m.hasMatch() ? m.captured(1).toLower() : QString();
    if (name.startsWith(QLatin1String("cp")))
        return name.mid(2).toInt();
    if (name == QLatin1String("utf-8"))
        return 65001;
    return 0;
}

// Text as the manifest's reader saw it. Our reader decodes by the rule of
// the header (language-driver byte, 1251 when 0 or unknown); several corpus
// files say one thing in the byte and hold another (byte 0 over CP866 or
// DOS Latin text, the nonstandard 0xF0 over UTF-8). Their text cannot come
// out right by the rule; what must hold is that the bytes behind our text
// are the bytes behind the manifest's. So our text goes back to its bytes
// in the code page we used and is decoded in the manifest's code page.
QString asManifestSaw(const QString& ours, int ourCodePage, int manifestPage)
{
    if (manifestPage == 0 || manifestPage == ourCodePage)
        return ours;
    const QByteArray bytes = CodePage(ourCodePage).encode(ours);
    if (manifestPage == 65001)
        return QString::fromUtf8(bytes);
    return CodePage(manifestPage).decode(bytes);
}

struct ManifestField
{
    QString name;
    QString type;
    int width = 0;
    int decimals = 0;
};

QList<ManifestField> manifestFields(const QString& text)
{
    QList<ManifestField> out;
    for (const QString& item : text.split(QLatin1Char(','))) {
        // Names may hold blanks ("Item ID"); the last three parts are numbers and the type.
        const QStringList parts = item.split(QLatin1Char(':'));
        if (parts.size() < 4)
            continue;
        ManifestField f;
        f.decimals = parts.at(parts.size() - 1).toInt();
        f.width = parts.at(parts.size() - 2).toInt();
        f.type = parts.at(parts.size() - 3);
        f.name = parts.mid(0, parts.size() - 3).join(QLatin1Char(':'));
        out.append(f);
    }
    return out;
}

// "<N bytes:hex of the first 16>"
bool parseBytesForm(const QString& s, int* size, QByteArray* head)
{
    static const QRegularExpression re(QStringLiteral("^<(\\d+) bytes:([0-9a-f]*)>$"));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return false;
    *size = m.captured(1).toInt();
    *head = QByteArray::fromHex(m.captured(2).toLatin1());
    return true;
}

// Memo text over 200 characters: "first 200...[N chars]".
bool parseCutText(const QString& s, QString* head, int* size)
{
    static const QRegularExpression re(QStringLiteral("^(.*)\\.\\.\\.\\[(\\d+) chars\\]$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return false;
    *head = m.captured(1);
    *size = m.captured(2).toInt();
    return true;
}

bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

class TestDbfCorpus : public QObject
{
    Q_OBJECT

private slots:
    void readsCorpusTable_data();
    void readsCorpusTable();
};

void TestDbfCorpus::readsCorpusTable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("codePageText");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("firstLiveRecNo");
    QTest::addColumn<QString>("firstRecord");
    QTest::addColumn<int>("manifestCodePage");
    QTest::addColumn<QString>("readers");

    const QList<ManifestRow> rows = readManifest(QStringLiteral("dbase/"));
    QVERIFY2(!rows.isEmpty(), "MANIFEST.tsv not found or empty");
    int tables = 0;
    for (const ManifestRow& row : rows) {
        const QString path = row.value(QStringLiteral("path"));
        ++tables;
        QTest::newRow(qPrintable(path))
            << path << row.value(QStringLiteral("records")).toInt()
            << row.value(QStringLiteral("fields")) << row.value(QStringLiteral("code_page"))
            << row.value(QStringLiteral("deleted")).toInt()
            << row.value(QStringLiteral("first_live_recno"))
            << row.value(QStringLiteral("first_record")) << manifestCodePage(row)
            << row.value(QStringLiteral("readers"));
    }
    QVERIFY(tables > 0);
}

void TestDbfCorpus::readsCorpusTable()
{
    QFETCH(QString, path);
    QFETCH(int, records);
    QFETCH(QString, fields);
    QFETCH(QString, codePageText);
    QFETCH(int, deleted);
    QFETCH(QString, firstLiveRecNo);
    QFETCH(QString, firstRecord);
    QFETCH(int, manifestCodePage);
    QFETCH(QString, readers);

    // Every format in the corpus is one we read: a refusal here fails.
    std::unique_ptr<DbfFile> table;
    try {
        table = DbfFile::open(corpusDir() + QLatin1Char('/') + path, true);
    } catch (const EDatabaseError& e) {
        QFAIL(qPrintable(e.message()));
    }
    const int ourPage = table->codePage();

    // The code page: where the header names one (the language-driver byte,
    // or the dBase 7 driver name when the byte is 0) and the manifest's
    // reader used a single-byte page, it is that page. Byte 0 and the
    // nonstandard 0xF0 give 1251 by the rule, whatever the text is.
    const bool namesPage = !codePageText.startsWith(QLatin1String("0x00")) ||
                           codePageText.contains(QLatin1String("driver name"));
    const bool standardByte = !codePageText.startsWith(QLatin1String("0xF0"));
    if (manifestCodePage != 0) {
        if (namesPage && standardByte && manifestCodePage != 65001)
            QCOMPARE(ourPage, manifestCodePage);
        else
            QCOMPARE(ourPage, 1251);
    }

    QCOMPARE(table->recordCount(), records);

    // Fields: _NullFlags is Visual FoxPro's system field, read by the
    // reader and not listed.
    QList<ManifestField> expected;
    for (const ManifestField& f : manifestFields(fields)) {
        if (f.type != QLatin1String("0"))
            expected.append(f);
    }
    const std::vector<TableFieldDef>& defs = table->fields();
    QCOMPARE(int(defs.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const TableFieldDef& d = defs[size_t(i)];
        QCOMPARE(asManifestSaw(d.name, ourPage, manifestCodePage), expected[i].name);
        QCOMPARE(QString(QLatin1Char(d.nativeType)), expected[i].type);
        QCOMPARE(d.nativeWidth, expected[i].width);
        if (d.nativeType != 'C')
            QCOMPARE(d.decimals, expected[i].decimals);
        QVERIFY2(d.type != ftUnknown, qPrintable(d.name));
    }

    int deletedSeen = 0;
    int firstLive = -1;
    for (int r = 0; r < table->recordCount(); ++r) {
        if (table->isDeleted(r))
            ++deletedSeen;
        else if (firstLive < 0)
            firstLive = r;
    }
    QCOMPARE(deletedSeen, deleted);
    if (firstLiveRecNo.isEmpty()) {
        QCOMPARE(firstLive, -1);
        return;
    }
    QCOMPARE(firstLive, firstLiveRecNo.toInt());

    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(firstRecord.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QHash<QString, int> seen;
    for (int i = 0; i < int(defs.size()); ++i) {
        const TableFieldDef& d = defs[size_t(i)];
        QString key = asManifestSaw(d.name, ourPage, manifestCodePage);
        const int repeat = ++seen[key];
        if (repeat > 1)
            key += QStringLiteral("#%1").arg(repeat);
        QVERIFY2(json.contains(key), qPrintable(key));
        const QJsonValue want = json.value(key);
        const QVariant got = table->value(firstLive, i);
        const QByteArray where = key.toUtf8();

        if (want.isNull()) {
            QVERIFY2(!got.isValid(), where.constData());
            continue;
        }
        if (want.isBool()) {
            QCOMPARE(got.metaType().id(), int(QMetaType::Bool));
            QCOMPARE(got.toBool(), want.toBool());
            continue;
        }
        if (want.isDouble()) {
            QVERIFY2(got.isValid(), where.constData());
            QVERIFY2(nearlyEqual(got.toDouble(), want.toDouble()),
                     qPrintable(QStringLiteral("%1: %2 != %3")
                                    .arg(key)
                                    .arg(got.toDouble(), 0, 'g', 17)
                                    .arg(want.toDouble(), 0, 'g', 17)));
            continue;
        }
        const QString s = want.toString();
        int size = 0;
        QByteArray head;
        if (parseBytesForm(s, &size, &head)) {
            QByteArray bytes;
            if (d.nativeType == 'W' && readers.contains(QLatin1String("raw bytes for W"))) {
                // The manifest's reader returned W fields as their raw
                // 4-byte slot (the block number), not the blob.
                const char* p = table->recordData(firstLive) + table->fieldOffset(i);
                bytes = QByteArray(p, table->fieldWidth(i));
            } else if (d.type == ftMemo) {
                bytes = table->memoBytes(firstLive, i); // binary data in a text memo
            } else {
                QVERIFY2(got.metaType().id() == QMetaType::QByteArray, where.constData());
                bytes = got.toByteArray();
            }
            QCOMPARE(int(bytes.size()), size);
            QCOMPARE(bytes.left(head.size()).toHex(), head.toHex());
            continue;
        }
        switch (d.type) {
        case ftDate:
            QCOMPARE(got.toDate(), QDate::fromString(s, Qt::ISODate));
            break;
        case ftDateTime: {
            const QDateTime w = QDateTime::fromString(s, Qt::ISODate);
            QCOMPARE(got.toDateTime().date(), w.date());
            QCOMPARE(got.toDateTime().time(), w.time());
            break;
        }
        case ftCurrency:
            QVERIFY2(nearlyEqual(got.toDouble(), s.toDouble()), where.constData());
            break;
        default: {
            QVERIFY2(got.metaType().id() == QMetaType::QString, where.constData());
            const QString text = asManifestSaw(got.toString(), ourPage, manifestCodePage);
            QString cutHead;
            int fullSize = 0;
            if (parseCutText(s, &cutHead, &fullSize)) {
                QCOMPARE(text.left(cutHead.size()), cutHead);
                QCOMPARE(int(text.size()), fullSize);
            } else {
                QCOMPARE(text, s);
            }
            break;
        }
        }
    }
}

QTEST_GUILESS_MAIN(TestDbfCorpus)
#include "tst_dbfcorpus.moc"
