// Reads every Paradox table of the corpus (files written by other programs)
// and checks it against the corpus manifest: record count, field list, code
// page and the first record; tables we do not support must be refused with
// a clear error, never misread.
//
// The manifest's first records are pxlib 0.6.8's output, corrected where its
// readers column says so. Where our reader differs from pxlib by design, the
// comparison follows the manifest's readers and notes columns:
//  - blob fields (M F B G O): the .MB file is never opened; a blob held
//    there reads as null, where pxlib gives "" or "<0 bytes:>";
//  - a number of zero bytes is null in Paradox; pxlib gives 0 for a double
//    and the smallest integer (-2147483648) for a long of zero bytes, we
//    give null: accepted where the field's bytes in the file are zero;
//  - BCD: pxlib prints nibbles above 9 of a long fraction as characters;
//    the value is the number its leading digits make;
//  - text is decoded in the header's code page (1251 when none): test.db
//    says 1252 over Windows-1251 text, and reads as pxlib read it; the text
//    the notes give comes out when the table is opened with code page 1251;
//    text pxlib could not decode (\xNN) is compared as bytes.
#include "CorpusManifest.h"
#include "data/DatabaseError.h"
#include "data/paradox/ParadoxFile.h"
#include "support/CodePage.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

QList<ManifestRow> paradoxRows()
{
    return readManifest(QStringLiteral("paradox/"));
}

// Password-protected tables: we refuse them.
bool isEncrypted(const ManifestRow& row)
{
    return row.value(QStringLiteral("notes")).contains(QLatin1String("encrypted"));
}

struct ManifestField
{
    QString name;
    char type = 0;
    int width = 0;
    int decimals = 0;
};

// "name:type:width:decimals,..."; names may hold ':' but not ','.
QList<ManifestField> parseFields(const QString& text)
{
    QList<ManifestField> fields;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList parts = item.split(QLatin1Char(':'));
        if (parts.size() < 4)
            return {};
        ManifestField f;
        f.name = parts.mid(0, parts.size() - 3).join(QLatin1Char(':'));
        f.type = parts[parts.size() - 3].toLatin1().append(char(0)).at(0);
        f.width = parts[parts.size() - 2].toInt();
        f.decimals = parts[parts.size() - 1].toInt();
        fields.append(f);
    }
    return fields;
}

bool isBlob(char type)
{
    return QByteArrayLiteral("MFBGO").contains(type);
}

// Text with \xNN escapes back to its bytes (ASCII stays as it is).
QByteArray unescapedBytes(const QString& text)
{
    QByteArray bytes;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && text.mid(i + 1, 1) == QLatin1String("x")) {
            bytes += char(text.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            bytes += char(text[i].unicode());
        }
    }
    return bytes;
}

// The bytes of each field of record 0, from the file itself: the first
// record of the header's first data block.
QList<QByteArray> firstRecordBytes(const QString& path, const QList<ManifestField>& fields)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    const auto u16 = [&all](int at) {
        return int(uchar(all.at(at))) | (int(uchar(all.at(at + 1))) << 8);
    };
    qint64 at = u16(2) + qint64(u16(0x0E) - 1) * uchar(all.at(5)) * 1024 + 6;
    QList<QByteArray> bytes;
    for (const ManifestField& f : fields) {
        const int width = f.type == '#' ? 17 : f.width;
        bytes.append(all.mid(at, width));
        at += width;
    }
    return bytes;
}

