#pragma once

// What the floors over the mapped log share with the log query.

#include "data/dbase/DbfFile.h"

namespace bench {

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
