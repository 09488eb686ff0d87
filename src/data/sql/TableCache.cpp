/*
 * Keeps one shared open table per chosen file, keyed by the file's identity: reset chooses the
 * files, and the lambda from opener opens a chosen file on its first read and returns that same
 * table on later reads.
 */
#include "data/sql/TableCache.h"

#include "data/PathResolver.h"
#include "data/TableFile.h"

#include <QFileInfo>

QString TableCache::identity(const QString& path)
{
    // canonicalFilePath is empty for a file that does not exist, so the absolute path is used as
    // its identity instead.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

void TableCache::reset(const QStringList& paths)
{
    m_tables.clear();
    m_kept.clear();
    // Named as statements name them: letter case aside, relative to the
    // working folder.
    for (const QString& path : paths) {
        const QString found = resolvePath(QString(), path);
        m_kept << identity(found.isEmpty() ? path : found);
    }
}

TableOpener TableCache::opener()
{
    return [this](const QString& path, bool forWriting) -> std::shared_ptr<TableFile> {
        // Writes and files not chosen skip the map, so each of those calls opens a new TableFile.
        const QString key = identity(path);
        if (forWriting || !m_kept.contains(key))
            return m_open(path, forWriting);
        // operator[] inserts an empty pointer on the first lookup, and the next lines fill it; a
        // kept table is only ever opened for reading.
        std::shared_ptr<TableFile>& table = m_tables[key];
        if (!table)
            table = m_open(path, false);
        return table;
    };
}