// Empty when our value matches the manifest's, else what differs. stored:
// the field's bytes in the file.
QString mismatch(const ManifestField& field, const QVariant& ours, const QJsonValue& expected,
                 int codePage, const QByteArray& stored)
{
    const auto differ = [&]() {
        return QStringLiteral("%1: ours '%2', manifest %3")
            .arg(field.name, ours.toString(),
                 QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), expected}})
                                       .toJson(QJsonDocument::Compact)));
    };
    if (isBlob(field.type)) {
        const QString text = expected.toString();
        if (expected.isNull() || text.isEmpty() || text == QLatin1String("<0 bytes:>"))
            return ours.isValid() && !ours.toByteArray().isEmpty() ? differ() : QString();
        return ours.toString() == text ? QString() : differ();
    }
    if (expected.isNull())
        return ours.isValid() ? differ() : QString();
    if (!ours.isValid() && QByteArrayLiteral("SI+N$").contains(field.type)) {
        // pxlib's reading of zero bytes: 0, or the smallest integer.
        const double smallest = field.type == 'S' ? std::numeric_limits<qint16>::min()
                                                  : std::numeric_limits<qint32>::min();
        const double pxlibNull = QByteArrayLiteral("N$").contains(field.type) ? 0 : smallest;
        const bool zero = !stored.isEmpty() && stored.count('\0') == stored.size();
        return zero && expected.toDouble() == pxlibNull ? QString() : differ();
    }
    switch (field.type) {
    case 'A': {
        const QString text = expected.toString();
        if (text.contains(QLatin1String("\\x")))
            return CodePage(codePage).encode(ours.toString()) == unescapedBytes(text) ? QString()
                                                                                      : differ();
        return ours.toString() == text ? QString() : differ();
    }
    case 'S':
    case 'I':
    case '+':
    case 'N':
    case '$':
        return ours.isValid() && ours.toDouble() == expected.toDouble() ? QString() : differ();
    case '#': {
        static const QRegularExpression number(QStringLiteral("^-?[0-9]*\\.?[0-9]*"));
        const QString digits = number.match(expected.toString()).captured(0);
        return ours.isValid() && ours.toDouble() == digits.toDouble() ? QString() : differ();
    }
    case 'D':
        return ours.toDate() == QDate::fromString(expected.toString(), Qt::ISODate) ? QString()
                                                                                    : differ();
    case 'T':
        return ours.toTime() == QTime::fromString(expected.toString(), Qt::ISODate) ? QString()
                                                                                    : differ();
    case '@': {
        QString text = expected.toString();
        text.replace(QLatin1Char(' '), QLatin1Char('T'));
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        return ours.toDateTime().date() == dt.date() && ours.toDateTime().time() == dt.time()
                   ? QString()
                   : differ();
    }
    case 'L':
        return ours.isValid() && ours.toBool() == expected.toBool() ? QString() : differ();
    case 'Y': {
        // "<N bytes:hex of the first bytes>"
        static const QRegularExpression shown(QStringLiteral("^<([0-9]+) bytes:([0-9a-f]*)>$"));
        const QRegularExpressionMatch m = shown.match(expected.toString());
        const QByteArray bytes = ours.toByteArray();
        return m.hasMatch() && bytes.size() == m.captured(1).toInt() &&
                       bytes.toHex().startsWith(m.captured(2).toLatin1())
                   ? QString()
                   : differ();
    }
    default:
        return QStringLiteral("%1: type %2 not compared").arg(field.name).arg(field.type);
    }
}

} // namespace

class TestParadoxCorpus : public QObject
{
    Q_OBJECT

private slots:
    void everyCorpusTableIsListed();
    void readsAsManifest_data();
    void readsAsManifest();
    void refusesEncrypted_data();
    void refusesEncrypted();
    void textOfAWrongHeaderCodePage();

private:
    static void addRows(bool encrypted);
};

void TestParadoxCorpus::everyCorpusTableIsListed()
{
    QStringList listed;
    for (const ManifestRow& row : paradoxRows())
        listed << row.value(QStringLiteral("path"));
    QVERIFY2(listed.size() >= 19, "the manifest lists the Paradox tables");
    QDirIterator it(corpusDir() + QStringLiteral("/paradox"), QDir::Files,
                    QDirIterator::Subdirectories);
    int tables = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            continue;
        ++tables;
        const QString relative = path.mid(corpusDir().size() + 1);
        QVERIFY2(listed.contains(relative), qPrintable(relative));
    }
    QCOMPARE(tables, listed.size());
}

