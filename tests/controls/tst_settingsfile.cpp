#include "controls/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

class TestSettingsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

    QString fileText(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void cleanup()
    {
        QDir(m_config.path()).removeRecursively();
        QDir().mkpath(m_config.path());
    }

    // Without a registry the store is an INI file in the user's
    // configuration folder, named after the program.
    void defaultPlaceIsTheProgramsIniFile_data()
    {
        QTest::addColumn<bool>("useRegistry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("registry default") << true << ""
                                          << "tst_settingsfile.ini";
        QTest::newRow("INI default") << false << ""
                                     << "tst_settingsfile.ini";
        QTest::newRow("registry key") << true << "Software\\Other\\trafficacct"
                                      << "trafficacct.ini";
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
        const QString expected = QDir(m_config.path()).filePath(file);
        QCOMPARE(settings.location(), expected);
        settings.writeString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"),
                             QStringLiteral("/mnt/proxy/"));
        QVERIFY(fileText(expected).contains(QStringLiteral("[TForm1]")));
        QVERIFY(fileText(expected).contains(QStringLiteral("LogDirectory=/mnt/proxy/")));
    }

    void absoluteIniNameIsUsedAsIs()
    {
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
            SettingsFile settings(false, path);
            settings.writeString(QStringLiteral("TForm1"), QStringLiteral("NormPos"),
                                 QStringLiteral("208,101,1023,690"));
            settings.writeString(QStringLiteral("TForm1"), QStringLiteral("Name"),
                                 QStringLiteral("Иванов, Пётр"));
        }
        SettingsFile settings(false, path);
        QCOMPARE(settings.readValue(QStringLiteral("TForm1"), QStringLiteral("NormPos")),
                 std::optional<QString>(QStringLiteral("208,101,1023,690")));
        QCOMPARE(settings.readString(QStringLiteral("TForm1"), QStringLiteral("Name"), QString()),
                 QStringLiteral("Иванов, Пётр"));
        QVERIFY(!settings.readValue(QStringLiteral("TForm1"), QStringLiteral("Missing")));
        QCOMPARE(settings.readString(QStringLiteral("TForm1"), QStringLiteral("Missing"),
                                     QStringLiteral("по умолчанию")),
                 QStringLiteral("по умолчанию"));
        QVERIFY(!settings.readValue(QStringLiteral("TForm2"), QStringLiteral("NormPos")));
    }

    // A value written by hand with commas and no quotes is still one text.
    void handWrittenListIsOneValue()
    {
        const QString path = m_config.filePath(QStringLiteral("hand.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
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

        settings.eraseSection(columns);
        QVERIFY(settings.readSection(columns).isEmpty());
        QCOMPARE(settings.readSection(grid).size(), 1);

        settings.writeString(columns, QStringLiteral("SITE"), QStringLiteral("0,Сайт,100"));
        settings.eraseSection(grid);
        QVERIFY(settings.readSection(grid).isEmpty());
        QCOMPARE(settings.readSection(columns).size(), 1);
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
        const QString path = blocker + QStringLiteral("/store.ini");
        SettingsFile settings(false, path);
        try {
            settings.writeString(QStringLiteral("TForm1"), QStringLiteral("A"),
                                 QStringLiteral("1"));
            QFAIL("the write did not fail");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Невозможно записать на ") + path);
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
