/*
 * Exercises SettingsFile, the store through which the program reads and writes texts by section
 * and name, against INI files in a temporary configuration folder. initTestCase points the user
 * configuration location at that folder, so default places land there, and cleanup empties and
 * recreates it after each test. programFile writes the program's own values through a SettingsFile
 * and takes the bytes it leaves on disk. The damage tests cut or alter those bytes and hand each
 * variant to readMutated. That helper accepts only two outcomes: a refusal with a precise message,
 * or values free of replacement characters.
 */
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

// Each private slot is one QtTest case; a slot ending in _data fills the rows that the slot of the
// same name without the suffix runs once per row.
class TestSettingsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

    // Gives an empty string when the file cannot be opened, so the contains() checks that use it
    // fail instead of throwing; the bytes are decoded as UTF-8.
    QString fileText(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    using Values = std::map<QString, std::map<QString, QString>>; // section -> name -> value

    // What the program keeps: the main window's placement, stored values and
    // log directory, a grid's column layout and a toolbar's arrangement.
    static Values programValues()
    {
        // std::map keeps sections and names sorted, so programFile writes them in the same order
        // on every run and the damage tests always start from the same bytes.
        Values v;
        auto& form = v[QStringLiteral("TForm1")];
        form[QStringLiteral("Flags")] = QStringLiteral("0");
        form[QStringLiteral("ShowCmd")] = QStringLiteral("1");
        form[QStringLiteral("PixelsPerInch")] = QStringLiteral("96");
        form[QStringLiteral("MinMaxPos(1024x768)")] = QStringLiteral("-1,-1,-1,-1");
        form[QStringLiteral("MinMaxPos")] = QStringLiteral("-1,-1,-1,-1");
        form[QStringLiteral("NormPos(1024x768)")] = QStringLiteral("208,101,1023,690");
        form[QStringLiteral("NormPos")] = QStringLiteral("208,101,1023,690");
        form[QStringLiteral("Visible")] = QStringLiteral("0");
        form[QStringLiteral("DateTimePicker1_Date")] = QStringLiteral("36340");
        form[QStringLiteral("DateTimePicker4_Time")] = QStringLiteral("36340.9999884259");
        form[QStringLiteral("CheckBox2_Checked")] = QStringLiteral("True");
        form[QStringLiteral("SpinEdit1_Value")] = QStringLiteral("1000");
        // A path full of backslashes and a '$': the cut test requires whatever is read of it to be
        // a beginning of this exact text, so the store may not alter these characters on the way
        // out or in.
        form[QStringLiteral("LogDirectory")] =
            QStringLiteral("\\\\PROXY\\C$\\Program Files\\WinGate\\");
        // A section name containing backslashes, which the sections test shows is kept as one INI
        // section and not split into nested groups.
        auto& columns = v[QStringLiteral("TForm1AdDBGrid1\\Query1\\AdColumns")];
        columns[QStringLiteral("DESC")] = QStringLiteral(
            "8,Запрошенный адрес,460,MS Sans Serif,8,0,0,0,0,-2147483643,-2147483640");
        // Commas, Cyrillic letters and embedded double quotes in one value, so the damaged bytes
        // include multibyte UTF-8 and whatever the store does with quotes.
        columns[QStringLiteral("SITE")] =
            QStringLiteral("0,Сайт \"в кавычках\",100,Arial,10,1,0,0,2,255,0");
        v[QStringLiteral("TForm1GridSpeedBar")][QStringLiteral("SBBold")] = QStringLiteral("1,4,2");
        return v;
    }

    // Returns an empty array when the file cannot be opened; the damage test then stops at its
    // size check instead of mutating nothing.
    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The bytes of the program's settings, as the store writes them.
    QByteArray programFile()
    {
        const QString path = m_config.filePath(QStringLiteral("program.ini"));
        {
            // The block ends the SettingsFile's life before fileBytes reads the path, so the bytes
            // taken are those on disk after the store is destroyed.
            SettingsFile settings(false, path);
            for (const auto& [section, values] : programValues()) {
                for (const auto& [name, value] : values)
                    settings.writeString(section, name, value);
            }
        }
        return fileBytes(path);
    }

    // Reads a store made of the given bytes: either it is refused with the
    // read error, or every value of the program's names is read. Values the
    // reading gives are texts without replacement characters; with
    // prefixesOnly, each is a beginning of the value the program wrote.
    void readMutated(const QByteArray& bytes, bool prefixesOnly, int* refused)
    {
        // A file name of its own each time: nothing read before stands in.
        const QString path = m_config.filePath(QStringLiteral("m%1.ini").arg(++m_mutations));
        {
            // Writes the variant verbatim; the size comparison makes sure a short write cannot
            // leave a different file from the one being tested.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        // Held by pointer so that only construction sits inside the try: a throw there is the
        // refusal, and the reads below run outside it.
        std::unique_ptr<SettingsFile> settings;
        try {
            // Construction is where the file is read and judged; a damaged file must throw here
            // and not later from a read, since reads are not guarded.
            settings = std::make_unique<SettingsFile>(false, path);
        } catch (const std::runtime_error& e) {
            // The refusal names the file, the first line at fault and what it is.
            const QString said = QString::fromUtf8(e.what());
            // The prefix with the path escaped, since a temporary path can contain regex
            // characters, followed by a line number, ": " and at least one non-blank character of
            // the fault. For example, "Невозможно прочитать /tmp/x/m3.ini: строка 2: управляющий
            // символ U+0001" matches.
            QVERIFY2(QRegularExpression(
                         "^" +
                         QRegularExpression::escape("Невозможно прочитать " + path + ": строка ") +
                         "\\d+: \\S")
                         .match(said)
                         .hasMatch(),
                     qPrintable(said));
            // Counted so that the callers can require some variants to be refused and others to be
            // read.
            ++*refused;
            // Each variant gets its own file, and removing it keeps hundreds of variants from
            // piling up in the configuration folder.
            QFile::remove(path);
            return;
        }
        // Only names the program wrote are looked up; damage may have removed or renamed any of
        // them.
        for (const auto& [section, values] : programValues()) {
            for (const auto& [name, original] : values) {
                const std::optional<QString> value = settings->readValue(section, name);
                // A missing value is allowed: the line may be gone, cut before its '=', or in a
                // section whose header was damaged.
                if (!value)
                    continue;
                // Broken UTF-8 must never be decoded into U+FFFD and handed out as a value.
                QVERIFY2(!value->contains(QChar::ReplacementCharacter), qPrintable(*value));
                // Only cutting guarantees a prefix; flipped bytes can change characters and still
                // leave valid text.
                if (prefixesOnly)
                    QVERIFY2(original.startsWith(*value),
                             qPrintable(name + QLatin1Char('=') + *value));
            }
            // readSection also gives names that the damage created, which the lookups above never
            // see, so their values are checked too.
            for (const auto& [name, value] : settings->readSection(section))
                QVERIFY2(!value.contains(QChar::ReplacementCharacter), qPrintable(name));
        }
        QFile::remove(path);
    }

    // Incremented by readMutated for each variant across all damage kinds, so every variant gets a
    // new file name.
    int m_mutations = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // On Unix-like systems QStandardPaths takes the user configuration location from
        // XDG_CONFIG_HOME. Setting it before any SettingsFile is built makes default places
        // resolve inside the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void cleanup()
    {
        // Runs after each test so that files from one test, such as bad.ini left as a folder,
        // cannot change the next one.
        QDir(m_config.path()).removeRecursively();
        // removeRecursively also deletes the root itself, and m_config.filePath still points into
        // it, so it is made again.
        QDir().mkpath(m_config.path());
    }

    // Without a registry the store is an INI file in the user's
    // configuration folder, named after the program.
    void defaultPlaceIsTheProgramsIniFile_data()
    {
        QTest::addColumn<bool>("useRegistry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // An empty name falls back to a file named after the test executable, whether or not the
        // registry was asked for.
        QTest::newRow("registry default") << true << ""
                                          << "tst_settingsfile.ini";
        QTest::newRow("INI default") << false << ""
                                     << "tst_settingsfile.ini";
        // Without a registry, a key path keeps only its last part: "Software\\Other\\trafficacct"
        // becomes trafficacct.ini in the configuration folder.
        QTest::newRow("registry key") << true << "Software\\Other\\trafficacct"
                                      << "trafficacct.ini";
        // A relative INI name is placed in the configuration folder, not in the working directory.
        QTest::newRow("relative INI name") << false << "layouts.ini"
                                           << "layouts.ini";
    }
    void defaultPlaceIsTheProgramsIniFile()
    {
#ifdef Q_OS_WIN
        QSKIP("the registry is used on Windows");
#endif
        QFETCH(bool, useRegistry);
        QFETCH(QString, name);
        QFETCH(QString, file);
        SettingsFile settings(useRegistry, name);
        // Built from the temporary folder, because XDG_CONFIG_HOME was pointed there in
        // initTestCase.
        const QString expected = QDir(m_config.path()).filePath(file);
        QCOMPARE(settings.location(), expected);
        settings.writeString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"),
                             QStringLiteral("/mnt/proxy/"));
        // Checked while the store is still alive, so a single writeString must already have put
        // the header and the key=value line in the file.
        QVERIFY(fileText(expected).contains(QStringLiteral("[TForm1]")));
        QVERIFY(fileText(expected).contains(QStringLiteral("LogDirectory=/mnt/proxy/")));
    }

    void absoluteIniNameIsUsedAsIs()
    {
        // A second temporary folder outside the configuration folder shows that an absolute path
        // is not moved into it.
        QTemporaryDir other;
        const QString path = other.filePath(QStringLiteral("own.ini"));
        SettingsFile settings(false, path);
        QCOMPARE(settings.location(), path);
        settings.writeString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(QFile::exists(path));
    }

    void valuesReadBack()
    {
        const QString path = m_config.filePath(QStringLiteral("v.ini"));
        {
            // The first store is destroyed before the second opens the same file, so the reads
            // below come from parsing the file again.
            SettingsFile settings(false, path);
            settings.writeString(QStringLiteral("TForm1"), QStringLiteral("NormPos"),
                                 QStringLiteral("208,101,1023,690"));
            settings.writeString(QStringLiteral("TForm1"), QStringLiteral("Name"),
                                 QStringLiteral("Иванов, Пётр"));
        }
        SettingsFile settings(false, path);
        QCOMPARE(settings.readValue(QStringLiteral("TForm1"), QStringLiteral("NormPos")),
                 std::optional<QString>(QStringLiteral("208,101,1023,690")));
        // A comma inside a Cyrillic value must come back as one text, not as a list.
        QCOMPARE(settings.readString(QStringLiteral("TForm1"), QStringLiteral("Name"), QString()),
                 QStringLiteral("Иванов, Пётр"));
        // readValue tells a missing name apart by returning no value, while readString falls back
        // to the default it is given.
        QVERIFY(!settings.readValue(QStringLiteral("TForm1"), QStringLiteral("Missing")));
        QCOMPARE(settings.readString(QStringLiteral("TForm1"), QStringLiteral("Missing"),
                                     QStringLiteral("по умолчанию")),
                 QStringLiteral("по умолчанию"));
        // A name that exists, looked up in a section that does not, also gives no value.
        QVERIFY(!settings.readValue(QStringLiteral("TForm2"), QStringLiteral("NormPos")));
    }

    // A value written by hand with commas and no quotes is still one text.
    void handWrittenListIsOneValue()
    {
        const QString path = m_config.filePath(QStringLiteral("hand.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written raw rather than through SettingsFile: unquoted commas, which QSettings would
        // read as a string list, and a space inside the value.
        f.write("[TForm1]\nNormPos=1,2,3,4\nLogDirectory=/mnt/a b/\n");
        f.close();
        SettingsFile settings(false, path);
        QCOMPARE(settings.readString(QStringLiteral("TForm1"), QStringLiteral("NormPos"), {}),
                 QStringLiteral("1,2,3,4"));
        QCOMPARE(settings.readString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"), {}),
                 QStringLiteral("/mnt/a b/"));
    }

    // A section whose name has "\" is one INI section; reading it gives its
    // non-empty values only, and erasing it leaves other sections alone.
    void sections()
    {
        const QString path = m_config.filePath(QStringLiteral("s.ini"));
        const QString columns = QStringLiteral("TForm1AdDBGrid1\\Query1\\AdColumns");
        const QString grid = QStringLiteral("TForm1AdDBGrid1");
        SettingsFile settings(false, path);
        settings.writeString(columns, QStringLiteral("DESC"),
                             QStringLiteral("8,Запрошенный адрес,460,MS Sans Serif,8,0,0,0,0,"
                                            "-2147483643,-2147483640"));
        settings.writeString(columns, QStringLiteral("SITE"), QStringLiteral("0,Сайт,100"));
        // An empty value is written but must not be listed; the count of 2 below depends on that.
        settings.writeString(columns, QStringLiteral("EMPTY"), QString());
        settings.writeString(grid, QStringLiteral("Other"), QStringLiteral("x"));

        const auto lines = settings.readSection(columns);
        QCOMPARE(lines.size(), 2);
        QStringList names;
        for (const auto& l : lines)
            names << l.first;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("DESC"), QStringLiteral("SITE")}));
        // The parent section does not see the values of the longer name.
        QCOMPARE(settings.readSection(grid).size(), 1);

        // Erasing the longer section must leave the key of the section whose name is its
        // beginning.
        settings.eraseSection(columns);
        QVERIFY(settings.readSection(columns).isEmpty());
        QCOMPARE(settings.readSection(grid).size(), 1);

        // Written again so that the reverse can be shown: erasing the shorter name keeps the
        // longer section.
        settings.writeString(columns, QStringLiteral("SITE"), QStringLiteral("0,Сайт,100"));
        settings.eraseSection(grid);
        QVERIFY(settings.readSection(grid).isEmpty());
        QCOMPARE(settings.readSection(columns).size(), 1);
    }

    // A place that is not a settings file of ours is refused as a whole:
    // nothing of what a lenient reading would make of it is given out.
    void unreadableFileFailsWithItsName_data()
    {
        // A null QByteArray, unlike an empty one, marks the folder row; the test slot checks
        // isNull() to tell them apart.
        QTest::addColumn<QByteArray>("content"); // null: the path is a folder
        QTest::addColumn<QString>("fault");      // what the message says after the name
        QTest::newRow("group without its bracket")
            << QByteArray("[TForm1\nSpinEdit1_Value=5\nCheckBox2_Checked=True\n")
            << "строка 1: группа без закрывающей скобки";
        QTest::newRow("group cut at the end") << QByteArray("[TForm1]\nA=1\n[TForm1AdDBGr")
                                              << "строка 3: группа без закрывающей скобки";
        QTest::newRow("CR LF line ends") << QByteArray("[TForm1]\r\nA=1\r\n\r\n[B\r\nC=2\r\n")
                                         << "строка 4: группа без закрывающей скобки";
        QTest::newRow("CR line ends")
            << QByteArray("[TForm1]\rA=1\r[B\rC=2\r") << "строка 3: группа без закрывающей скобки";
        QByteArray binary("[TForm1]\nSpinEdit1_Value=5\n");
        for (int i = 0; i < 256; ++i)
            binary.append(char(i * 37 + 11));
        QTest::newRow("binary bytes") << binary << "строка 3: управляющий символ U+000B";
        // Only the first bad character is reported: U+0001 comes before U+0002 and U+001B on the
        // same line.
        QTest::newRow("control bytes")
            << QByteArray("[TForm1]\nSpinEdit1_Value=5\x01\x02\x1b\nCheckBox2_Checked=True\n")
            << "строка 2: управляющий символ U+0001";
        QTest::newRow("escape") << QByteArray("[TForm1]\n\nLogDirectory=/mnt/\x1b[31m\n")
                                << "строка 3: управляющий символ U+001B";
        // Bytes that do not form valid UTF-8 are refused instead of being decoded with
        // replacements.
        QTest::newRow("not UTF-8")
            << QByteArray("[TForm1]\nLogDirectory=C:\\\xcf\xf0\xee\xea\xf1\xe8\\\n")
            << "строка 2: байты не в кодировке UTF-8";
        QTest::newRow("byte-order mark inside") << QByteArray("\xef\xbb\xbf[TForm1]\n\xef\xbb\xbf"
                                                              "A=1\n")
                                                << "строка 2: метка порядка байтов U+FEFF";
        // A U+FFFD that is literally in the file is refused as well, which is what lets
        // readMutated treat any U+FFFD in a value as an error.
        QTest::newRow("replacement character")
            << QByteArray("[TForm1]\nA=\xef\xbf\xbd\n") << "строка 2: символ замены U+FFFD";
        // For a folder the message has no line number, only the fault after the path.
        QTest::newRow("path is a folder") << QByteArray() << "это папка, а не файл";
    }
    void unreadableFileFailsWithItsName()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fault);
        const QString path = m_config.filePath(QStringLiteral("bad.ini"));
        if (content.isNull()) {
            // mkpath makes bad.ini a directory; cleanup removes it after the row.
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The QFile closes when this block ends, before SettingsFile opens the path.
            f.write(content);
        }
        try {
            SettingsFile settings(false, path);
            // Reaching this point means the file was accepted; the message shows what a lenient
            // reading made of it.
            QFAIL(qPrintable(QStringLiteral("read: ") +
                             settings.readString(QStringLiteral("TForm1"),
                                                 QStringLiteral("SpinEdit1_Value"), QString())));
        } catch (const std::runtime_error& e) {
            // The whole message must match: the fixed prefix, the exact path, ": " and then the
            // fault text.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Невозможно прочитать ") + path + ": " + fault);
        }
    }

    // A file that is valid text and has no group at all is read as it is.
    void plainTextWithTabsIsRead()
    {
        const QString path = m_config.filePath(QStringLiteral("plain.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A leading tab, a ';' comment line, CR LF endings and blanks around '=' are all accepted;
        // the blanks are trimmed and the Cyrillic is decoded from UTF-8.
        f.write("\t; comment\r\n[TForm1]\r\nLogDirectory = /mnt/прокси/\r\n");
        f.close();
        SettingsFile settings(false, path);
        QCOMPARE(settings.readString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"), {}),
                 QStringLiteral("/mnt/прокси/"));
    }

    // The program's own file, damaged: cut at every byte, bytes changed at
    // random, replaced by random bytes, or with huge lines. Reading never
    // crashes or hangs; it gives values or refuses the file as a whole.
    void damagedProgramFileGivesValuesOrTheReadError_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char* damage : {"cut", "flipped", "garbage"})
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }
    void damagedProgramFileGivesValuesOrTheReadError()
    {
        QFETCH(QString, damage);
        // Written fresh for each row, because cleanup wiped the folder after the previous one.
        const QByteArray file = programFile();
        // Keeps the damage loops from running over a nearly empty file, where they would prove
        // little.
        QVERIFY(file.size() > 500);
        // A fixed seed makes every run produce the same variants, so a failing variant number can
        // be reproduced.
        std::mt19937 random(20260305);
        // Returns a value in [0, n), with n positive; below(4) gives 0 to 3, so 1 to 4 bytes are
        // altered per variant.
        auto below = [&](int n) { return int(random() % unsigned(n)); };
        int refused = 0;
        int variants = 0;
        if (damage == QLatin1String("cut")) {
            // Whatever is left of a line is a beginning of what was written.
            for (int size = 0; size < file.size(); ++size, ++variants) {
                readMutated(file.left(size), true, &refused);
                // A failed QVERIFY inside readMutated only returns from that helper, so the
                // failure is caught here and reported with the cut size.
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("cut at %1").arg(size)));
            }
            // Both outcomes must happen: some cuts, such as one inside a '[' header, are refused
            // and others are read.
            QVERIFY(refused > 0 && refused < variants);
        } else if (damage == QLatin1String("flipped")) {
            for (; variants < 400; ++variants) {
                QByteArray bytes = file;
                for (int n = 1 + below(4); n > 0; --n)
                    bytes[below(int(bytes.size()))] ^= char(1 + below(255));
                readMutated(bytes, false, &refused);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("variant %1").arg(variants)));
            }
            QVERIFY(refused > 0 && refused < variants);
        } else {
            // Random bytes are no text: each such file is refused.
            for (; variants < 200; ++variants) {
                // Between 16 and 4111 bytes; leaving them uninitialized is fine because the loop
                // sets every byte.
                QByteArray bytes(16 + below(4096), Qt::Uninitialized);
                for (char& c : bytes)
                    c = char(below(256));
                readMutated(bytes, false, &refused);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("variant %1").arg(variants)));
            }
            // Every random file must be refused, not merely most of them.
            QCOMPARE(refused, variants);
        }
    }

    // Lines of megabytes, and a hundred thousand lines, as someone else may
    // have written them: read in full, next to the program's own values.
    void hugeLinesAreRead_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // 4 << 20 is 4,194,304 characters.
        const QString huge(4 << 20, QLatin1Char('x'));
        QTest::newRow("value") << "TForm1"
                               << "LogDirectory" << QStringLiteral("/mnt/") + huge;
        QTest::newRow("name") << "TForm1" << huge << "1";
        QTest::newRow("section") << huge << "A"
                                 << "1";
        // 1 << 20 copies of U+0416, each two bytes in UTF-8, make a 2 MiB line of multibyte text.
        QTest::newRow("Cyrillic value") << "Columns"
                                        << "DESC" << QString(1 << 20, QChar(0x0416));
    }
    void hugeLinesAreRead()
    {
        QFETCH(QString, section);
        QFETCH(QString, name);
        QFETCH(QString, value);
        const QString path = m_config.filePath(QStringLiteral("huge.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A small section before the huge line shows that the values ahead of it survive.
        f.write("[TForm1]\nShowCmd=1\n");
        f.write(QStringLiteral("[%1]\n%2=%3\n").arg(section, name, value).toUtf8());
        // A line without "=" that runs for megabytes, then many short lines.
        f.write("[Other]\n");
        f.write(QByteArray(4 << 20, 'y'));
        f.write("\n");
        // K0=0 through K99999=99999; the last one is read back below, showing that reading does
        // not stop early.
        for (int i = 0; i < 100000; ++i)
            f.write(QStringLiteral("K%1=%1\n").arg(i).toLatin1());
        f.close();

        SettingsFile settings(false, path);
        // The huge value, name or section must come back whole, not cut short.
        QCOMPARE(settings.readValue(section, name), std::optional<QString>(value));
        QCOMPARE(settings.readValue(QStringLiteral("TForm1"), QStringLiteral("ShowCmd")),
                 std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(settings.readValue(QStringLiteral("Other"), QStringLiteral("K99999")),
                 std::optional<QString>(QStringLiteral("99999")));
    }

    // A file where its folder should be: no one can write there, not even
    // the administrator.
    void unwritableFileFailsWithItsName()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("notafolder"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The parent of this path is a regular file, so the directory can neither be created nor
        // entered.
        const QString path = blocker + QStringLiteral("/store.ini");
        // Construction succeeds because the missing file is not a read error; the failure has to
        // show up on the first write.
        SettingsFile settings(false, path);
        try {
            settings.writeString(QStringLiteral("TForm1"), QStringLiteral("A"),
                                 QStringLiteral("1"));
            QFAIL("the write did not fail");
        } catch (const std::runtime_error& e) {
            // A write failure names the path with no line number and no further fault text.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Невозможно записать на ") + path);
        }
    }
};

// Builds main without a GUI application, since nothing here needs a display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