void TestParadoxCorpus::addRows(bool encrypted)
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("firstRecord");
    for (const ManifestRow& row : paradoxRows()) {
        if (isEncrypted(row) != encrypted)
            continue;
        const QString path = row.value(QStringLiteral("path"));
        QTest::newRow(qPrintable(path))
            << corpusDir() + QLatin1Char('/') + path << row.value(QStringLiteral("records")).toInt()
            << row.value(QStringLiteral("fields")) << row.value(QStringLiteral("code_page"))
            << row.value(QStringLiteral("first_record"));
    }
}

void TestParadoxCorpus::readsAsManifest_data()
{
    addRows(false);
}

void TestParadoxCorpus::readsAsManifest()
{
    QFETCH(QString, path);
    QFETCH(int, records);
    QFETCH(QString, fields);
    QFETCH(QString, codePage);
    QFETCH(QString, firstRecord);

    std::unique_ptr<ParadoxFile> table;
    try {
        table = ParadoxFile::open(path, true);
    } catch (const EDatabaseError& e) {
        QFAIL(e.what());
    }
    QCOMPARE(table->recordCount(), records);
    QCOMPARE(table->headerCodePage(), codePage.section(QLatin1Char(' '), 0, 0).remove(';').toInt());

    const QList<ManifestField> expected = parseFields(fields);
    QCOMPARE(int(table->fields().size()), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        const TableFieldDef& def = table->fields()[size_t(i)];
        QCOMPARE(def.name, expected[i].name);
        QCOMPARE(def.nativeType, expected[i].type);
        QCOMPARE(def.nativeWidth, expected[i].width);
        QCOMPARE(def.decimals, expected[i].decimals);
        QVERIFY(def.type != ftUnknown);
    }

    QJsonParseError error;
    const QJsonObject first = QJsonDocument::fromJson(firstRecord.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(first.size(), expected.size());
    const QList<QByteArray> stored = firstRecordBytes(path, expected);
    QCOMPARE(stored.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString problem =
            mismatch(expected[i], table->value(0, i), first.value(expected[i].name),
                     table->codePage(), stored[i]);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Every value of every record decodes, in its type's form or null.
    for (int r = 0; r < table->recordCount(); ++r) {
        QVERIFY(!table->isDeleted(r));
        for (int f = 0; f < int(table->fields().size()); ++f) {
            const QVariant v = table->value(r, f);
            if (v.isValid() && table->fields()[size_t(f)].type == ftString)
                QVERIFY(!v.toString().isEmpty());
        }
    }
}

void TestParadoxCorpus::refusesEncrypted_data()
{
    addRows(true);
}

void TestParadoxCorpus::refusesEncrypted()
{
    QFETCH(QString, path);
    try {
        ParadoxFile::open(path, true);
        QFAIL("an encrypted table opened");
    } catch (const EDatabaseError& e) {
        const QString message = e.message();
        QVERIFY2(message.startsWith(path), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("зашифрована")), qPrintable(message));
    }
}

void TestParadoxCorpus::textOfAWrongHeaderCodePage()
{
    // The notes give record 0's text as the table holds it.
    const ManifestRow row = [] {
        for (const ManifestRow& r : paradoxRows()) {
            if (r.value(QStringLiteral("path")) == QLatin1String("paradox/pyparadox/test.db"))
                return r;
        }
        return ManifestRow();
    }();
    static const QRegularExpression quoted(QStringLiteral("record 0: \"([^\"]+)\""));
    const QRegularExpressionMatch m =
        quoted.match(row.value(QStringLiteral("readers")) + row.value(QStringLiteral("notes")));
    QVERIFY2(m.hasMatch(), "the manifest quotes the text of test.db");
    const QString path = corpusDir() + QStringLiteral("/paradox/pyparadox/test.db");
    const auto table = ParadoxFile::open(path, true, 1251);
    QCOMPARE(table->codePage(), 1251);
    QCOMPARE(table->headerCodePage(), 1252);
    QCOMPARE(table->value(0, table->fieldIndex(QStringLiteral("Name"))).toString(), m.captured(1));
}

QTEST_GUILESS_MAIN(TestParadoxCorpus)
#include "tst_paradoxcorpus.moc"
