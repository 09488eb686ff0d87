#pragma once

#include "report/ReportQuery.h"

#include <QLatin1String>
#include <QString>

class SettingsFile;

// The window's default log folder: the proxy's installation folder on the
// proxy host's shared drive.
QString defaultLogDirectory();

// The log directory setting as a prefix of the log's file name: a folder
// written without its trailing separator gets one (an empty setting, the
// working folder, stays empty).
QString withTrailingSeparator(const QString& directory);

// What the window stores that the command line takes too: the log folder
// and the report's thresholds. As constructed, the window's design values.
struct WindowSettings
{
    QString logDirectory = defaultLogDirectory();
    ReportThresholds thresholds; // both off, 1000 Kbytes, 300 seconds
    // The log's format: "auto" (detected from the folder), "dbf" or "squid".
    QString logFormat = QStringLiteral("auto");
    // A Squid log's logformat line (empty: the native format) and the time
    // zone of its dates (an IANA name; empty: the machine's).
    QString squidLogFormat;
    QString squidTimeZone;
};

// Makes the log settings the ones the log is read with (LogSource,
// SquidLogOptions), a Squid log's totals kept in `workDirectory` ("" the
// current folder).
void applyLogSettings(const WindowSettings& settings, const QString& workDirectory);

// Their names in the window's settings store: the window's section (its
// class name) and one text value each, the thresholds under the names of
// the controls that keep them.
namespace WindowSettingNames {
inline constexpr QLatin1String section{"TForm1"};
inline constexpr QLatin1String logDirectory{"LogDirectory"};
inline constexpr QLatin1String trafficOn{"CheckBox2_Checked"};
inline constexpr QLatin1String kilobytes{"SpinEdit1_Value"};
inline constexpr QLatin1String timeOn{"CheckBox3_Checked"};
inline constexpr QLatin1String seconds{"SpinEdit4_Value"};
inline constexpr QLatin1String logFormat{"LogFormat"};
inline constexpr QLatin1String squidLogFormat{"SquidLogFormat"};
inline constexpr QLatin1String squidTimeZone{"SquidTimeZone"};
} // namespace WindowSettingNames

// Reads them as the window restores them (TFormStorage): a missing value
// keeps the design value; a switch reads "True" or "False" in any letter
// case and keeps its value on any other text; a number that is no integer
// reads as 0.
WindowSettings readWindowSettingsFrom(const SettingsFile& settings);

// The window's settings file: trafficacct.ini in the user's configuration
// folder (XDG_CONFIG_HOME or ~/.config), where the window, the program
// trafficacct, keeps them on systems without a registry (its store is named
// after the program, see SettingsFile::defaultName).
QString windowSettingsPath();

// Reads the INI file at `path` (relative to the current folder). A missing
// file, or no path, gives the design values. Throws std::runtime_error when
// the file exists but cannot be read (see SettingsFile).
WindowSettings readWindowSettings(const QString& path);
