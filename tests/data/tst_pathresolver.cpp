#include "data/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPathResolver : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString root() const { return QDir(m_dir.path()).canonicalPath(); }

    void touch(const QString& relative)
    {
        const QString path = root() + '/' + relative;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        touch("Log/Sub/History.DBF");
        touch("work/users.db");
        touch("a.dbf");
        touch("A.DBF");
    }

    void resolves_data()
    {
        QTest::addColumn<QString>("base"); // relative to the test folder
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // relative to the test folder; "" when missing
        QTest::addColumn<QString>("missing");
        QTest::newRow("exact") << ""
                               << "Log/Sub/History.DBF"
                               << "Log/Sub/History.DBF"
                               << "";
        QTest::newRow("other case") << ""
                                    << "log/sub/history.dbf"
                                    << "Log/Sub/History.DBF"
                                    << "";
        QTest::newRow("backslashes") << ""
                                     << "LOG\\SUB\\HISTORY.DBF"
                                     << "Log/Sub/History.DBF"
                                     << "";
        QTest::newRow("dots") << "work"
                              << "./../log/./Sub/../sub/history.dbf"
                              << "Log/Sub/History.DBF"
                              << "";
        QTest::newRow("base in other case") << "LOG/sub"
                                            << "HISTORY.dbf"
                                            << "Log/Sub/History.DBF"
                                            << "";
        QTest::newRow("exact name first, lower") << ""
                                                 << "a.dbf"
                                                 << "a.dbf"
                                                 << "";
        QTest::newRow("exact name first, upper") << ""
                                                 << "A.DBF"
                                                 << "A.DBF"
                                                 << "";
        QTest::newRow("missing folder") << ""
                                        << "log/nothere/history.dbf"
                                        << ""
                                        << "log/nothere";
        QTest::newRow("missing file") << "work"
                                      << "ip.db"
                                      << ""
                                      << "ip.db";
    }
    void resolves()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(QString, missing);
        QString gone;
        const QString got = resolvePath(root() + '/' + base, path, &gone);
        QCOMPARE(got, expected.isEmpty() ? QString() : root() + '/' + expected);
        if (!missing.isEmpty())
            QVERIFY2(gone.endsWith(missing), qPrintable(gone));
        else
            QVERIFY(gone.isEmpty());
    }

    void absolutePathInUpperCase()
    {
        const QString upper = (root() + "/Log/Sub/History.DBF").toUpper();
        QCOMPARE(resolvePath(QString(), upper), root() + "/Log/Sub/History.DBF");
        QCOMPARE(resolvePath("/nonexistent", upper), root() + "/Log/Sub/History.DBF");
    }
};

QTEST_GUILESS_MAIN(TestPathResolver)
#include "tst_pathresolver.moc"
