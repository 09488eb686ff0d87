#pragma once

// What the floors over the mapped log share with the log query.

#include "data/dbase/DbfFile.h"

#include <cstring>

namespace bench {

struct FieldPlace
{
    int offset = 0;
    int width = 0;
};

// The place of a field in the record, read from the file's header.
inline FieldPlace placeOf(const uchar* bytes, const char* name)
{
    const int headerLength = bytes[8] | (bytes[9] << 8);
    int at = 1;
    for (int d = 32; d + 32 <= headerLength && bytes[d] != 0x0D; d += 32) {
        const int width = bytes[d + 16];
        if (std::strncmp(reinterpret_cast<const char*>(bytes + d), name, 11) == 0)
            return {at, width};
        at += width;
    }
    return {};
}

// The TYPE of a record of the log when the log query shows it (not deleted,
// TYPE 4, 5 or 14), else 0. `typeOffset` and `typeWidth` place TYPE in the
// record.
inline int logQueryType(const char* rec, int typeOffset, int typeWidth)
{
    qint64 type = 0;
    if (rec[0] == '*' || !DbfFile::parseInteger(rec + typeOffset, typeWidth, &type))
        return 0;
    return type == 4 || type == 5 || type == 14 ? int(type) : 0;
}

} // namespace bench
