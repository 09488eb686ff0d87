#include "data/sql/LocalSql.h"

#include "data/DatabaseError.h"
#include "data/PathResolver.h"
#include "data/sql/PartialGroups.h"
#include "data/sql/ResultBuilder.h"
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlGroupPushdown.h"
#include "data/sql/SqlRewriter.h"
#include "data/sql/SqlStatement.h"
#include "data/sql/TableModule.h"
#include "support/WorkProgress.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// SQLite's progress callback: a nonzero answer interrupts the statement.
int stopCheck(void* registry)
{
    return static_cast<const TableRegistry*>(registry)->stopRequested() ? 1 : 0;
}

// Lets `registry`'s stop requests interrupt the connection's statements
// between their steps (a sort, a join), not only while a table is read.
void watchStop(sqlite3* db, TableRegistry* registry)
{
    sqlite3_progress_handler(db, 4096, stopCheck, registry);
}

// A name for the record number that no field of the table hides.
QString rowidName(const TableFile& table)
{
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        if (table.fieldIndex(QLatin1String(name)) < 0)
            return QLatin1String(name);
    }
    throw EDatabaseError(
        formatMessage("%s: поля rowid, _rowid_ и oid закрывают номер записи", table.fileName()));
}

// One statement's connection and the tables it reads, each file opened once
// and declared as virtual table lsq_N (N its number in the registry).
class QueryContext
{
public:
    QueryContext(const QString& directory, const TableOpener& opener, WorkProgress* progress)
        : m_directory(directory), m_opener(opener), m_db(openSqlConnection())
    {
        m_registry.progress = progress;
        registerTableModule(m_db.get(), &m_registry);
        restrictToReading(m_db.get(), &m_access);
        watchStop(m_db.get(), &m_registry);
    }

    sqlite3* db() const { return m_db.get(); }
    const TableRegistry& registry() const { return m_registry; }

    // Counts the records read from `source` as the work's progress; call
    // before the statements that read it are prepared.
    void countProgressOf(const TableSource* source)
    {
        m_registry.progressSource = m_registry.indexOf(source);
        if (m_registry.progress)
            m_registry.progress->restart(source->recordCount());
    }

    // The bindings of every reference of `st`, opening files on first use;
    // `writeBase` opens the outermost table for writing.
    std::vector<SqlTableBinding> bind(const SqlStatement& st, bool writeBase)
    {
        std::vector<int> sourceOf;
        std::vector<const TableSource*> sources;
        for (const SqlTableRef& ref : st.tables) {
            const int index = sourceFor(ref, writeBase && ref.topLevel);
            sourceOf.push_back(index);
            sources.push_back(m_registry.sources[size_t(index)].get());
        }
        return bindTables(st, sourceOf, sources);
    }

    // Makes a table of ours (not a file) known under `name`.
    void addTable(const QString& name, std::shared_ptr<TableFile> table)
    {
        m_named[name.toLower()] = int(m_registry.sources.size());
        m_registry.sources.push_back(makeTableSource(std::move(table)));
    }

    // Makes a table of ours known by its number only (its virtual table
    // lsq_N); returns N.
    int addSource(std::shared_ptr<TableFile> table)
    {
        m_registry.sources.push_back(makeTableSource(std::move(table)));
        return int(m_registry.sources.size()) - 1;
    }
    const TableSource& source(int index) const { return *m_registry.sources[size_t(index)]; }

    // Prepares SQLite text, after declaring the tables opened since the last time.
    SqliteStatement prepare(const QString& sql)
    {
        m_access.ownStatement = true;
        for (; m_declared < m_registry.sources.size(); ++m_declared) {
            execSql(m_db.get(), QStringLiteral("CREATE VIRTUAL TABLE lsq_%1 USING %2(%1)")
                                    .arg(m_declared)
                                    .arg(QLatin1String(kTableModuleName))
                                    .toUtf8());
        }
        m_access.ownStatement = false;
        return prepareSql(m_db.get(), sql, &m_access);
    }

private:
    int sourceFor(const SqlTableRef& ref, bool forWriting)
    {
        const auto named = m_named.find(ref.name.toLower());
        if (named != m_named.end())
            return named->second;
        QString missing;
        const QString path = resolvePath(m_directory, ref.name, &missing);
        if (path.isEmpty())
            throw EDatabaseError(
                formatMessage("Таблица %s не найдена: нет «%s»", ref.name, missing));
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString identity = canonical.isEmpty() ? path : canonical;
        const auto open = m_files.find(identity);
        if (open != m_files.end())
            return open->second;
        std::shared_ptr<TableFile> file =
            m_opener ? m_opener(path, forWriting) : openTableDirectly(path, forWriting);
        if (!file)
            throw EDatabaseError(formatMessage("Таблица %s не открыта", ref.name));
        m_files[identity] = int(m_registry.sources.size());
        m_registry.sources.push_back(makeTableSource(std::move(file)));
        return m_files[identity];
    }

