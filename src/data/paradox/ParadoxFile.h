#pragma once

#include "data/TableFile.h"

#include <memory>

// A Paradox table file (.db), read and written through pxlib.
class ParadoxFile : public TableFile
{
public:
    static std::unique_ptr<ParadoxFile> open(const QString& path, bool readOnly);
    static std::unique_ptr<ParadoxFile> create(const QString& path,
                                               const std::vector<TableFieldSpec>& fields);
};
