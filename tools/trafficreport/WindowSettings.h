#pragma once

#include "report/ReportQuery.h"

#include <QString>

// What the command line takes from the window's settings when its options
// do not say: the log folder and the report's thresholds, as the window
// stored them.
struct WindowSettings
{
    QString logDirectory; // the window's design value when none is stored
    ReportThresholds thresholds;
};

// The window's settings file: trafficacct.ini in the user's configuration
// folder (XDG_CONFIG_HOME or ~/.config), where the window keeps them on
// systems without a registry.
QString windowSettingsPath();

// Reads the window's section ("TForm1") of the INI file at `path`: the
// value LogDirectory, the check boxes CheckBox2_Checked (traffic) and
// CheckBox3_Checked (time), the spin edits SpinEdit1_Value (Kbytes) and
// SpinEdit4_Value (seconds). A missing file or value leaves the window's
// design value; a value that does not read leaves it too, as the window
// would. Throws std::runtime_error when the file exists but cannot be read.
WindowSettings readWindowSettings(const QString& path);
