#include "data/sql/LocalSql.h"

#include "data/DatabaseError.h"
#include "data/PathResolver.h"
#include "data/sql/ResultBuilder.h"
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlGroupPushdown.h"
#include "data/sql/SqlRewriter.h"
#include "data/sql/SqlStatement.h"
#include "data/sql/TableModule.h"

#include <QFileInfo>

namespace {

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

// The files a statement names, each opened once into the registry.
class TableSet
{
public:
    TableSet(const QString& directory, const TableOpener& opener, TableRegistry& registry)
        : m_directory(directory), m_opener(opener), m_registry(registry)
    {
    }

    // The source number of the file a reference names, opening it on first use.
    int sourceFor(const SqlTableRef& ref, bool forWriting)
    {
        QString missing;
        const QString path = resolvePath(m_directory, ref.name, &missing);
        if (path.isEmpty())
            throw EDatabaseError(formatMessage("Таблица %s не найдена: нет «%s»", ref.name, missing));
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString identity = canonical.isEmpty() ? path : canonical;
        for (size_t i = 0; i < m_identities.size(); ++i) {
            if (m_identities[i] == identity)
                return int(i);
        }
        std::shared_ptr<TableFile> file =
            m_opener ? m_opener(path, forWriting)
                     : std::shared_ptr<TableFile>(openTableFile(path, !forWriting));
        if (!file)
            throw EDatabaseError(formatMessage("Таблица %s не открыта", ref.name));
        m_registry.sources.push_back(makeTableSource(std::move(file)));
        m_identities.push_back(identity);
        return int(m_registry.sources.size()) - 1;
    }

    // The bindings of every reference of `st`; `writeBase` opens the
    // outermost table for writing.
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

    const TableSource& sourceOf(const SqlTableBinding& b) const { return *b.source; }

private:
    QString m_directory;
    const TableOpener& m_opener;
    TableRegistry& m_registry;
    std::vector<QString> m_identities;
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

} // namespace

LocalSqlResult runLocalSql(const QString& directory, const QString& sql, bool live,
                           const TableOpener& opener)
{
    const SqlStatement st = parseSqlStatement(sql);
    const bool selectAll = st.singleTable && st.starToken >= 0;

    TableRegistry registry;
    TableSet tables(directory, opener, registry);
    const std::vector<SqlTableBinding> bindings = tables.bind(st, live && selectAll);

    // A grouped join over the log groups the log first.
    SqlStatement pushed;
    std::vector<SqlTableBinding> pushedBindings;
    if (!selectAll) {
        const QString text = pushDownGrouping(st, bindings, largestTable(st, bindings));
        if (!text.isEmpty()) {
            if (qEnvironmentVariableIsSet("LSQ_DEBUG")) qWarning("%s", qPrintable(text));
            pushed = parseSqlStatement(text);
            pushedBindings = tables.bind(pushed, false);
        }
    }
    const bool isPushed = !pushed.text.isEmpty();
    const SqlStatement& run = isPushed ? pushed : st;
    const std::vector<SqlTableBinding>& runBindings = isPushed ? pushedBindings : bindings;

    const TableSource* base = nullptr;
    for (size_t i = 0; i < st.tables.size(); ++i) {
        if (st.tables[i].topLevel)
            base = bindings[i].source;
    }
    QString star;
    if (selectAll)
        star = rowidName(*base->table());
    const QString text = rewriteSql(run, runBindings, star);

    SqlRefusal refusal;
    SqliteHandle db = openSqlConnection();
    registerTableModule(db.get(), &registry);
    for (size_t i = 0; i < registry.sources.size(); ++i) {
        execSql(db.get(), QStringLiteral("CREATE VIRTUAL TABLE lsq_%1 USING %2(%1)")
                              .arg(i)
                              .arg(QLatin1String(kTableModuleName))
                              .toUtf8());
    }
    restrictToReading(db.get(), &refusal);
    SqliteStatement stmt;
    try {
        stmt = prepareSql(db.get(), text, &refusal);
    } catch (const EDatabaseError&) {
        // The reason as the statement was written, without the order we add.
        if (selectAll)
            prepareSql(db.get(), rewriteSql(st, bindings, star, false), &refusal);
        throw;
    }

    LocalSqlResult result;
    if (selectAll) {
        result.table = base->table();
        result.baseRecords = true;
        result.rows.reserve(size_t(base->recordCount()));
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
            result.rows.push_back(sqlite3_column_int(stmt.get(), 0));
        if (rc != SQLITE_DONE)
            throwSqlError(db.get());
        result.rows.shrink_to_fit();
    } else {
        result.table = buildResultTable(db.get(), stmt.get(), st, bindings, registry);
        const int count = result.table->recordCount();
        result.rows.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            result.rows[size_t(i)] = i;
    }
    return result;
}
