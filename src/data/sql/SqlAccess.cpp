#include "data/sql/SqlAccess.h"

#include "data/DatabaseError.h"

#include <cstring>

namespace {

// The functions a statement may call.
// - The dialect's aggregates: sum, count, min, max, avg; and total, which a
//   statement may use and the grouping of a grouped join writes for it (see
//   SqlGroupPushdown.h; it adds partial results with sum, min, max and
//   total). min and max of several arguments are the scalar forms.
// - like: the LIKE operator.
// - The few scalar functions a user of a local SQL dialect expects: case,
//   trimming, substrings, length, absolute value, rounding, a value for
//   NULL. Each gives a value no longer than its arguments and reads nothing
//   else.
// Everything else is refused: functions that show or change the engine's
// state (fts3_tokenizer, load_extension, sqlite_version, ...), that build a
// value of any size from a number (printf, format, zeroblob, randomblob),
// and the date functions, which the dialect does without (its dates are
// Julian day numbers, see SqlRewriter.h).
constexpr const char* kAllowedFunctions[] = {
    "avg",    "count",  "max",   "min",   "sum",    "total",     "like", "abs",   "coalesce",
    "ifnull", "length", "lower", "round", "substr", "substring", "trim", "upper",
};

bool isAllowedFunction(const char* name)
{
    if (!name)
        return false;
    for (const char* allowed : kAllowedFunctions) {
        if (sqlite3_stricmp(name, allowed) == 0)
            return true;
    }
    return false;
}

// The virtual tables that our rewriting declares: "lsq_" and a number (see
// LocalSql.cpp). The statement's text cannot name them itself: the parser
// takes every table name for a file.
bool isStatementTable(const char* name)
{
    if (!name || std::strncmp(name, "lsq_", 4) != 0 || !name[4])
        return false;
    for (const char* p = name + 4; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

QString refusalOf(int action, const char* arg1, const char* arg2)
{
    switch (action) {
    case SQLITE_READ:
        return formatMessage(
            "Ошибка SQL: таблица %s недоступна в локальном SQL (запрос читает только файлы "
            "таблиц)",
            QString::fromUtf8(arg1 ? arg1 : ""));
    case SQLITE_FUNCTION:
        return formatMessage("Ошибка SQL: функция %s недоступна в локальном SQL",
                             QString::fromUtf8(arg2 ? arg2 : ""));
    case SQLITE_RECURSIVE:
        return QStringLiteral("Ошибка SQL: рекурсивные запросы недоступны в локальном SQL");
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // Also what a table-valued function does first: it declares itself
        // in the schema table.
        return formatMessage("Ошибка SQL: изменение таблицы %s запрещено в локальном SQL",
                             QString::fromUtf8(arg1 ? arg1 : ""));
    default:
        break;
    }
    const QString what =
        arg1 && *arg1 ? QString::fromUtf8(arg1) : QStringLiteral("действие с кодом %1").arg(action);
    return formatMessage("Ошибка SQL: %s запрещено в локальном SQL", what);
}

int authorize(void* data, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    auto* access = static_cast<SqlAccess*>(data);
    if (access->ownStatement)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_READ:
        if (isStatementTable(arg1))
            return SQLITE_OK;
        break;
    case SQLITE_FUNCTION:
        if (isAllowedFunction(arg2))
            return SQLITE_OK;
        break;
    default:
        break;
    }
    // The first refusal names the fault; SQLite may ask again while it gives up.
    try {
        if (access->refusal.isEmpty())
            access->refusal = refusalOf(action, arg1, arg2);
    } catch (...) {
        // Out of memory: refused all the same, with SQLite's own message.
    }
    return SQLITE_DENY;
}

} // namespace

void restrictToReading(sqlite3* db, SqlAccess* access)
{
    sqlite3_set_authorizer(db, authorize, access);
}
