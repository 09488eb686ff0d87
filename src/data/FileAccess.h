#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// Opening the files of tables. The drivers open their files through
// openTableDevice(), so that a test can make an open fail the way a
// read-only share or a missing permission does, also where the tests run
// with rights that no file permission stops.

// Opens file in mode; on failure returns false and sets *error to the reason.
// Asks the environment's FileOpening part first.
bool openTableDevice(QFile& file, QIODevice::OpenMode mode, QString* error);

// The environment's part that may refuse the open of a table file
// (support/Environment.h). The standard part refuses nothing.
class FileOpening
{
public:
    virtual ~FileOpening();

    // A non-empty reason makes the open of path in mode fail with it.
    virtual QString refusal(const QString& path, QIODevice::OpenMode mode) const;

    static FileOpening& standard();
};
