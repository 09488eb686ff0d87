#include "report/LogSizeWatch.h"

#include "data/TableFile.h"

#include <QDir>

QString logChangedText(const QString& fileName)
{
    return QStringLiteral("Файл журнала %1 изменил размер: другая программа укоротила или "
                          "заменила его.")
        .arg(QDir::toNativeSeparators(fileName));
}

TableOpener LogSizeWatch::opener(TableOpener base)
{
    return [this, base = std::move(base)](const QString& path, bool forWriting) {
        std::shared_ptr<TableFile> table =
            base ? base(path, forWriting) : openTableDirectly(path, forWriting);
        if (table)
            watch(table);
        return table;
    };
}

void LogSizeWatch::watch(std::shared_ptr<TableFile> table)
{
    const quint64 shrinks = table->shrinkCount();
    m_tables.push_back({std::move(table), shrinks});
}

QString LogSizeWatch::shrunkFile() const
{
    for (const Watched& watched : m_tables) {
        // The records read may all have lain before the cut: the file
        // itself is asked.
        watched.table->checkSize();
        if (watched.table->shrinkCount() != watched.shrinks)
            return watched.table->fileName();
    }
    return QString();
}
