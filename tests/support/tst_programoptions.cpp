/*
 * Tests answerStandardOption, which scans a command line for --help or --version. It writes the
 * usage text, or the program name, version and licence, to a given stream and reports whether it
 * answered. The answer helper builds a null-terminated argv with "prog" first and reads the stream
 * back from a temporary file. The expected text for each command line comes from the data rows.
 */
#include "support/ProgramOptions.h"

#include <QtTest>
#include <cstdio>
#include <vector>

namespace {

// Runs answerStandardOption on the arguments and gives what it wrote.
struct Answer
{
    bool answered = false;
    QByteArray text;
};

Answer answer(const QStringList& args)
{
    // Owns the bytes the argv pointers point into; it is filled completely before any pointer is
    // taken and outlives the call.
    std::vector<QByteArray> bytes{QByteArrayLiteral("prog")};
    for (const QString& arg : args)
        bytes.push_back(arg.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    // A null pointer ends argv as in main's; the argc passed is bytes.size(), which leaves it out.
    argv.push_back(nullptr);

    std::FILE* out = std::tmpfile();
    Answer result;
    result.answered =
        answerStandardOption(int(bytes.size()), argv.data(), "prog", "usage: prog FILE\n", out);
    // Rewinds so that what the call wrote is read from its start.
    std::rewind(out);
    char buffer[256];
    size_t n;
    // Reads in 256-byte chunks until fread returns 0.
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        result.text.append(buffer, qsizetype(n));
    std::fclose(out);
    return result;
}

} // namespace

// Every program answers --help and --version before it needs anything else.
class TestProgramOptions : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("text");
        const QByteArray usage("usage: prog FILE\n");
        // The version, then the licence the package is under (COPYING).
        const QByteArray version =
            QByteArray("prog ") + TRAFFIC_EXPECTED_VERSION + '\n' +
            QStringLiteral("Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later), "
                           "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
                           "Это свободная программа: её можно изменять и распространять.\n"
                           "Гарантий нет в той мере, в какой это допускает закон.\n")
                .toUtf8();
        QTest::newRow("no arguments") << QStringList{} << false << QByteArray();
        QTest::newRow("operands only") << QStringList{"a.dbf", "-x"} << false << QByteArray();
        QTest::newRow("help") << QStringList{"--help"} << true << usage;
        QTest::newRow("version") << QStringList{"--version"} << true << version;
        // An option is still found after an operand.
        QTest::newRow("after an operand") << QStringList{"a.dbf", "--version"} << true << version;
        // Only the first option found is answered: the usage text, with no version.
        QTest::newRow("first one wins") << QStringList{"--help", "--version"} << true << usage;
        // Everything after "--" is an operand, so "--help" there is not answered.
        QTest::newRow("operand after --") << QStringList{"--", "--help"} << false << QByteArray();
        // Options match only whole, not by prefix.
        QTest::newRow("not a prefix")
            << QStringList{"--versions", "--helpme"} << false << QByteArray();
    }
    void answers()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, answered);
        QFETCH(QByteArray, text);
        const Answer got = answer(args);
        QCOMPARE(got.answered, answered);
        QCOMPARE(got.text, text);
    }

    // The version is the project's, three numbers.
    void versionIsTheProjects()
    {
        QCOMPARE(QByteArray(packageVersion()), QByteArray(TRAFFIC_EXPECTED_VERSION));
        // Three dot-separated numbers, such as 1.2.3.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(QString::fromLatin1(packageVersion()))
                    .hasMatch());
    }
};

QTEST_APPLESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
