#pragma once

#include "app/WindowSettings.h"
#include "report/ReportFormat.h"
#include "report/ReportTable.h"

#include <QString>
#include <QStringList>
#include <functional>

// The output the command writes.
enum class OutputFormat {
    Tsv,  // tab-separated, for scripts (the default)
    Csv,  // as "Записать..." writes it for spreadsheets
    Html, // as "Записать..." writes it as a page
    Xlsx, // as "Записать..." writes it as an Excel workbook
};

// What one run of trafficreport does.
struct ReportCommand
{
    ReportRequest request;
    OutputFormat format = OutputFormat::Tsv;
    SizeUnit unit = SizeUnit::Bytes; // byte columns of the page
    QString output;                  // empty: standard output
    bool process = false;            // run the post-processing pass first
    // How the log is read (its format, a Squid log's logformat and time
    // zone): from the window's settings when they were read.
    WindowSettings logSettings;
};

// The command line read.
struct ParsedCommandLine
{
    enum class Action {
        Run,
        Help,    // print usageText() and stop
        Version, // print the version and stop
        Error,   // bad command line: print `error` and usageText(), exit 2
    };
    Action action = Action::Error;
    ReportCommand command;
    QString error;
    QString settingsPath; // the window's settings file the defaults come from
};

// Reads `arguments` (the program's name first). Options not given take
// their values from `defaults` (the window's settings); --work-dir defaults
// to the current folder. Folders given are made absolute against the
// current folder; a log folder from the settings is kept as stored. Dates are ISO (2026-11-30)
// whatever the locale. `defaults` is called only when a run needs it, with the settings file's path
// (--settings, else windowSettingsPath()); it may throw.
ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const std::function<WindowSettings(const QString&)>& defaults);

// The usage text, in Russian, as --help prints it.
QString usageText();
