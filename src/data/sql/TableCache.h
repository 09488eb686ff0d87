#pragma once

#include "data/sql/LocalSql.h"

#include <QHash>
#include <QStringList>
#include <memory>

// Chosen table files opened once for several statements: a report and the
// other groupings of its records read the same snapshot of the log, and a
// large log is mapped and first read once instead of once per statement.
// Other files, and any file asked for writing, are opened anew each time
// (a small table that the program also writes is not held open).
class TableCache
{
public:
    // Files are opened through `open` (empty: openTableDirectly).
    explicit TableCache(TableOpener open = {})
        : m_open(open ? std::move(open) : TableOpener(openTableDirectly))
    {
    }

    // Forgets the tables kept and keeps the files at `paths` from now on.
    void reset(const QStringList& paths);
    // An opener for runLocalSql or TQuery; it refers to the cache, which
    // must outlive its use.
    TableOpener opener();

private:
    static QString identity(const QString& path);

    TableOpener m_open;
    QStringList m_kept;                                  // identities of the files kept
    QHash<QString, std::shared_ptr<TableFile>> m_tables; // by identity, once opened
};
