#pragma once

#include <QStringList>
#include <vector>

class QWidget;

// A file type a save dialog offers: the filter's text and the name
// suffixes of the type (lower case), the first given to a name without one.
struct SaveFileType
{
    QString filter;
    QStringList suffixes;
};

// Asks for a file to save to through the environment's dialogs
// (WindowDialogs), offering `types` with the first one chosen. Returns the
// path, "" when cancelled, and in *type the index of the type to write: the
// chosen filter's, or without one, the type whose suffix the name has. The
// name takes the type's suffix: another offered type's suffix is replaced
// (the proposed ".csv" of a name saved as HTML becomes ".html"), a name
// without a suffix gets the first, any other suffix stays.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                        const std::vector<SaveFileType>& types, int* type);