    QString m_directory;
    const TableOpener& m_opener;
    // The registry and the access state outlive the connection that uses them.
    TableRegistry m_registry;
    SqlAccess m_access;
    SqliteHandle m_db;
    size_t m_declared = 0;
    std::map<QString, int> m_files; // canonical path -> source
    std::map<QString, int> m_named; // tables of ours -> source
};

// The reference to group first: the one outermost table larger than all the
// others, or -1.
int largestTable(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings)
{
    int best = -1;
    int runnerUp = -1;
    for (size_t i = 0; i < st.tables.size(); ++i) {
        if (!st.tables[i].topLevel)
            continue;
        const int count = bindings[i].source->recordCount();
        if (best < 0 || count > bindings[size_t(best)].source->recordCount()) {
            if (best >= 0)
                runnerUp = std::max(runnerUp, bindings[size_t(best)].source->recordCount());
            best = int(i);
        } else {
            runnerUp = std::max(runnerUp, count);
        }
    }
    return best >= 0 && runnerUp >= 0 && bindings[size_t(best)].source->recordCount() > runnerUp
               ? best
               : -1;
}

[[noreturn]] void refuseTotals(const TableSource& totals)
{
    throw EDatabaseError(
        formatMessage("%s: итоги журнала читаются только группировкой с суммами и числом записей",
                      totals.table()->fileName()));
}

// The reference whose table holds totals (TableFile::holdsTotals), or -1.
// Such a table is read only as the grouped table of a plain grouping: once,
// and not inside a subquery.
int totalsReference(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings)
{
    int found = -1;
    for (size_t i = 0; i < st.tables.size(); ++i) {
        if (!bindings[i].source->table()->holdsTotals())
            continue;
        if (found >= 0 || !st.tables[i].topLevel)
            refuseTotals(*bindings[i].source);
        found = int(i);
    }
    return found;
}

