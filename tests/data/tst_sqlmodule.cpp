#include "data/DatabaseError.h"
#include "data/MemoryTable.h"
#include "data/sql/LocalSql.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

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
    std::shared_ptr<MemoryTable> m_table; // m.db, the larger table
    std::shared_ptr<MemoryTable> m_small; // k.db
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> m_native{nullptr, sqlite3_close_v2};

    static QVariant pickOf(std::mt19937& rng, const QVariantList& values)
    {
        return values[std::uniform_int_distribution<int>(0, int(values.size()) - 1)(rng)];
    }

    void exec(const QString& sql)
    {
        char* err = nullptr;
        const int rc =
            sqlite3_exec(m_native.get(), sql.toUtf8().constData(), nullptr, nullptr, &err);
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

    // Rows of a native statement: each row's values as text joined by '|'.
    QStringList nativeText(const QString& sql)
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
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const int type = sqlite3_column_type(stmt, c);
                row << (type == SQLITE_NULL ? QString("NULL")
                        : type == SQLITE_FLOAT
                            ? QString::number(sqlite3_column_double(stmt, c), 'g', 12)
                            : QString::fromUtf8(
                                  reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
            }
            out << row.join('|');
        }
        sqlite3_finalize(stmt);
        return out;
    }

    static QString textOf(const QVariant& v)
    {
        if (!v.isValid())
            return "NULL";
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 12);
        if (v.typeId() == QMetaType::QDate)
            return QString::number(v.toDate().toJulianDay());
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? "1" : "0";
        return v.toString();
    }

    LocalSqlResult ours(const QString& sql)
    {
        const QString placeholder = QFileInfo(m_dir.filePath("m.db")).canonicalFilePath();
        const QString small = QFileInfo(m_dir.filePath("k.db")).canonicalFilePath();
        auto table = m_table;
        auto smallTable = m_small;
        return runLocalSql(m_dir.path(), sql, false,
                           [=](const QString& path, bool) -> std::shared_ptr<TableFile> {
                               const QString p = QFileInfo(path).canonicalFilePath();
                               if (p == placeholder)
                                   return table;
                               if (p == small)
                                   return smallTable;
                               return nullptr;
                           });
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char* name : {"m.db", "k.db"}) {
            QFile placeholder(m_dir.filePath(name));
            QVERIFY(placeholder.open(QIODevice::WriteOnly));
        }

        m_table = std::make_shared<MemoryTable>(std::vector<TableFieldDef>{{"I", ftInteger, 0},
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
        const QVariantList texts = {"10", "10.0", " 10", "3", "a",  "b",
                                    "б",  "abc",  "",    "Z", "ёж", QVariant()};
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

        // A small table joined by S: 5 twice (fan-out), one S nobody has, a NULL name.
        m_small = std::make_shared<MemoryTable>(
            std::vector<TableFieldDef>{{"S", ftSmallint, 0}, {"N", ftString, 10}}, "k.db");
        exec("CREATE TABLE k(S INTEGER, N TEXT)");
        const std::pair<QVariant, QVariant> small[] = {{4, "four"},      {5, "five"},
                                                       {14, "fourteen"}, {5, "пять"},
                                                       {99, QVariant()}, {1, QVariant()}};
        for (const auto& [sv, nv] : small) {
            m_small->appendRow({sv, nv});
            exec(QString("INSERT INTO k VALUES(%1, %2)").arg(literal(sv), literal(nv)));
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
        const char* orders[] = {"", "T", "R desc", "D, I desc", "B, T desc", "rowid desc", "I, R"};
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
            nativeText("select rowid from n" + tail + " order by " +
                       (order.isEmpty() ? QString() : order + ", ") + "rowid");
        QCOMPARE(mine, native);
    }

    void join_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("where");
        QTest::newRow("text = integer") << "m.db x, m.db y"
                                        << "x.T = y.I";
        QTest::newRow("integer = text") << "m.db x, m.db y"
                                        << "y.I = x.T";
        QTest::newRow("text = integer, text outer") << "m.db x cross join m.db y"
                                                    << "y.T = x.I";
        QTest::newRow("integer = text, integer outer") << "m.db x cross join m.db y"
                                                       << "x.T = y.I";
        QTest::newRow("text = text") << "m.db x, m.db y"
                                     << "x.T = y.T and x.S = 4";
        QTest::newRow("real = integer") << "m.db x, m.db y"
                                        << "x.R = y.I";
        QTest::newRow("range") << "m.db x, m.db y"
                               << "x.I < y.R and y.S = 14 and x.S = 4";
        QTest::newRow("text range from other") << "m.db x cross join m.db y"
                                               << "y.T > x.T and x.S = 1";
        QTest::newRow("in subquery") << "m.db x"
                                     << "x.I in (select T from m.db where S = 5)";
    }
    void join()
    {
        QFETCH(QString, from);
        QFETCH(QString, where);
        const bool single = !from.contains(',') && !from.contains("join");
        const QString select = single ? "select x.rowid as a, 0 as b from "
                                      : "select x.rowid as a, y.rowid as b from ";
        const LocalSqlResult result = ours(select + from + " where " + where + " order by 1, 2");
        QStringList mine;
        for (int rec : result.rows) {
            mine << result.table->value(rec, 0).toString() + "|" +
                        result.table->value(rec, 1).toString();
        }
        QString nativeSql = select + from + " where " + where + " order by 1, 2";
        nativeSql.replace("m.db", "n");
        const QStringList native = nativeText(nativeSql);
        QCOMPARE(mine, native);
        QVERIFY(!native.isEmpty());
    }

    // Grouped joins: the larger table is grouped before the join; the answer
    // must be SQLite's.
    void groupedJoin_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("sums and counts")
            << "select x.T, y.N, sum(x.R) as s, count(*) as c, count(x.I) as ci, total(x.I) as tt "
               "from m.db x, k.db y where x.S = y.S group by x.T, y.N order by 1, 2";
        QTest::newRow("extremes")
            << "select y.N, min(x.I) as mi, max(x.T) as ma, min(x.R) as mr from k.db y, m.db x "
               "where x.S = y.S group by y.N order by 1";
        QTest::newRow("conditions on the larger table")
            << "select y.N, sum(x.I) as s from m.db x, k.db y where x.S = y.S and x.I > 1 and "
               "x.D between 2451359 and 2451362 and x.T <> 'a' group by y.N order by 1";
        QTest::newRow("expression of aggregates")
            << "select y.N, sum(x.I) * 2 + count(*) as e, sum(x.R + x.I) as sr from m.db x, k.db y "
               "where y.S = x.S group by y.N order by 1";
        QTest::newRow("sums of columns read from the records")
            << "select y.N, x.T, sum(x.I + x.S) as si, sum(x.R + x.I + x.S) as sr, "
               "total(x.R + x.R) as rr, min(x.I) as mi, max(x.R) as mr, count(x.R + x.I) as c "
               "from m.db x, k.db y where x.S = y.S and x.D >= 2451359 group by y.N, x.T "
               "order by 1, 2";
        QTest::newRow("unaliased aggregates")
            << "select y.N, sum(x.R), count(*) from m.db x, k.db y where x.S = y.S group by y.N "
               "order by 1";
        QTest::newRow("column expression")
            << "select x.T || '/' || y.N as tn, count(*) as c from m.db x, k.db y "
               "where x.S = y.S group by x.T || '/' || y.N order by 1";
        QTest::newRow("key by boolean and date")
            << "select x.B, x.D, y.N, count(*) as c from m.db x, k.db y where x.S = y.S "
               "group by x.B, x.D, y.N order by 1, 2, 3";
        QTest::newRow("order by aggregate alias")
            << "select y.N, sum(x.R) as s from m.db x, k.db y where x.S = y.S group by y.N "
               "order by s, 1";
        QTest::newRow("scalar max beside aggregates")
            << "select y.N, max(y.S, 10) as m, count(*) as c from m.db x, k.db y "
               "where x.S = y.S group by y.N order by 1";
        QTest::newRow("not grouped first: avg")
            << "select y.N, avg(x.R) as a from m.db x, k.db y where x.S = y.S group by y.N "
               "order by 1";
        QTest::newRow("not grouped first: having")
            << "select y.N, count(*) as c from m.db x, k.db y where x.S = y.S group by y.N "
               "having count(*) > 3 order by 1";
        // Left joins: every record of the larger table kept, joined rows or none.
        QTest::newRow("left join")
            << "select x.T, y.N, sum(x.R) as s, count(*) as c, count(y.S) as cy from m.db x "
               "left join k.db y on y.S = x.S group by x.T, y.N order by 1, 2";
        QTest::newRow("left join on a condition of the larger table")
            << "select y.N, sum(x.I) as s, count(*) as c from m.db x left outer join k.db y "
               "on y.S = x.S and x.T <> 'a' and x.D >= 2451359 group by y.N order by 1";
        QTest::newRow("first match of two, then a third table")
            << "select w.N, x.T, sum(x.R) as s, count(*) as c, min(x.D) as md from m.db x "
               "left join k.db y on y.S = x.I left join k.db z on y.S is null and z.S = x.S, "
               "k.db w where w.S = coalesce(y.S, z.S) and x.D <= 2451362 group by w.N, x.T "
               "order by 1, 2";
        QTest::newRow("left join after a comma")
            << "select y.N, z.N as zn, count(*) as c from k.db z, m.db x left join k.db y "
               "on y.S = x.S where z.S = x.I group by y.N, z.N order by 1, 2";
        // A condition on the table left of a LEFT JOIN in its ON clause
        // decides what joins a row, never whether the row is there.
        const char* leftConditions[] = {"x.T <> 'a'",
                                        "x.S <> 4",
                                        "x.T = 'a'",
                                        "x.I in (1, 3, 5)",
                                        "x.D between 2451359 and 2451362",
                                        "x.R > 1.5",
                                        "x.T like 'a%'",
                                        "x.I is not null"};
        for (const char* condition : leftConditions) {
            for (const char* extra : {"", ", avg(x.R) as a"}) {
                QTest::addRow("left join on %s%s", condition, *extra ? ", not grouped first" : "")
                    << QString("select y.N, count(*) as c, sum(x.I) as s%1 from m.db x left join "
                               "k.db y on y.S = x.S and %2 group by y.N order by 1")
                           .arg(extra, condition);
            }
        }
        QTest::newRow("not grouped first: larger table joined")
            << "select y.N, count(*) as c, count(x.I) as ci, sum(x.R) as s from k.db y "
               "left join m.db x on x.S = y.S group by y.N order by 1";
        QTest::newRow("or across tables")
            << "select y.N, count(*) as c from m.db x, k.db y where x.S = y.S or x.I = y.S "
               "group by y.N order by 1";
    }
    void groupedJoin()
    {
        QFETCH(QString, sql);
        const LocalSqlResult result = ours(sql);
        QStringList mine;
        for (int rec : result.rows) {
            QStringList row;
            for (int c = 0; c < int(result.table->fields().size()); ++c)
                row << textOf(result.table->value(rec, c));
            mine << row.join('|');
        }
        QString nativeSql = sql;
        nativeSql.replace("m.db", "n").replace("k.db", "k");
        const QStringList native = nativeText(nativeSql);
        QCOMPARE(mine, native);
        QVERIFY(!native.isEmpty());

        // Names as SQLite gives them.
        sqlite3_stmt* raw = nullptr;
        QCOMPARE(
            sqlite3_prepare_v2(m_native.get(), nativeSql.toUtf8().constData(), -1, &raw, nullptr),
            SQLITE_OK);
        const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw,
                                                                              sqlite3_finalize);
        for (int c = 0; c < sqlite3_column_count(raw); ++c)
            QCOMPARE(result.table->fields()[size_t(c)].name,
                     QString::fromUtf8(sqlite3_column_name(raw, c)));
    }

    void openerErrorsAreReported()
    {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 ours("select * from m.db, \"" + m_dir.filePath("m.db") + "x\""));
    }
};

QTEST_GUILESS_MAIN(TestSqlModule)
#include "tst_sqlmodule.moc"
