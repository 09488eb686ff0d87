#pragma once

#include <QString>

// Finds a file named by a path that may differ in letter case from the names
// on disk: the program upper-cases query texts, and its paths were written
// for a file system that ignores case.
//
// `path` is absolute or relative to `baseDir` (which is resolved the same
// way); '/' and '\' both separate components. Each component is taken as
// written when it exists, else the first entry of its directory whose name
// equals it without regard to case. "." and ".." are honoured.
//
// Returns the resolved path (with '/' separators), or an empty string when a
// component does not exist; then *missing, if given, holds the path up to and
// including that component as written. Never throws.
QString resolvePath(const QString& baseDir, const QString& path, QString* missing = nullptr);
