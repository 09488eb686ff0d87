#pragma once

#include "data/TableFile.h"

#include <memory>

// A dBase / FoxPro table file (.dbf), memory-mapped, with in-place writes.
class DbfFile : public TableFile
{
public:
    static std::unique_ptr<DbfFile> open(const QString& path, bool readOnly);
    // Creates a dBase III file (no memo fields) with text in the given code page (866 or 1251).
    static std::unique_ptr<DbfFile> create(const QString& path,
                                           const std::vector<TableFieldSpec>& fields,
                                           int codePage = 1251);
};
