#include "data/dbase/DbfFile.h"

#include "data/DatabaseError.h"

std::unique_ptr<DbfFile> DbfFile::open(const QString& path, bool)
{
    throw EDatabaseError(formatMessage("%s: таблицы dBase пока не поддерживаются", path));
}

std::unique_ptr<DbfFile> DbfFile::create(const QString& path, const std::vector<TableFieldSpec>&,
                                         int)
{
    throw EDatabaseError(formatMessage("%s: таблицы dBase пока не поддерживаются", path));
}
