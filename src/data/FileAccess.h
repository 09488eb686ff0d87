#pragma once

#include <QIODevice>
#include <QString>
#include <functional>

class QFile;

// Opening the files of tables. The drivers open their files through
// openTableDevice(), so that a test can make an open fail the way a
// read-only share or a missing permission does, also where the tests run
// with rights that no file permission stops.

// Opens file in mode; on failure returns false and sets *error to the reason.
bool openTableDevice(QFile& file, QIODevice::OpenMode mode, QString* error);

// A refusal hook: returns a non-empty reason to make the open of that path
// in that mode fail. An empty function lets every open through. Returns the
// hook that was in force.
using FileOpenRefusal = std::function<QString(const QString& path, QIODevice::OpenMode mode)>;
FileOpenRefusal setFileOpenRefusal(FileOpenRefusal refusal);
