#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QtTest>

// COPYING holds the GPL version 3, and packaging/copyright, installed as the
// package's copyright file, is machine-readable (Debian's copyright format
// 1.0): the program under GPL-3+, and each table of the test corpus under
// the licence its origin states in the corpus's manifest.
class TestCopyright : public QObject
{
    Q_OBJECT

    // One paragraph: field names (lower case) and their values, the
    // continuation lines joined by line ends, " ." lines as empty lines.
    using Paragraph = QMap<QString, QString>;

    static QByteArray bytesOf(const QString& path)
    {
        // A file that cannot be opened yields an empty array, so callers see a missing file as
        // empty content.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Any malformed input (a continuation with no field, a line with no colon or a leading colon,
    // a repeated field) makes the whole result an empty list, which initTestCase then rejects. For
    // example "License: GPL-3+", " Some text", " ." gives license = "GPL-3+\nSome text\n".
    static QList<Paragraph> paragraphs(const QString& text)
    {
        QList<Paragraph> out;
        Paragraph current;
        QString field;
        for (const QString& line : text.split('\n')) {
            // A blank or whitespace-only line closes the paragraph and forgets the field, so the
            // next indented line is an error until a field starts.
            if (line.trimmed().isEmpty()) {
                if (!current.isEmpty())
                    out << current;
                current.clear();
                field.clear();
            } else if (line.startsWith(' ') || line.startsWith('\t')) {
                if (field.isEmpty())
                    return {}; // a continuation without a field
                // Trimming drops the indentation, so only the line breaks of the licence text
                // survive.
                current[field] += '\n' + (line.trimmed() == "." ? QString() : line.trimmed());
            } else {
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    return {};
                // Field names are lower-cased, so "Files" and "files" are the same field, and
                // lookups elsewhere use lower case.
                field = line.left(colon).toLower();
                if (current.contains(field))
                    return {}; // a field twice
                current[field] = line.mid(colon + 1).trimmed();
            }
        }
        // The last paragraph has no blank line after it, so it is flushed here.
        if (!current.isEmpty())
            out << current;
        return out;
    }

    // A Files pattern as a regular expression: "*" any characters, "/" too.
    static QRegularExpression patternOf(const QString& glob)
    {
        QString re;
        for (const QChar c : glob)
            re += c == '*'   ? QStringLiteral(".*")
                  : c == '?' ? QStringLiteral(".")
                             : QRegularExpression::escape(QString(c));
        // Anchoring makes the whole path match, not just a part of it.
        return QRegularExpression(QRegularExpression::anchoredPattern(re));
    }

    QList<Paragraph> m_paragraphs;

private slots:
    void initTestCase()
    {
        m_paragraphs = paragraphs(
            QString::fromUtf8(bytesOf(QStringLiteral(TRAFFIC_SOURCE_DIR "/packaging/copyright"))));
        // More than two paragraphs means the header plus at least one Files paragraph and one
        // more; a parse failure gives zero.
        QVERIFY(m_paragraphs.size() > 2);
    }

    void copyingIsTheGplVersion3()
    {
        const QByteArray copying = bytesOf(QStringLiteral(TRAFFIC_SOURCE_DIR "/COPYING"));
        QVERIFY(copying.startsWith("                    GNU GENERAL PUBLIC LICENSE\n"
                                   "                       Version 3, 29 June 2007\n"));
        const QByteArray debian = bytesOf(QStringLiteral("/usr/share/common-licenses/GPL-3"));
        // Without the system copy only the GPL-3 heading is checked.
        if (debian.isEmpty())
            QSKIP("this system has no /usr/share/common-licenses/GPL-3");
        QCOMPARE(copying, debian);
    }

    // The header, the program's own paragraph, and a stand-alone licence
    // paragraph with its text for every licence a Files paragraph names
    // without one.
    void copyrightIsMachineReadable()
    {
        const Paragraph& header = m_paragraphs.first();
        QCOMPARE(
            header.value("format"),
            QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
        QCOMPARE(header.value("upstream-name"), QStringLiteral("trafficacct"));
        QMap<QString, QString> licences; // stand-alone: name to text
        QList<Paragraph> files;
        for (const Paragraph& p : m_paragraphs.mid(1)) {
            if (p.contains("files")) {
                QVERIFY2(!p.value("copyright").isEmpty() && !p.value("license").isEmpty(),
                         qPrintable(p.value("files")));
                files << p;
            } else {
                QVERIFY2(p.contains("license") && p.size() <= 2, qPrintable(p.keys().join(',')));
                const QString value = p.value("license");
                // The first line is the licence name and the lines after it are its text, which
                // must be non-empty and appear only once per name.
                const QString name = value.section('\n', 0, 0);
                const QString text = value.section('\n', 1).trimmed();
                QVERIFY2(!text.isEmpty(), qPrintable(name));
                QVERIFY2(!licences.contains(name), qPrintable(name));
                licences[name] = text;
            }
        }
        QVERIFY(!files.isEmpty());
        // The first Files paragraph must be the catch-all that covers the program itself.
        QCOMPARE(files.first().value("files"), QStringLiteral("*"));
        QCOMPARE(files.first().value("license"), QStringLiteral("GPL-3+"));
        for (const Paragraph& p : files) {
            const QString value = p.value("license");
            // A licence field of one line names a licence without its text, so a stand-alone
            // paragraph must supply it.
            if (!value.contains('\n'))
                QVERIFY2(licences.contains(value), qPrintable(value));
        }
        // An absent GPL-3+ paragraph gives an empty string, which fails the check below.
        const QString gpl = licences.value("GPL-3+");
        QVERIFY(gpl.simplified().contains(
            "either version 3 of the License, or (at your option) any later version"));
        QVERIFY(gpl.contains("/usr/share/common-licenses/GPL-3"));
    }

    // Every file of the corpus falls under a paragraph of its own whose
    // licence is the one its origin states (MANIFEST.tsv, by folder).
    void corpusFilesKeepTheirOriginsLicences()
    {
        const QString corpus = QStringLiteral(TRAFFIC_SOURCE_DIR "/tests/corpus");
        const QMap<QString, QString> debianName{{"MIT", "Expat"},
                                                {"LGPL-3.0", "LGPL-3"},
                                                {"GPL-3.0", "GPL-3"},
                                                {"Apache-2.0", "Apache-2.0"},
                                                {"BSD-3-Clause", "BSD-3-clause"}};
        QMap<QString, QString> folderLicence; // corpus folder to licence
        const QStringList lines =
            QString::fromUtf8(bytesOf(corpus + "/MANIFEST.tsv")).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 1);
        const QStringList titles = lines.first().split('\t');
        const qsizetype pathColumn = titles.indexOf("path"),
                        licenceColumn = titles.indexOf("license");
        QVERIFY(pathColumn >= 0 && licenceColumn >= 0);
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split('\t');
            // The folder is the path without its last part, e.g. "web/x/a.csv" gives "web/x".
            const QString folder = cells.value(pathColumn).section('/', 0, -2);
            const QString stated = cells.value(licenceColumn);
            const QString licence =
                stated.startsWith("none stated") ? "none-stated" : debianName.value(stated, stated);
            QVERIFY2(!folderLicence.contains(folder) || folderLicence[folder] == licence,
                     qPrintable(folder));
            folderLicence[folder] = licence;
        }

        int checked = 0;
        QDirIterator files(corpus, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            // Paths are made relative to the corpus, so top-level files have no slash.
            const QString path = files.next().mid(corpus.size() + 1);
            if (!path.contains('/'))
                continue; // the manifest and its notes
            // The last paragraph whose pattern matches decides.
            const Paragraph* decides = nullptr;
            for (const Paragraph& p : m_paragraphs)
                for (const QString& glob :
                     p.value("files").split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                    if (patternOf(glob).match("tests/corpus/" + path).hasMatch())
                        decides = &p;
            // A file matched only by "*" would fall under the program's GPL-3+, so it needs a
            // paragraph of its own.
            QVERIFY2(decides && decides->value("files") != "*", qPrintable(path));
            const QString folder = path.section('/', 0, -2);
            QString expected;
            // A manifest folder counts if it equals the file's folder, is an ancestor of it or
            // lies inside it. When several count, the last in the map's sorted key order wins.
            for (auto it = folderLicence.begin(); it != folderLicence.end(); ++it)
                if (folder == it.key() || folder.startsWith(it.key() + '/') ||
                    it.key().startsWith(folder + '/'))
                    expected = it.value();
            QVERIFY2(!expected.isEmpty(), qPrintable(path));
            // Only the licence name, the first line of the field, is compared.
            QCOMPARE(decides->value("license").section('\n', 0, 0), expected);
            ++checked;
        }
        // This fails if the corpus has no files in subfolders.
        QVERIFY(checked > 0);
    }
};

// The test runs with a QCoreApplication and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCopyright)
#include "tst_copyright.moc"
