#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole content of the file at `path`.
//
// A regular file, or a name where nothing is yet, gets all or nothing: the
// bytes are written beside it and renamed over it in one step (QSaveFile),
// so a write that fails leaves the file as it was. A symbolic link is
// followed: its target is written.
//
// A target that exists and is not a regular file (a device such as
// /dev/null, a named pipe) is written to directly, as a shell redirection
// would: renaming over it would replace the system's device or the
// reader's pipe with a plain file. Opening a pipe waits for its reader.
//
// Returns false with the system's reason in *error when the file cannot be
// written (a full disk, no permission, a directory). Not thread-safe for
// the same path.
bool writeOutputFile(const QString& path, const QByteArray& bytes, QString* error);
