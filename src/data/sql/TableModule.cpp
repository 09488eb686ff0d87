// The virtual-table module over table files.
//
// Usage:  CREATE VIRTUAL TABLE t USING localsql_table(N)
// N indexes the TableRegistry given at registration. The table's columns are
// the file's fields; its rowid is the record number; deleted records are no
// rows.

#include "data/sql/TableModule.h"

#include "data/DatabaseError.h"
#include "data/sql/RowSelection.h"
#include "support/WorkProgress.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

const char* const kTableModuleName = "localsql_table";

namespace {

// How many rows ahead a cursor over records out of file order prefetches.
constexpr size_t kPrefetchDistance = 8;
// How many matching records a cursor in file order finds at a time.
constexpr size_t kScanBatch = 256;
// How many records a cursor that selects all before handing out any looks
// at between two reports of progress.
constexpr int kCountBlock = 65536;

// One constraint a plan takes: which column, how, and where its value is.
struct PlanTerm
{
    int column;
    ColumnCondition::Op op;
    int argv;    // 1-based index into xFilter's arguments
    bool inList; // the argument is an IN list read with sqlite3_vtab_in_first
    // SQLite leaves the check to us (omit). Otherwise the term only narrows
    // the rows and SQLite checks it again: a text column compared with a
    // column of numeric affinity compares as numbers, which the value alone
    // does not tell.
    bool exact;
};

// What xBestIndex decided; xFilter gets its number as idxNum.
struct Plan
{
    std::vector<PlanTerm> terms;
    int lookup = -1; // term answered through the equality index, or -1 for a scan
    std::vector<OrderTerm> order;

    bool operator==(const Plan& o) const
    {
        if (lookup != o.lookup || terms.size() != o.terms.size() || order.size() != o.order.size())
            return false;
        for (size_t i = 0; i < terms.size(); ++i) {
            const PlanTerm& a = terms[i];
            const PlanTerm& b = o.terms[i];
            if (a.column != b.column || a.op != b.op || a.argv != b.argv || a.inList != b.inList ||
                a.exact != b.exact)
                return false;
        }
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i].column != o.order[i].column ||
                order[i].descending != o.order[i].descending)
                return false;
        }
        return true;
    }
};

// Record numbers by value of one column: cell bytes encoded as a key.
using EqualityIndex = std::unordered_map<std::string, std::vector<int>>;

// The key of a cell in an EqualityIndex; false for NULL. Numbers are keyed by
// their double value, so 3 and 3.0 meet, as they are equal in SQLite.
bool indexKey(const SqlCell& cell, std::string& key)
{
    switch (cell.type) {
    case SqlCell::Null:
        return false;
    case SqlCell::Integer:
    case SqlCell::Real: {
        double v = cell.number();
        if (v == 0)
            v = 0; // one key for -0.0 and 0.0
        key.assign(1, 'n');
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
        return true;
    }
    case SqlCell::Text:
        key.assign(1, 't');
        key.append(cell.data, size_t(cell.size));
        return true;
    case SqlCell::Blob:
        key.assign(1, 'b');
        key.append(cell.data, size_t(cell.size));
        return true;
    }
    return false;
}

struct ModuleTable : sqlite3_vtab
{
    std::shared_ptr<TableSource> source;
    const TableRegistry* registry = nullptr;
    int from = 0; // the records this statement reads: [from, to)
    int to = 0;
    bool counts = false; // records looked at are the work's progress
    std::vector<Plan> plans;
    std::vector<std::unique_ptr<EqualityIndex>> indexes; // by column, built on first use

    const EqualityIndex& indexFor(int column)
    {
        if (indexes.empty())
            indexes.resize(source->columns().size());
        auto& slot = indexes[size_t(column)];
        if (!slot) {
            slot = std::make_unique<EqualityIndex>();
            QByteArray scratch;
            std::string key;
            for (int rec = 0; rec < source->recordCount(); ++rec) {
                if (source->isDeleted(rec))
                    continue;
                if (indexKey(source->cell(rec, column, scratch), key))
                    (*slot)[key].push_back(rec);
            }
        }
        return *slot;
    }
};

struct ModuleCursor : sqlite3_vtab_cursor
{
    ModuleTable* table = nullptr;
    std::vector<ColumnCondition> conditions;
    bool listMode = false;
    std::vector<int> list; // list mode: the records, in output order
    size_t position = 0;
    int record = -1; // current record
    bool atEnd = true;
    QByteArray scratch;     // filtering
    QByteArray buffer;      // xColumn
    std::vector<int> ahead; // file order: matching records found, not yet handed out
    size_t aheadAt = 0;
    int scanned = 0; // file order: the first record not yet looked at

