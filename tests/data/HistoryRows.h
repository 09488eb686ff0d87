#pragma once

// A small proxy log for the dBase tests: the log's layout with fields of
// fixed widths, and a record of it made from its number.

#include "data/TableFile.h"

#include <QString>
#include <QVariant>
#include <vector>

// The layout of the proxy's log table.
inline std::vector<TableFieldSpec> historySpecs()
{
    return {{QStringLiteral("ID"), 'N', 10, 0},        {QStringLiteral("COMPNAME"), 'C', 20, 0},
            {QStringLiteral("USERNAME"), 'C', 20, 0},  {QStringLiteral("WGUSERNAME"), 'C', 20, 0},
            {QStringLiteral("IP_NUMBER"), 'C', 15, 0}, {QStringLiteral("APPNAME"), 'C', 15, 0},
            {QStringLiteral("TYPE"), 'N', 2, 0},       {QStringLiteral("DESC"), 'C', 100, 0},
            {QStringLiteral("STARTTIME"), 'N', 12, 0}, {QStringLiteral("DURATION"), 'N', 12, 0},
            {QStringLiteral("BYTESIN"), 'N', 12, 0},   {QStringLiteral("BYTESOUT"), 'N', 12, 0},
            {QStringLiteral("DATE"), 'D', 8, 0},       {QStringLiteral("TIME"), 'C', 8, 0},
            {QStringLiteral("SITE"), 'C', 40, 0}};
}

// Record i of such a log: SITE, DATE and TIME blank, type 5 or 4.
inline std::vector<QVariant> historyRow(int i)
{
    return {i + 1,
            QStringLiteral("PC%1").arg(i % 7),
            QStringLiteral("user%1").arg(i % 5),
            QString(),
            QStringLiteral("192.168.0.%1").arg(i % 250),
            QStringLiteral("browser"),
            (i % 3 == 0) ? 5 : 4,
            QStringLiteral("GET http://host%1.example/path/%2").arg(i % 11).arg(i),
            1700000000.0 + i * 17,
            double(i % 60),
            double(1000 + i),
            double(200 + i),
            QVariant(),
            QString(),
            QString()};
}
