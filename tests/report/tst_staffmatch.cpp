// How the report matches records to staff, read from the login map's file.
#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "data/paradox/StaffTables.h"
#include "report/StaffMatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(StaffMatch)

class TestStaffMatch : public QObject
{
    Q_OBJECT

private slots:
    void matchFollowsTheLoginMap_data()
    {
        // Steps: c create the tables, a append an entry, d delete the first,
        // u rename the file to LOGIN.DB.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("inCurrentFolder"); // the folder given as ""
        QTest::addColumn<StaffMatch>("expected");
        QTest::newRow("no login map") << "" << false << StaffMatch::ByAddress;
        QTest::newRow("empty login map") << "c" << false << StaffMatch::ByAddress;
        QTest::newRow("one entry") << "c a" << false << StaffMatch::ByLoginFirst;
        QTest::newRow("two entries") << "c a a" << false << StaffMatch::ByLoginFirst;
        QTest::newRow("its only entry deleted") << "c a d" << false << StaffMatch::ByAddress;
        QTest::newRow("one of two deleted") << "c a a d" << false << StaffMatch::ByLoginFirst;
        QTest::newRow("name in capitals") << "c a u" << false << StaffMatch::ByLoginFirst;
        QTest::newRow("current folder, entry") << "c a" << true << StaffMatch::ByLoginFirst;
        QTest::newRow("current folder, empty") << "c" << true << StaffMatch::ByAddress;
        QTest::newRow("current folder, none") << "" << true << StaffMatch::ByAddress;
    }
    void matchFollowsTheLoginMap()
    {
        QFETCH(QString, steps);
        QFETCH(bool, inCurrentFolder);
        QFETCH(StaffMatch, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QString::fromLatin1(StaffTables::kLoginFile));
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            if (step == "c") {
                QCOMPARE(ensureStaffTables(dir.path()).size(), 3);
            } else if (step == "u") {
                QVERIFY(QFile::rename(path, dir.filePath("LOGIN.DB")));
            } else {
                auto map = openTableFile(path, false);
                if (step == "a")
                    map->appendRecord({QVariant(), QStringLiteral("ivanov"), 1});
                else
                    map->deleteRecord(0);
            }
        }
        const QString before = QDir::currentPath();
        if (inCurrentFolder)
            QVERIFY(QDir::setCurrent(dir.path()));
        const StaffMatch match = staffMatchIn(inCurrentFolder ? QString() : dir.path());
        QDir::setCurrent(before);
        QCOMPARE(match, expected);
    }

    // A login map that is there but unreadable is said, not taken for empty:
    // the report would silently count its logins' traffic by address.
    void unreadableLoginMapIsAnError()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("login.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, '\x7f'));
        file.close();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, staffMatchIn(dir.path()));
    }
};

QTEST_GUILESS_MAIN(TestStaffMatch)
#include "tst_staffmatch.moc"