    // File order: the matching records are found a batch at a time, in a
    // tight loop whose reads of the records overlap, and handed out one by
    // one. Starts over at record `from`.
    void scanFrom(int from)
    {
        ahead.clear();
        aheadAt = 0;
        scanned = from;
        scanNext();
    }

    void scanNext()
    {
        if (aheadAt == ahead.size()) {
            ahead.clear();
            aheadAt = 0;
            const TableSource& source = *table->source;
            int rec = scanned;
            for (; rec < table->to && ahead.size() < kScanBatch; ++rec) {
                if (recordMatches(source, rec, conditions, scratch))
                    ahead.push_back(rec);
            }
            looked(rec - scanned);
            scanned = rec;
        }
        atEnd = aheadAt == ahead.size();
        if (!atEnd)
            record = ahead[aheadAt++];
    }

    // Counts records looked at as progress, and stops the statement when
    // the work is to stop.
    void looked(int records) const
    {
        const TableRegistry& registry = *table->registry;
        if (table->counts && registry.progress)
            registry.progress->advance(records);
        if (registry.stopRequested())
            throw EAbort();
    }

    void listTo(size_t index)
    {
        position = index;
        atEnd = position >= list.size();
        if (!atEnd)
            record = list[position];
        // Records out of file order: ask for a later one's bytes ahead of time.
        if (position + kPrefetchDistance < list.size())
            table->source->prefetch(list[position + kPrefetchDistance]);
    }
};

// Runs `body`, turning a C++ exception into an SQLite error code and message.
template <typename Body> int guarded(sqlite3_vtab* vtab, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        if (vtab) {
            sqlite3_free(vtab->zErrMsg);
            vtab->zErrMsg = sqlite3_mprintf("%s", e.what());
        }
        return SQLITE_ERROR;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
             char** err)
{
    try {
        auto* registry = static_cast<TableRegistry*>(aux);
        // argv: module name, database name, table name, then our one argument.
        bool ok = argc == 4;
        int index = -1;
        if (ok) {
            char* end = nullptr;
            index = int(std::strtol(argv[3], &end, 10));
            ok = end && *end == 0 && index >= 0 && index < int(registry->sources.size());
        }
        if (!ok) {
            *err = sqlite3_mprintf("%s: bad table argument", kTableModuleName);
            return SQLITE_ERROR;
        }
        auto table = std::make_unique<ModuleTable>();
        table->source = registry->sources[size_t(index)];
        table->registry = registry;
        table->to = table->source->recordCount();
        if (registry->scanSource == index) {
            table->from = std::clamp(registry->scanFrom, 0, table->to);
            table->to = std::clamp(registry->scanTo, table->from, table->to);
        }
        table->counts = registry->progressSource == index;
        const int rc = sqlite3_declare_vtab(db, table->source->declaration().constData());
        if (rc != SQLITE_OK) {
            *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
            return rc;
        }
        *out = table.release();
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        *err = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

int xDisconnect(sqlite3_vtab* vtab)
{
    delete static_cast<ModuleTable*>(vtab);
    return SQLITE_OK;
}

// The comparisons the module takes over. Not "<>": SQLite offers a "<>"
// of a LEFT JOIN's ON condition to the table left of the join as usable
// (it does not for the other comparisons), where it must not narrow that
// table's rows, only decide what joins them; SQLite checks "<>" itself.
bool mapOperator(unsigned char op, ColumnCondition::Op& out)
{
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        out = ColumnCondition::Eq;
        return true;
    case SQLITE_INDEX_CONSTRAINT_LT:
        out = ColumnCondition::Lt;
        return true;
    case SQLITE_INDEX_CONSTRAINT_LE:
        out = ColumnCondition::Le;
        return true;
    case SQLITE_INDEX_CONSTRAINT_GT:
        out = ColumnCondition::Gt;
        return true;
    case SQLITE_INDEX_CONSTRAINT_GE:
        out = ColumnCondition::Ge;
        return true;
    default:
        return false;
    }
}

int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    return guarded(vtab, [&] {
        auto* table = static_cast<ModuleTable*>(vtab);
        const TableSource& source = *table->source;
        const double count = double(source.recordCount()) + 1;
        // Tables held in memory answer equality through an index; larger ones
        // (the log) are only ever scanned.
        const bool small = source.recordCount() <= TableSource::kCachedRecords;

        Plan plan;
        int argc = 0;
        double rows = count;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            ColumnCondition::Op op;
            if (!c.usable || c.iColumn < 0 || !mapOperator(c.op, op))
                continue;
            const SqlColumnClass cls = source.columns()[size_t(c.iColumn)].cls;
            if (cls == SqlColumnClass::Blob)
                continue;
            const bool text = cls == SqlColumnClass::Text;
            if (text && sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") != 0)
                continue;
            bool inList = false;
            if (op == ColumnCondition::Eq && sqlite3_vtab_in(info, i, -1))
                inList = sqlite3_vtab_in(info, i, 1) != 0;
            // Numeric columns give the other side numeric affinity whatever it
            // is; text columns give text affinity only to a literal.
            sqlite3_value* literal = nullptr;
            const bool exact =
                !text || (!inList && sqlite3_vtab_rhs_value(info, i, &literal) == SQLITE_OK);
            info->aConstraintUsage[i].argvIndex = ++argc;
            info->aConstraintUsage[i].omit = exact ? 1 : 0;
            plan.terms.push_back(PlanTerm{c.iColumn, op, argc, inList, exact});
            switch (op) {
            case ColumnCondition::Eq:
                rows /= inList ? 3 : 10;
                if (small && (plan.lookup < 0 || plan.terms[size_t(plan.lookup)].inList))
                    plan.lookup = int(plan.terms.size()) - 1;
                break;
            default:
                rows /= 3;
                break;
            }
        }

        bool orderable = info->nOrderBy > 0;
        for (int i = 0; i < info->nOrderBy; ++i) {
            const int col = info->aOrderBy[i].iColumn;
            if (col < -1 || col >= int(source.columns().size()))
                orderable = false;
        }
        if (orderable) {
            for (int i = 0; i < info->nOrderBy; ++i)
                plan.order.push_back(
                    OrderTerm{info->aOrderBy[i].iColumn, info->aOrderBy[i].desc != 0});
            info->orderByConsumed = 1;
        }

        if (plan.lookup >= 0) {
            rows =
                std::max(1.0, std::min(rows, plan.terms[size_t(plan.lookup)].inList ? 6.0 : 2.0));
            info->estimatedCost = 5 + rows;
        } else {
            // A scan reads every record whatever it keeps: this cost makes a large
            // table the outer loop of a join.
            info->estimatedCost = count;
        }
        info->estimatedRows = sqlite3_int64(std::max(1.0, rows));

        auto found = std::find(table->plans.begin(), table->plans.end(), plan);
        info->idxNum = int(found - table->plans.begin());
        if (found == table->plans.end())
            table->plans.push_back(std::move(plan));
        return SQLITE_OK;
    });
}

int xOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    return guarded(vtab, [&] {
        auto cursor = std::make_unique<ModuleCursor>();
        cursor->table = static_cast<ModuleTable*>(vtab);
        *out = cursor.release();
        return SQLITE_OK;
    });
}

int xClose(sqlite3_vtab_cursor* cur)
{
    delete static_cast<ModuleCursor*>(cur);
    return SQLITE_OK;
}

enum class TermUse {
    Active,     // the condition narrows the rows
    Inactive,   // the values cannot narrow the rows safely: SQLite alone checks the term
    Impossible, // no row can match (a NULL value, an empty IN list)
};

// Reads the values of one plan term into a condition.
TermUse readTerm(const PlanTerm& term, SqlColumnClass cls, sqlite3_value* arg,
                 ColumnCondition& condition)
{
    condition.column = term.column;
    condition.op = term.op;
    bool numericForText = false;
    auto add = [&](sqlite3_value* v) {
        const int type = sqlite3_value_type(v);
        if (!term.exact && (type == SQLITE_INTEGER || type == SQLITE_FLOAT))
            numericForText = true;
        SqlKey key = sqlKeyForColumn(v, cls);
        if (key.cell().type != SqlCell::Null)
            condition.values.push_back(std::move(key));
    };
    if (term.inList) {
        sqlite3_value* v = nullptr;
        int rc = sqlite3_vtab_in_first(arg, &v);
        for (; rc == SQLITE_OK && v; rc = sqlite3_vtab_in_next(arg, &v))
            add(v);
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            throw EDatabaseError(QStringLiteral("Ошибка чтения списка IN"));
    } else {
        add(arg);
    }
    if (numericForText)
        return TermUse::Inactive;
    return condition.values.empty() ? TermUse::Impossible : TermUse::Active;
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = static_cast<ModuleCursor*>(cur);
    return guarded(cursor->table, [&] {
        ModuleTable& table = *cursor->table;
        const TableSource& source = *table.source;
        if (idxNum < 0 || idxNum >= int(table.plans.size()))
            throw EDatabaseError(QStringLiteral("Неизвестный план запроса"));
        const Plan& plan = table.plans[size_t(idxNum)];

        cursor->conditions.clear();
        cursor->list.clear();
        cursor->listMode = false;
        cursor->atEnd = true;
        bool possible = true;
        int lookup = -1; // index in cursor->conditions
        for (size_t t = 0; t < plan.terms.size(); ++t) {
            const PlanTerm& term = plan.terms[t];
            if (term.argv > argc)
                throw EDatabaseError(QStringLiteral("Неверные аргументы плана запроса"));
            ColumnCondition condition;
            switch (readTerm(term, source.columns()[size_t(term.column)].cls, argv[term.argv - 1],
                             condition)) {
            case TermUse::Active:
                if (int(t) == plan.lookup)
                    lookup = int(cursor->conditions.size());
                condition.prepare();
                cursor->conditions.push_back(std::move(condition));
                break;
            case TermUse::Inactive:
                break;
            case TermUse::Impossible:
                possible = false;
                break;
            }
        }
        if (!possible)
            return SQLITE_OK;

        const bool naturalOrder =
            plan.order.empty() ||
            (plan.order.size() == 1 && plan.order[0].column < 0 && !plan.order[0].descending);
        if (lookup >= 0) {
            const ColumnCondition& key = cursor->conditions[size_t(lookup)];
            const EqualityIndex& index = table.indexFor(key.column);
            std::string k;
            for (const SqlKey& value : key.values) {
                if (!indexKey(value.cell(), k))
                    continue;
                auto it = index.find(k);
                if (it != index.end())
                    cursor->list.insert(cursor->list.end(), it->second.begin(), it->second.end());
            }
            std::sort(cursor->list.begin(), cursor->list.end());
            cursor->list.erase(std::unique(cursor->list.begin(), cursor->list.end()),
                               cursor->list.end());
            cursor->list.erase(
                std::remove_if(cursor->list.begin(), cursor->list.end(),
                               [&](int rec) { return rec < table.from || rec >= table.to; }),
                cursor->list.end());
            // The index answered the lookup condition; the others remain.
            cursor->conditions.erase(cursor->conditions.begin() + lookup);
            auto kept = std::remove_if(cursor->list.begin(), cursor->list.end(), [&](int rec) {
                return !recordMatches(source, rec, cursor->conditions, cursor->scratch);
            });
            cursor->list.erase(kept, cursor->list.end());
        } else if (!naturalOrder) {
            int counted = table.from; // records not yet counted as looked at start here
            for (int rec = table.from; rec < table.to; ++rec) {
                if (recordMatches(source, rec, cursor->conditions, cursor->scratch))
                    cursor->list.push_back(rec);
                if (rec + 1 - counted == kCountBlock) {
                    cursor->looked(kCountBlock);
                    counted = rec + 1;
                }
            }
            cursor->looked(table.to - counted);
        } else {
            cursor->scanFrom(table.from);
            return SQLITE_OK;
        }
        if (!naturalOrder)
            sortRecords(source, cursor->list, plan.order);
        cursor->listMode = true;
        cursor->listTo(0);
        return SQLITE_OK;
    });
}

