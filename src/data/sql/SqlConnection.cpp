#include "data/sql/SqlConnection.h"

#include "data/DatabaseError.h"
#include "data/sql/SqlTokenizer.h"

#include <mutex>

namespace {

void configureLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Memory statistics cost a lock per allocation; we never read them.
        // This fails harmlessly when the library is already initialised.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

// Caps on what one statement may hold or build: far above what a report
// over table files needs, low enough that a statement cannot make the engine
// allocate gigabytes or recurse without end.
struct Limit
{
    int id;
    int value;
};
constexpr Limit kLimits[] = {
    // A text or blob value, and a row in the sorter: field values are at most
    // a few kilobytes, memo texts rarely more than a few megabytes.
    {SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024},
    // The statement's text: a report is a few hundred bytes.
    {SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024},
    // Columns of a table, a result or a GROUP BY: a dBase table has at most 1024 fields.
    {SQLITE_LIMIT_COLUMN, 1024},
    // Nesting of an expression (a chain of 250 ORs still fits), SELECTs joined
    // by UNION and arguments of one function call.
    {SQLITE_LIMIT_EXPR_DEPTH, 256},
    {SQLITE_LIMIT_COMPOUND_SELECT, 16},
    {SQLITE_LIMIT_FUNCTION_ARG, 16},
    // A LIKE pattern: a text field's width with wildcards.
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 512},
    // Nothing binds parameters, and no triggers or attached databases exist.
    {SQLITE_LIMIT_VARIABLE_NUMBER, 0},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 0},
    {SQLITE_LIMIT_ATTACHED, 0},
};

} // namespace

void throwSqlError(sqlite3* db)
{
    throw EDatabaseError(formatMessage(
        "Ошибка SQL: %s", QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
}

SqliteHandle openSqlConnection()
{
    configureLibrary();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    SqliteHandle db(raw);
    if (rc != SQLITE_OK)
        throwSqlError(db.get());
    for (const Limit& limit : kLimits)
        sqlite3_limit(db.get(), limit.id, limit.value);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // temp_store stays on its default: in memory it made grouping slower.
    // The cache also bounds what a sort holds before it spills to a
    // temporary file: 4 MB keeps a large report's sorts off its peak at
    // no measurable cost.
    execSql(db.get(), "PRAGMA threads=0; PRAGMA cache_size=-4000;");
    return db;
}

void execSql(sqlite3* db, const QByteArray& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw EDatabaseError(formatMessage("Ошибка SQL: %s", message));
    }
}

SqliteStatement prepareSql(sqlite3* db, const QString& sql, SqlAccess* access)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (access)
        access->refusal.clear();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, &tail);
    SqliteStatement stmt(raw);
    // SQLite reports some refusals as plain errors ("not authorized to use
    // function"): the authoriser's message names what was refused.
    if (rc != SQLITE_OK && access && !access->refusal.isEmpty())
        throw EDatabaseError(access->refusal);
    if (rc != SQLITE_OK)
        throwSqlError(db);
    if (!stmt)
        throw EDatabaseError(QStringLiteral("Пустой текст запроса"));
    if (tail && *tail) {
        for (const SqlToken& t : tokenizeSql(QString::fromUtf8(tail))) {
            if (t.kind != SqlToken::Space && t.kind != SqlToken::Semicolon)
                throw EDatabaseError(
                    QStringLiteral("Текст запроса содержит больше одного оператора"));
        }
    }
    return stmt;
}
