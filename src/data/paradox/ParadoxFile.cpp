#include "data/paradox/ParadoxFile.h"

#include "data/DatabaseError.h"

std::unique_ptr<ParadoxFile> ParadoxFile::open(const QString& path, bool)
{
    throw EDatabaseError(formatMessage("%s: таблицы Paradox пока не поддерживаются", path));
}

std::unique_ptr<ParadoxFile> ParadoxFile::create(const QString& path,
                                                 const std::vector<TableFieldSpec>&)
{
    throw EDatabaseError(formatMessage("%s: таблицы Paradox пока не поддерживаются", path));
}