int xNext(sqlite3_vtab_cursor* cur)
{
    auto* cursor = static_cast<ModuleCursor*>(cur);
    return guarded(cursor->table, [&] {
        if (cursor->listMode)
            cursor->listTo(cursor->position + 1);
        else
            cursor->scanNext();
        return SQLITE_OK;
    });
}

int xEof(sqlite3_vtab_cursor* cur)
{
    return static_cast<ModuleCursor*>(cur)->atEnd ? 1 : 0;
}

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col)
{
    auto* cursor = static_cast<ModuleCursor*>(cur);
    try {
        resultSqlCell(ctx, cursor->table->source->cell(cursor->record, col, cursor->buffer));
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
        return SQLITE_ERROR;
    } catch (...) {
        sqlite3_result_error_code(ctx, SQLITE_ERROR);
        return SQLITE_ERROR;
    }
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = static_cast<ModuleCursor*>(cur)->record;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    return m;
}

const sqlite3_module kModule = makeModule();

} // namespace

bool TableRegistry::stopRequested() const
{
    return (progress && progress->stopRequested()) ||
           (abandon && abandon->load(std::memory_order_relaxed));
}

int TableRegistry::indexOf(const TableSource* source) const
{
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].get() == source)
            return int(i);
    }
    return -1;
}

void registerTableModule(sqlite3* db, TableRegistry* registry)
{
    const int rc = sqlite3_create_module_v2(db, kTableModuleName, &kModule, registry, nullptr);
    if (rc != SQLITE_OK) {
        throw EDatabaseError(formatMessage("Не удалось зарегистрировать модуль SQL: %s",
                                           QString::fromUtf8(sqlite3_errmsg(db))));
    }
}
