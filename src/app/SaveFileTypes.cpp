/*
 * Runs the save dialog over the types' filters, then settles which type to write and fits the
 * name's suffix to it.
 */
#include "app/SaveFileTypes.h"

#include "app/WindowDialogs.h"
#include "support/Environment.h"

#include <QFileInfo>

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                        const std::vector<SaveFileType>& types, int* type)
{
    QStringList filters;
    for (const SaveFileType& t : types)
        filters << t.filter;
    // At least one type is needed; the first type's filter is the one preselected.
    QString filter = types.front().filter;
    QString path = Environment::current().part<WindowDialogs>().saveFileName(
        parent, caption, proposed, filters.join(QStringLiteral(";;")), &filter);
    *type = 0;
    if (path.isEmpty())
        return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    auto typeOfSuffix = [&]() -> int {
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i].suffixes.contains(suffix))
                return int(i);
        return -1;
    };
    const int chosen = int(filters.indexOf(filter));
    const int named = typeOfSuffix();
    *type = chosen >= 0 ? chosen : std::max(0, named);
    // Example: with csv at index 0 and html at 1, the HTML filter chosen and the name "a.csv" give
    // chosen 1 and named 0, so the type is 1; ".csv" is chopped and the first HTML suffix is
    // added.
    if (named >= 0 && named != *type)
        path.chop(suffix.size() + 1);
    if (suffix.isEmpty() || (named >= 0 && named != *type))
        path += QLatin1Char('.') + types[size_t(*type)].suffixes.first();
    return path;
}