// Whether grouping a table of totals by `plan` gives what grouping the
// records it stands for would: records selected and keyed by fields that
// are not sums, and only counts and sums of summed fields.
bool readsTotalsRight(const GroupPushdown& plan, const TableSource& totals)
{
    if (plan.innerRecordsSql.isEmpty())
        return false;
    const TableFile& table = *totals.table();
    auto summed = [&](int column) {
        return table.isSummedField(totals.columns()[size_t(column)].field);
    };
    for (const QString& key : plan.keys) {
        if (summed(totals.columnNamed(key)))
            return false;
    }
    size_t argument = 0;
    for (const GroupPushdown::Aggregate aggregate : plan.aggregates) {
        if (aggregate == GroupPushdown::CountAll)
            continue;
        const std::vector<int>& terms = plan.argumentColumns[argument++];
        if (aggregate == GroupPushdown::Count)
            continue;
        if (aggregate != GroupPushdown::Sum && aggregate != GroupPushdown::Total)
            return false;
        for (const int column : terms) {
            if (!summed(column))
                return false;
        }
    }
    // The condition that selects the records names no sum, nor the record
    // number, which counts totals, not the records they stand for.
    const int where =
        plan.innerRecordsSql.indexOf(QLatin1String(" WHERE "), 0, Qt::CaseInsensitive);
    if (where >= 0) {
        const QString condition = plan.innerRecordsSql.mid(where);
        static const QRegularExpression recordNumber(QStringLiteral("\\b(rowid|_rowid_|oid)\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
        for (QRegularExpressionMatchIterator it = recordNumber.globalMatch(condition);
             it.hasNext();) {
            if (table.fieldIndex(it.next().captured(1)) < 0)
                return false;
        }
        for (size_t f = 0; f < table.fields().size(); ++f) {
            if (!table.isSummedField(int(f)))
                continue;
            const QRegularExpression name(
                QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(table.fields()[f].name)),
                QRegularExpression::CaseInsensitiveOption);
            if (condition.contains(name))
                return false;
        }
    }
    return true;
}

// Record numbers of a single-table "select *".
LocalSqlResult selectRecords(QueryContext& context, const SqlStatement& st,
                             const std::vector<SqlTableBinding>& bindings)
{
    const TableSource* base = nullptr;
    for (size_t i = 0; i < st.tables.size(); ++i) {
        if (st.tables[i].topLevel)
            base = bindings[i].source;
    }
    const QString rowid = rowidName(*base->table());
    SqliteStatement stmt;
    try {
        stmt = context.prepare(rewriteSql(st, bindings, rowid));
    } catch (const EDatabaseError&) {
        // The reason as the statement was written, without the order we add.
        context.prepare(rewriteSql(st, bindings, rowid, false));
        throw;
    }
    LocalSqlResult result;
    result.table = base->table();
    result.baseRecords = true;
    result.rows.reserve(size_t(base->recordCount()));
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        result.rows.push_back(sqlite3_column_int(stmt.get(), 0));
    if (rc != SQLITE_DONE)
        throwSqlError(context.db());
    result.rows.shrink_to_fit();
    return result;
}

// Groups the records [from, to) of the registry's source `large` that the
// SQLite text `innerText` selects, on a connection of its own.
std::unique_ptr<PartialGroups> groupRange(const TableRegistry& shared, int large, int from, int to,
                                          const QString& innerText,
                                          const std::vector<int>& keyColumns,
                                          const GroupPushdown& plan,
                                          const std::atomic<bool>& abandon)
{
    TableRegistry registry;
    registry.sources = shared.sources;
    registry.scanSource = large;
    registry.scanFrom = from;
    registry.scanTo = to;
    registry.progressSource = shared.progressSource;
    registry.progress = shared.progress;
    registry.abandon = &abandon;
    SqlAccess access;
    const SqliteHandle db = openSqlConnection();
    registerTableModule(db.get(), &registry);
    execSql(db.get(), QStringLiteral("CREATE VIRTUAL TABLE lsq_%1 USING %2(%1)")
                          .arg(large)
                          .arg(QLatin1String(kTableModuleName))
                          .toUtf8());
    restrictToReading(db.get(), &access);
    watchStop(db.get(), &registry);
    const SqliteStatement stmt = prepareSql(db.get(), innerText, &access);
    const std::unique_ptr<GroupInput> input = recordRows(
        db.get(), stmt.get(), *registry.sources[size_t(large)], keyColumns, plan.argumentColumns);
    auto groups = std::make_unique<PartialGroups>(plan);
    groups->add(*input);
    return groups;
}

// The groups of the records of `large` that the SQLite text `innerText`
// selects, each of `threads` threads grouping a consecutive range of them,
// joined in order. Null when a sum came out inexact, so that the parts
// could differ from one pass (the caller then groups on one thread).
// Rethrows the first thread's error.
std::unique_ptr<PartialGroups> groupInParallel(const TableRegistry& registry,
                                               const TableSource& large, const QString& innerText,
                                               const std::vector<int>& keyColumns,
                                               const GroupPushdown& plan, int threads)
{
    const int index = registry.indexOf(&large);
    const int count = large.recordCount();
    std::vector<std::unique_ptr<PartialGroups>> parts(static_cast<size_t>(threads));
    std::exception_ptr error; // the first thread's to fail: the others stop on it
    std::mutex errorLock;
    std::atomic<bool> abandon{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        const int from = int(qint64(count) * t / threads);
        const int to = int(qint64(count) * (t + 1) / threads);
        workers.emplace_back([&, t, from, to] {
            try {
                parts[size_t(t)] =
                    groupRange(registry, index, from, to, innerText, keyColumns, plan, abandon);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(errorLock);
                if (!error)
                    error = std::current_exception();
                abandon = true;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (error)
        std::rethrow_exception(error);
    for (size_t t = 1; t < parts.size(); ++t) {
        parts[0]->append(*parts[t]);
        parts[t].reset(); // its room goes to the parts still to come
    }
    if (!parts[0]->exact()) {
        if (registry.progress)
            registry.progress->advance(-qint64(count));
        return nullptr;
    }
    return std::move(parts[0]);
}

// The fields of `source`'s table that the WHERE clause of `st` names.
std::vector<int> conditionFields(const SqlStatement& st, const TableSource& source)
{
    std::vector<int> fields;
    if (st.where < 0)
        return fields;
    for (int i = st.where + 1; i < st.end; ++i) {
        const SqlToken& t = st.at(i);
        if (t.kind != SqlToken::Word && t.kind != SqlToken::QuotedId)
            continue;
        QString name = st.textOf(i);
        if (t.kind == SqlToken::QuotedId)
            name = name.mid(1, name.size() - 2);
        const int column = source.columnNamed(name);
        if (column < 0)
            continue;
        const int field = source.columns()[size_t(column)].field;
        if (std::find(fields.begin(), fields.end(), field) == fields.end())
            fields.push_back(field);
    }
    return fields;
}

// The records of a table of totals that a grouping reads, merged (see
// TableFile::mergedTotals) by its keys and the fields its condition names.
// A condition on one field that is no key, holding days or integers, is
// decided once per value of that field on a table merged by it, and that
// field is merged away too; `decided` then says that the records need no
// condition. `byKeys` says whether the merge is by the keys alone, so that
// no two records have the same keys. Nothing (-1) when the table does not
// merge.
int mergeTotals(QueryContext& context, const SqlStatement& inner,
                const std::vector<SqlTableBinding>& bindings, const TableSource& large,
                const std::vector<int>& keyColumns, bool* decided, bool* byKeys)
{
    *decided = false;
    *byKeys = false;
    std::vector<int> keys;
    for (const int column : keyColumns)
        keys.push_back(large.columns()[size_t(column)].field);
    const std::vector<int> named = conditionFields(inner, large);
    const auto isKey = [&keys](int field) {
        return std::find(keys.begin(), keys.end(), field) != keys.end();
    };
    std::function<bool(int)> take;
    std::vector<int> fields = keys;
    std::vector<int> columnOf(large.table()->fields().size(), -1);
    for (size_t c = 0; c < large.columns().size(); ++c)
        columnOf[size_t(large.columns()[c].field)] = int(c);
    const int only = named.size() == 1 && !isKey(named.front()) ? named.front() : -1;
    const SqlColumnClass onlyClass =
        only >= 0 ? large.columns()[size_t(columnOf[size_t(only)])].cls : SqlColumnClass::Blob;
    std::set<qint64> accepted;
    bool acceptsNull = false;
    QByteArray buffer;
    if (only >= 0 && (onlyClass == SqlColumnClass::Date || onlyClass == SqlColumnClass::Integer)) {
        const std::shared_ptr<TableFile> values = large.table()->mergedTotals({only}, {});
        if (!values)
            return -1;
        const int index = context.addSource(values);
        const TableSource& valueSource = context.source(index);
        std::vector<SqlTableBinding> valueBindings = bindings;
        valueBindings.front().sqlName = QStringLiteral("lsq_%1").arg(index);
        valueBindings.front().source = &valueSource;
        const SqliteStatement stmt =
            context.prepare(rewriteSql(inner, valueBindings, rowidName(*values), false));
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const SqlCell c =
                valueSource.cell(sqlite3_column_int(stmt.get(), 0), columnOf[size_t(only)], buffer);
            if (c.type == SqlCell::Null)
                acceptsNull = true;
            else
                accepted.insert(c.type == SqlCell::Integer ? c.i : qint64(c.r));
        }
        if (rc != SQLITE_DONE)
            throwSqlError(context.db());
        const int column = columnOf[size_t(only)];
        take = [&large, &accepted, acceptsNull, column, &buffer](int recNo) {
            const SqlCell c = large.cell(recNo, column, buffer);
            return c.type == SqlCell::Null
                       ? acceptsNull
                       : accepted.count(c.type == SqlCell::Integer ? c.i : qint64(c.r)) != 0;
        };
        *decided = true;
    } else {
        for (const int field : named) {
            if (!isKey(field))
                fields.push_back(field);
        }
    }
    const std::shared_ptr<TableFile> merged = large.table()->mergedTotals(fields, take);
    if (!merged) {
        *decided = false;
        return -1;
    }
    *byKeys = fields.size() == keys.size();
    return context.addSource(merged);
}

// The SQLite text of a grouped join whose large table is grouped first (see
// SqlGroupPushdown.h): runs the inner part and declares its groups. When
// the aggregates' arguments are plain columns or sums of them, SQLite only
// selects the records and their keys and arguments are read from the table.
QString groupFirst(QueryContext& context, const GroupPushdown& plan, const TableSource& large,
                   const LocalSqlWork& work)
{
    std::vector<TableFieldDef> keyFields;
    std::vector<int> keyColumns;
    for (const QString& key : plan.keys) {
        const int column = large.columnNamed(key);
        const TableSource::Column& c = large.columns()[size_t(column)];
        TableFieldDef def = large.table()->fields()[size_t(c.field)];
        def.name = c.name;
        keyFields.push_back(def);
        keyColumns.push_back(column);
    }
    const bool byRecords = !plan.innerRecordsSql.isEmpty();
    const bool totals = large.table()->holdsTotals();
    const SqlStatement inner = parseSqlStatement(byRecords ? plan.innerRecordsSql : plan.innerSql);
    std::vector<SqlTableBinding> innerBindings = context.bind(inner, false);
    // Totals are grouped from their merged records where the table merges.
    bool decided = false;
    bool byKeys = false;
    const int merged =
        totals ? mergeTotals(context, inner, innerBindings, large, keyColumns, &decided, &byKeys)
               : -1;
    const TableSource& grouped = merged >= 0 ? context.source(merged) : large;
    if (merged >= 0) {
        innerBindings.front().sqlName = QStringLiteral("lsq_%1").arg(merged);
        innerBindings.front().source = &grouped;
        if (WorkProgress* progress = context.registry().progress)
            progress->advance(large.recordCount());
    }
    const QString innerText =
        byRecords ? rewriteSql(inner, innerBindings, rowidName(*grouped.table()), false)
                  : rewriteSql(inner, innerBindings, QString());
    SqliteStatement stmt = decided ? SqliteStatement() : context.prepare(innerText);
    const std::unique_ptr<GroupInput> input =
        decided ? allRecordRows(grouped, keyColumns, plan.argumentColumns)
        : byRecords
            ? recordRows(context.db(), stmt.get(), grouped, keyColumns, plan.argumentColumns)
            : statementRows(context.db(), stmt.get(), context.registry());
    std::unique_ptr<PartialGroups> groups;
    const int threads = work.threads > 0 ? work.threads : std::max(1, QThread::idealThreadCount());
    if (byRecords && !totals && threads > 1 && large.concurrentReads() &&
        large.recordCount() >= work.splitFrom)
        groups = groupInParallel(context.registry(), large, innerText, keyColumns, plan, threads);
    if (!groups) {
        groups = std::make_unique<PartialGroups>(plan);
        if (merged >= 0 && byKeys)
            groups->addDistinct(*input); // merged by the keys: each record a group
        else
            groups->add(*input);
    }
    context.addTable(QLatin1String(kGroupsTableName), groups->table(*input, keyFields));
    const SqlStatement outer = parseSqlStatement(plan.outerSql);
    return rewriteSql(outer, context.bind(outer, false), QString());
}

} // namespace

std::shared_ptr<TableFile> openTableDirectly(const QString& path, bool forWriting)
{
    return std::shared_ptr<TableFile>(forWriting ? openTableFileForUpdate(path)
                                                 : openTableFile(path, true));
}

namespace {

LocalSqlResult runStatement(const QString& directory, const QString& sql, bool live,
                            const TableOpener& opener, const LocalSqlWork& work)
{
    const SqlStatement st = parseSqlStatement(sql);
    QueryContext context(directory, opener, work.progress);
    const bool selectAll = st.singleTable && st.starToken >= 0;
    const std::vector<SqlTableBinding> bindings = context.bind(st, live && selectAll);
    // A table of totals is always the one grouped first.
    const int totals = totalsReference(st, bindings);
    const int large = totals >= 0 ? totals : largestTable(st, bindings);
    // Progress is counted in records of the largest table the statement reads.
    const TableSource* largest = nullptr;
    for (size_t i = 0; i < st.tables.size(); ++i) {
        if (st.tables[i].topLevel &&
            (!largest || bindings[i].source->recordCount() > largest->recordCount()))
            largest = bindings[i].source;
    }
    if (largest)
        context.countProgressOf(largest);
    if (totals >= 0 && selectAll)
        refuseTotals(*bindings[size_t(totals)].source);
    if (selectAll)
        return selectRecords(context, st, bindings);

    const auto plan = pushDownGrouping(st, bindings, large);
    if (totals >= 0 && !(plan && readsTotalsRight(*plan, *bindings[size_t(totals)].source)))
        refuseTotals(*bindings[size_t(totals)].source);
    const QString text = plan ? groupFirst(context, *plan, *bindings[size_t(large)].source, work)
                              : rewriteSql(st, bindings, QString());
    SqliteStatement stmt = context.prepare(text);

    LocalSqlResult result;
    result.table = buildResultTable(context.db(), stmt.get(), st, bindings, context.registry());
    const int count = result.table->recordCount();
    result.rows.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        result.rows[size_t(i)] = i;
    return result;
}

} // namespace

LocalSqlResult runLocalSql(const QString& directory, const QString& sql, bool live,
                           const TableOpener& opener, const LocalSqlWork& work)
{
    // Tables opened for the statement may report how their reading goes.
    const WorkProgress::Scope scope(work.progress);
    try {
        return runStatement(directory, sql, live, opener, work);
    } catch (const EDatabaseError&) {
        // The statement was interrupted on request: not an error to report.
        if (work.progress && work.progress->stopRequested())
            throw EAbort();
        throw;
    }
}
