#pragma once

#include <QString>
#include <QStringList>

// Row numbers and key lists shared by the dataset's source files.
namespace DataSetRows {

// No record: the view is empty.
inline constexpr int kNoRow = -1;
// The edit/insert buffer.
inline constexpr int kBufferRow = -2;

// The names of a ';'-separated field list, trimmed, without empty ones.
inline QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

} // namespace DataSetRows
