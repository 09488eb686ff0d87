#include "data/DatabaseError.h"
#include "data/MemoryTable.h"
#include "data/sql/LocalSql.h"
#include "support/FormatSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <random>
#include <sqlite3.h>

// The virtual-table module checks constraints and sorts by itself; whatever
// it does must give the rows SQLite gives over an ordinary table holding the
// same values. Each statement runs both ways and the record numbers are
// compared.
class TestSqlModule : public QObject
{
    Q_OBJECT

private:
    enum Column { I, R, T, D, B, S };

    QTemporaryDir m_dir;
    std::shared_ptr<MemoryTable> m_table;
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> m_native{nullptr, sqlite3_close};

    static QVariant pickOf(std::mt19937& rng, const QVariantList& values)
    {
        return values[std::uniform_int_distribution<int>(0, int(values.size()) - 1)(rng)];
    }

    void exec(const QString& sql)
    {
        char* err = nullptr;
        const int rc = sqlite3_exec(m_native.get(), sql.toUtf8().constData(), nullptr, nullptr, &err);
        const QString message = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message + ": " + sql));
    }

    static QString literal(const QVariant& v)
    {
        if (!v.isValid())
            return "NULL";
        switch (v.typeId()) {
        case QMetaType::QString:
            return "'" + v.toString().replace("'", "''") + "'";
        case QMetaType::QDate:
            return QString::number(v.toDate().toJulianDay());
        case QMetaType::Bool:
            return v.toBool() ? "1" : "0";
        case QMetaType::Double:
            return QString::number(v.toDouble(), 'g', 17);
        default:
            return v.toString();
        }
    }

    // Rows of a native statement: each row's values joined by '|'.
    QStringList nativeRows(const QString& sql)
    {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_native.get(), sql.toUtf8().constData(), -1, &stmt, nullptr) !=
            SQLITE_OK) {
            qWarning() << sqlite3_errmsg(m_native.get()) << sql;
            return {"error"};
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row << QString::number(sqlite3_column_int64(stmt, c));
            out << row.join('|');
        }
        sqlite3_finalize(stmt);
        return out;
    }

    LocalSqlResult ours(const QString& sql)
    {
        const QString placeholder = QFileInfo(m_dir.filePath("m.db")).canonicalFilePath();
        auto table = m_table;
        return runLocalSql(m_dir.path(), sql, false,
                           [table, placeholder](const QString& path, bool) {
                               return QFileInfo(path).canonicalFilePath() == placeholder
                                          ? std::shared_ptr<TableFile>(table)
                                          : std::shared_ptr<TableFile>();
                           });
    }

