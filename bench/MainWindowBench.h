#pragma once

// Setting up the main window's benchmarks: the window runs offscreen over a
// generated log, with its settings and staff tables in a temporary folder.

#include "BenchSupport.h"
#include "SampleLog.h"
#include "controls/SettingsFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace bench {

// Before the application object exists: offscreen unless a platform is
// chosen, and the settings in `dir`.
inline void prepareMainWindowEnvironment(const QTemporaryDir& dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
}

// The record count from the first argument, 1,000,000 by default.
inline int recordCountArgument(int argc, char** argv)
{
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
}

// Writes the sample log into dir/log and the staff tables into dir, makes
// dir the working folder and points the window's settings at the log.
// Returns the log folder, with a trailing separator.
inline QString writeMainWindowLog(const QTemporaryDir& dir, const SampleLogOptions& options)
{
    const QString logDir = dir.filePath(QStringLiteral("log")) + QLatin1Char('/');
    const double generated = seconds([&] { writeSampleLog(logDir, dir.path(), options); });
    std::printf("generate: %.3f s (%d records)\n", generated, options.records);
    QDir::setCurrent(dir.path());
    SettingsFile(true, SettingsFile::defaultName(true))
        .writeString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"), logDir);
    return logDir;
}

} // namespace bench
