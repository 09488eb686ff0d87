#pragma once

#include "data/sql/LocalSql.h"

#include <QString>
#include <memory>
#include <vector>

class TableFile;

// What the program says of a log that another program shrank or replaced
// while it was read: "Файл журнала <file> изменил размер: другая программа
// укоротила или заменила его."
QString logChangedText(const QString& fileName);

// Watches the table files a piece of work reads (a report, a pass over the
// log), so that work done over a log cut or replaced under it is not taken
// for a result. A log that grows (the proxy appending) is not a change.
//
// Not thread-safe; the watch must outlive the openers it gives.
class LogSizeWatch
{
public:
    // An opener that opens through `base` (each file anew when it is empty)
    // and watches every file it opens.
    TableOpener opener(TableOpener base = {});
    // Watches a table already open.
    void watch(std::shared_ptr<TableFile> table);
    // The first watched file that holds fewer records than when it began to
    // be watched (asked of the file itself now), or an empty text.
    QString shrunkFile() const;

private:
    struct Watched
    {
        std::shared_ptr<TableFile> table;
        quint64 shrinks = 0; // the table's shrinkCount() when watching began
    };
    std::vector<Watched> m_tables;
};
