/*
 * Decides how report records are matched to staff: by login first when the work folder's login
 * table has an undeleted record, otherwise by address.
 */
#include "report/StaffMatch.h"

#include "data/PathResolver.h"
#include "data/TableFile.h"
#include "data/paradox/StaffTables.h"

StaffMatch staffMatchIn(const QString& workDirectory)
{
    const QString path = resolvePath(workDirectory, QString::fromLatin1(StaffTables::kLoginFile));
    if (path.isEmpty())
        return StaffMatch::ByAddress;
    const auto map = openTableFile(path, true);
    for (int record = 0; record < map->recordCount(); ++record) {
        if (!map->isDeleted(record))
            return StaffMatch::ByLoginFirst;
    }
    return StaffMatch::ByAddress;
}