private slots:
    void initTestCase()
    {
        setFormatSettings(russianFormatSettings());
        QVERIFY(m_dir.isValid());
        QFile placeholder(m_dir.filePath("m.db"));
        QVERIFY(placeholder.open(QIODevice::WriteOnly));

        m_table = std::make_shared<MemoryTable>(
            std::vector<TableFieldDef>{{"I", ftInteger, 0},
                                       {"R", ftFloat, 0},
                                       {"T", ftString, 10},
                                       {"D", ftDate, 0},
                                       {"B", ftBoolean, 0},
                                       {"S", ftSmallint, 0}},
            "m.db");
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        m_native.reset(db);
        exec("CREATE TABLE n(I INTEGER, R REAL, T TEXT, D INTEGER, B INTEGER, S INTEGER)");

        std::mt19937 rng(11);
        const QVariantList ints = {1, 2, 3, 3, 5, 10, -4, QVariant()};
        const QVariantList reals = {1.5, 2.0, 10.0, -1.0, 3.0, QVariant()};
        const QVariantList texts = {"10", "10.0", " 10", "3", "a", "b", "б", "abc", "", "Z",
                                    "ёж", QVariant()};
        const QVariantList dates = {QDate(1999, 6, 28), QDate(1999, 6, 29), QDate(1999, 7, 2),
                                    QVariant()};
        const QVariantList bools = {true, false, QVariant()};
        const QVariantList smalls = {4, 5, 14, 1, 2};
        for (int rec = 0; rec < 160; ++rec) {
            std::vector<QVariant> row = {pickOf(rng, ints),  pickOf(rng, reals),
                                         pickOf(rng, texts), pickOf(rng, dates),
                                         pickOf(rng, bools), pickOf(rng, smalls)};
            const bool deleted = rec % 11 == 5;
            if (!deleted) {
                QStringList values;
                for (const QVariant& v : row)
                    values << literal(v);
                exec(QString("INSERT INTO n(rowid, I, R, T, D, B, S) VALUES(%1, %2)")
                         .arg(rec)
                         .arg(values.join(", ")));
            }
            m_table->appendRow(row, deleted);
        }
    }

    void singleTable_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("order");
        const char* conditions[] = {
            "I = 3",
            "I = '3'",
            "I = '3.0'",
            "I = ' 3'",
            "I = 'abc'",
            "I > '2'",
            "I in (1, '2', 3.0)",
            "I in (10, NULL)",
            "I = NULL",
            "I <> 3",
            "I >= 2.5 and I < 10",
            "R = 2",
            "R < '1.6'",
            "R in (2, 10)",
            "T = 10",
            "T = '10'",
            "T > 'a'",
            "T <= 'a'",
            "T in ('a', 'б', 10)",
            "T <> 'a'",
            "T between 'a' and 'z'",
            "T = ''",
            "T >= 'б'",
            "D >= 2451359",
            "D between 2451359 and 2451362",
            "B = 1",
            "B <> 0",
            "S in (4, 5, 14)",
            "(S = 4 or S = 5 or S = 14)",
            "I is null",
            "T is not null",
            "T like 'a%'",
            "I = 3 and T = 'a'",
            "S = 4 or T = 'a'",
        };
        const char* orders[] = {"", "T", "R desc", "D, I desc", "B, T desc", "rowid desc",
                                "I, R"};
        for (const char* c : conditions)
            QTest::newRow(c) << QString(c) << QString();
        for (const char* o : orders)
            QTest::newRow(qPrintable(QString("order by ") + o)) << "S in (4, 5, 14)" << QString(o);
    }
    void singleTable()
    {
        QFETCH(QString, where);
        QFETCH(QString, order);
        QString tail = " where " + where;
        const LocalSqlResult result =
            ours("select * from m.db" + tail + (order.isEmpty() ? "" : " order by " + order));
        QVERIFY(result.baseRecords);
        QStringList mine;
        for (int rec : result.rows)
            mine << QString::number(rec);
        const QStringList native =
            nativeRows("select rowid from n" + tail + " order by " +
                       (order.isEmpty() ? QString() : order + ", ") + "rowid");
        QCOMPARE(mine, native);
    }

    void join_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("where");
        QTest::newRow("text = integer") << "m.db x, m.db y" << "x.T = y.I";
        QTest::newRow("integer = text") << "m.db x, m.db y" << "y.I = x.T";
        QTest::newRow("text = integer, text outer") << "m.db x cross join m.db y" << "y.T = x.I";
        QTest::newRow("integer = text, integer outer") << "m.db x cross join m.db y" << "x.T = y.I";
        QTest::newRow("text = text") << "m.db x, m.db y" << "x.T = y.T and x.S = 4";
        QTest::newRow("real = integer") << "m.db x, m.db y" << "x.R = y.I";
        QTest::newRow("range") << "m.db x, m.db y" << "x.I < y.R and y.S = 14 and x.S = 4";
        QTest::newRow("text range from other") << "m.db x cross join m.db y"
                                               << "y.T > x.T and x.S = 1";
        QTest::newRow("in subquery") << "m.db x" << "x.I in (select T from m.db where S = 5)";
    }
    void join()
    {
        QFETCH(QString, from);
        QFETCH(QString, where);
        const bool single = !from.contains(',') && !from.contains("join");
        const QString select = single ? "select x.rowid as a, 0 as b from "
                                       : "select x.rowid as a, y.rowid as b from ";
        const LocalSqlResult result =
            ours(select + from + " where " + where + " order by 1, 2");
        QStringList mine;
        for (int rec : result.rows) {
            mine << result.table->value(rec, 0).toString() + "|" +
                        result.table->value(rec, 1).toString();
        }
        QString nativeSql = select + from + " where " + where + " order by 1, 2";
        nativeSql.replace("m.db", "n");
        const QStringList native = nativeRows(nativeSql);
        QCOMPARE(mine, native);
        QVERIFY(!native.isEmpty());
    }

    void openerErrorsAreReported()
    {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ours("select * from m.db, \"" +
                                                      m_dir.filePath("m.db") + "x\""));
    }
};

QTEST_GUILESS_MAIN(TestSqlModule)
#include "tst_sqlmodule.moc"
