#include "controls/FormPlacement.h"
#include "controls/MessageReceivers.h"
#include "controls/StorageLink.h"
#include "settings/SettingsFile.h"

#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <stdexcept>

// A form class of its own: the store's section is the form's class name.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    TForm1() { setGeometry(208, 101, 815, 589); }
};

class TestFormPlacement : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_ini;
    int m_files = 0;

    TFormPlacement* storeOn(QWidget* form)
    {
        auto* store = new TFormPlacement(form);
        store->SetUseRegistry(false);
        store->SetIniFileName(m_ini);
        return store;
    }

    QString stored(const QString& name)
    {
        QSettings s(m_ini, QSettings::IniFormat);
        const QVariant v = s.value(QStringLiteral("TForm1/") + name);
        return v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(',')
                                                           : v.toString();
    }

    void store(const QList<QPair<QString, QString>>& values)
    {
        QSettings s(m_ini, QSettings::IniFormat);
        for (const auto& v : values)
            s.setValue(QStringLiteral("TForm1/") + v.first, v.second);
    }

    static QString screenName(const char* base)
    {
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        return QStringLiteral("%1(%2x%3)")
            .arg(QLatin1String(base))
            .arg(size.width())
            .arg(size.height());
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init() { m_ini = m_dir.filePath(QStringLiteral("store%1.ini").arg(++m_files)); }

    void closeWritesThePlacement()
    {
        TForm1 form;
        storeOn(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.setGeometry(120, 80, 640, 480);
        form.close();

        const QString norm = QStringLiteral("120,80,760,560");
        QCOMPARE(stored(QStringLiteral("Flags")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("ShowCmd")), QStringLiteral("1"));
        const int ppi = qRound(form.screen()->logicalDotsPerInch());
        QCOMPARE(stored(QStringLiteral("PixelsPerInch")), QString::number(ppi));
        QCOMPARE(stored(QStringLiteral("NormPos")), norm);
        QCOMPARE(stored(screenName("NormPos")), norm);
        QCOMPARE(stored(QStringLiteral("MinMaxPos")), QStringLiteral("-1,-1,-1,-1"));
        QCOMPARE(stored(screenName("MinMaxPos")), QStringLiteral("-1,-1,-1,-1"));
        QCOMPARE(stored(QStringLiteral("Visible")), QStringLiteral("0"));
    }

    void firstShowRestoresThePosition_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("sized");
        QTest::addColumn<QString>("otherScreen");
        QTest::addColumn<QRect>("geometry");
        const QRect design(208, 101, 815, 589);
        QTest::newRow("screen-size name first") << "10,20,410,320"
                                                << "30,40,530,440"
                                                << "" << QRect(30, 40, 500, 400);
        QTest::newRow("plain name without screen-size name") << "10,20,410,320"
                                                             << ""
                                                             << "" << QRect(10, 20, 400, 300);
        QTest::newRow("another screen's name is not read") << ""
                                                           << ""
                                                           << "30,40,530,440" << design;
        QTest::newRow("nothing stored keeps the design") << ""
                                                         << ""
                                                         << "" << design;
        QTest::newRow("not four numbers") << "10,20,410"
                                          << ""
                                          << "" << design;
        QTest::newRow("not numbers") << "a,b,c,d"
                                     << ""
                                     << "" << design;
        QTest::newRow("empty rectangle") << "10,20,10,320"
                                         << ""
                                         << "" << design;
    }
    void firstShowRestoresThePosition()
    {
        QFETCH(QString, plain);
        QFETCH(QString, sized);
        QFETCH(QString, otherScreen);
        QFETCH(QRect, geometry);
        QList<QPair<QString, QString>> values;
        if (!plain.isEmpty())
            values.append({QStringLiteral("NormPos"), plain});
        if (!sized.isEmpty())
            values.append({screenName("NormPos"), sized});
        if (!otherScreen.isEmpty())
            values.append({QStringLiteral("NormPos(1x1)"), otherScreen});
        store(values);

        TForm1 form;
        TFormPlacement* placement = storeOn(&form);
        QVERIFY(!placement->restored());
        form.show();
        QVERIFY(placement->restored());
        QCOMPARE(form.geometry(), geometry);
    }

    void maximisedWindowOpensMaximised()
    {
        {
            TForm1 form;
            storeOn(&form);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.setGeometry(50, 60, 300, 200);
            form.setWindowState(Qt::WindowMaximized);
            QTRY_VERIFY(form.isMaximized());
            form.close();
        }
        QCOMPARE(stored(QStringLiteral("ShowCmd")), QStringLiteral("3"));
        // The normal position is the one to go back to.
        QCOMPARE(stored(QStringLiteral("NormPos")), QStringLiteral("50,60,350,260"));

        TForm1 next;
        storeOn(&next);
        next.show();
        QTRY_VERIFY(next.isMaximized());
        next.setWindowState(Qt::WindowNoState);
        QTRY_COMPARE(next.geometry(), QRect(50, 60, 300, 200));
    }

    void minimisedWindowOpensAsBefore_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("from normal") << "0" << false;
        QTest::newRow("from maximised") << "2" << true;
    }
    void minimisedWindowOpensAsBefore()
    {
        QFETCH(QString, flags);
        QFETCH(bool, maximized);
        store({{QStringLiteral("ShowCmd"), QStringLiteral("2")}, {QStringLiteral("Flags"), flags}});
        TForm1 form;
        storeOn(&form);
        form.show();
        QVERIFY(!form.isMinimized());
        QTRY_COMPARE(form.isMaximized(), maximized);
    }

    void restoresOnlyAtTheFirstShow()
    {
        TForm1 form;
        TFormPlacement* placement = storeOn(&form);
        form.show();
        form.hide();
        store({{QStringLiteral("NormPos"), QStringLiteral("1,2,101,102")}});
        form.show();
        QCOMPARE(form.geometry(), QRect(208, 101, 815, 589));
        QVERIFY(placement->restored());
    }

    void writesOnlyAfterRestoring()
    {
        {
            TForm1 form;
            storeOn(&form);
            form.close(); // never shown: nothing restored, nothing written
        }
        QVERIFY(!QFile::exists(m_ini));

        TForm1 form;
        TFormPlacement* placement = storeOn(&form);
        placement->setActive(false);
        form.show();
        form.close();
        QVERIFY(!placement->restored());
        QVERIFY(!QFile::exists(m_ini));
    }

    void destructionWritesWhatCloseDidNot_data()
    {
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QString>("visible");
        QTest::newRow("closed, then destroyed") << true << "0";
        QTest::newRow("destroyed without close") << false << "1";
    }
    void destructionWritesWhatCloseDidNot()
    {
        QFETCH(bool, closeFirst);
        QFETCH(QString, visible);
        {
            TForm1 form;
            storeOn(&form);
            form.show();
            form.setGeometry(11, 22, 333, 244);
            if (closeFirst)
                form.close();
        }
        QCOMPARE(stored(QStringLiteral("Visible")), visible);
        QCOMPARE(stored(QStringLiteral("NormPos")), QStringLiteral("11,22,344,266"));
    }

    void linksSaveAndLoadInsideThePasses()
    {
        TForm1 form;
        TFormPlacement* placement = storeOn(&form);
        StorageLink link;
        QStringList events;
        link.onLoad = [&] {
            QVERIFY(placement->settings());
            events << QStringLiteral("load");
        };
        link.onSave = [&] {
            QVERIFY(placement->settings());
            // The store's own values are written before the links save.
            QCOMPARE(placement->settings()->readValue(QStringLiteral("TForm1"),
                                                      QStringLiteral("ShowCmd")),
                     std::optional<QString>(QStringLiteral("1")));
            placement->settings()->writeString(QStringLiteral("TForm1AdDBGrid1"),
                                               QStringLiteral("SITE"), QStringLiteral("0,a,1"));
            events << QStringLiteral("save");
        };
        link.setStorage(placement);
        QCOMPARE(link.storage(), placement);
        form.show();
        QVERIFY(!placement->settings());
        form.close();
        QCOMPARE(events, (QStringList{QStringLiteral("load"), QStringLiteral("save")}));
        QSettings s(m_ini, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("TForm1AdDBGrid1/SITE")).toString(),
                 QStringLiteral("0,a,1"));
    }

    void linkRegistrationMovesAndEndsWithTheStore()
    {
        StorageLink link;
        int loads = 0;
        link.onLoad = [&] { ++loads; };
        TForm1 form;
        auto* first = storeOn(&form);
        auto* second = storeOn(&form);
        link.setStorage(first);
        link.setStorage(second);
        first->restore();
        QCOMPARE(loads, 0);
        second->restore();
        QCOMPARE(loads, 1);
        delete second;
        QCOMPARE(link.storage(), nullptr);
        link.setStorage(first);
        link.setStorage(nullptr);
        first->restore();
        QCOMPARE(loads, 1);
    }

    void storeErrorsAreReportedAndTheFormStillCloses()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = blocker.fileName() + QStringLiteral("/store.ini");

        QStringList reported;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { reported << m; });
        TForm1 form;
        TFormPlacement* placement = storeOn(&form);
        placement->SetIniFileName(path);
        form.show();
        QVERIFY(reported.isEmpty()); // reading a missing file is no error
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QCOMPARE(reported, QStringList{QStringLiteral("Невозможно записать на ") + path});
    }

    // A store that cannot be written is reported once, however the form goes.
    void unwritableStoreIsReportedOnce_data()
    {
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("closed, then destroyed") << true;
        QTest::newRow("destroyed without close") << false;
    }
    void unwritableStoreIsReportedOnce()
    {
        QFETCH(bool, closeFirst);
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = blocker.fileName() + QStringLiteral("/store.ini");

        QStringList reported;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { reported << m; });
        {
            TForm1 form;
            storeOn(&form)->SetIniFileName(path);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            if (closeFirst)
                QVERIFY(form.close());
        }
        QCOMPARE(reported, QStringList{QStringLiteral("Невозможно записать на ") + path});
    }

    // A store whose file cannot be read: its first show reports it once and
    // changes nothing; having restored nothing, it writes nothing, so the
    // file stays as it was. When a single value was read first, that read
    // has had the error, and the first show does not try again.
    void unreadableStoreIsReportedOnceAndLeftAsItIs_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("first show") << false;
        QTest::newRow("single value read first") << true;
    }
    void unreadableStoreIsReportedOnceAndLeftAsItIs()
    {
        QFETCH(bool, readFirst);
        const QByteArray content("[TForm1\nNormPos=10,20,410,320\n");
        {
            QFile f(m_ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The line and its fault, and what follows for the window and the file.
        const QString error = QStringLiteral("Невозможно прочитать ") + m_ini +
                              ": строка 1: группа без закрывающей скобки.\n"
                              "Окно открывается с настройками по умолчанию; файл оставлен как "
                              "есть и не будет перезаписан.";
        QStringList reported;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { reported << m; });
        {
            TForm1 form;
            TFormPlacement* placement = storeOn(&form);
            if (readFirst) {
                try {
                    placement->readString(QStringLiteral("LogDirectory"), QString());
                    QFAIL("the read did not fail");
                } catch (const std::runtime_error& e) {
                    QCOMPARE(QString::fromUtf8(e.what()), error);
                }
            }
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.geometry(), QRect(208, 101, 815, 589));
            QVERIFY(!placement->restored());
            QVERIFY(form.close());
        }
        QCOMPARE(reported, readFirst ? QStringList() : QStringList{error});
        QFile f(m_ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    void singleValuesOutsideThePasses()
    {
        TForm1 form;
        TFormPlacement* placement = storeOn(&form);
        const QString key = QStringLiteral("LogDirectory");
        QCOMPARE(placement->readString(key, QStringLiteral("\\\\proxy\\WinGate\\")),
                 QStringLiteral("\\\\proxy\\WinGate\\"));
        placement->writeString(key, QStringLiteral("/mnt/proxy/"));
        QCOMPARE(stored(key), QStringLiteral("/mnt/proxy/"));
        QCOMPARE(placement->readString(key, QString()), QStringLiteral("/mnt/proxy/"));
    }

    void sectionIsIniSectionOrTheFormsClass()
    {
        TForm1 form;
        TFormPlacement* placement = storeOn(&form);
        QCOMPARE(placement->sectionName(), QStringLiteral("TForm1"));
        placement->SetIniSection(QStringLiteral("Главное окно"));
        QCOMPARE(placement->sectionName(), QStringLiteral("Главное окно"));
    }

    // With the defaults, the store is the program's INI file in the user's
    // configuration folder (on Windows: the registry).
    void defaultStoreFollowsTheConfigurationFolder()
    {
#ifdef Q_OS_WIN
        QSKIP("the registry is used on Windows");
#endif
        QTemporaryDir config;
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        {
            TForm1 form;
            new TFormPlacement(&form);
            form.show();
            form.close();
        }
        qputenv("XDG_CONFIG_HOME", saved);
        QSettings s(config.filePath(QStringLiteral("tst_formplacement.ini")), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("TForm1/ShowCmd")).toString(), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestFormPlacement)
#include "tst_formplacement.moc"
