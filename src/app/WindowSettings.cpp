/*
 * Loads the window's stored settings from an INI-style SettingsFile and pushes the log-related
 * ones into process-wide log state. readWindowSettings resolves the path, and
 * readWindowSettingsFrom fills a WindowSettings field by field, starting from its design values.
 * applyLogSettings then copies the format choice and the Squid options into
 * LogSource::forcedFormat() and SquidLogOptions::current(). Logs read before that call use
 * whatever those globals held.
 */
#include "app/WindowSettings.h"

#include "data/squid/SquidLog.h"
#include "report/LogSource.h"
#include "settings/SettingsFile.h"
#include "settings/StoredValueText.h"

#include <QDir>

namespace {

void readSwitch(const SettingsFile& settings, QLatin1String name, bool& out)
{
    // A stored text that parses as neither true nor false leaves `out` as it was, because of
    // value_or.
    if (const std::optional<QString> text = settings.readValue(WindowSettingNames::section, name))
        out = StoredValueText::parseBool(*text).value_or(out);
}

void readNumber(const SettingsFile& settings, QLatin1String name, qint64& out)
{
    // Unlike a switch, a present but non-integer value overwrites `out` with 0. Only a missing
    // value keeps it.
    if (const std::optional<QString> text = settings.readValue(WindowSettingNames::section, name))
        out = StoredValueText::parseIntegerOrZero(*text);
}

} // namespace

QString defaultLogDirectory()
{
    return QStringLiteral("\\\\PROXY\\C$\\Program Files\\WinGate\\");
}

QString withTrailingSeparator(const QString& directory)
{
    // Both separators end a folder's name: the paths of the log are resolved
    // with either on every system.
    if (directory.isEmpty() || directory.endsWith(QLatin1Char('/')) ||
        directory.endsWith(QLatin1Char('\\')))
        return directory;
#ifdef Q_OS_WIN
    if (directory.endsWith(QLatin1Char(':'))) // "D:" is the drive's current folder
        return directory;
#endif
    // For example, "logs" becomes "logs/", while "logs\\" and "" come back unchanged.
    return directory + QLatin1Char('/');
}

WindowSettings readWindowSettingsFrom(const SettingsFile& settings)
{
    WindowSettings out;
    // The struct's design value is passed as the fallback, so a missing key keeps the default
    // folder.
    out.logDirectory = settings.readString(WindowSettingNames::section,
                                           WindowSettingNames::logDirectory, out.logDirectory);
    readSwitch(settings, WindowSettingNames::trafficOn, out.thresholds.trafficOn);
    readNumber(settings, WindowSettingNames::kilobytes, out.thresholds.kilobytes);
    readSwitch(settings, WindowSettingNames::timeOn, out.thresholds.timeOn);
    readNumber(settings, WindowSettingNames::seconds, out.thresholds.seconds);
    out.logFormat = settings.readString(WindowSettingNames::section, WindowSettingNames::logFormat,
                                        out.logFormat);
    out.squidLogFormat = settings.readString(WindowSettingNames::section,
                                             WindowSettingNames::squidLogFormat, QString());
    out.squidTimeZone = settings.readString(WindowSettingNames::section,
                                            WindowSettingNames::squidTimeZone, QString());
    return out;
}

void applyLogSettings(const WindowSettings& settings, const QString& workDirectory)
{
    // The format text is converted on every apply, so a later changed setting takes effect only
    // when this is called again.
    LogSource::forcedFormat() = LogSource::formatFromText(settings.logFormat);
    SquidLogOptions::current().logFormat = settings.squidLogFormat;
    SquidLogOptions::current().timeZoneId = settings.squidTimeZone;
    // The totals cache is placed under the work directory, so changing that directory moves where
    // cached totals are looked up.
    SquidLogOptions::current().cacheFolder = LogSource::totalsCacheFolder(workDirectory);
}

QString windowSettingsPath()
{
    return SettingsFile::iniFilePath(QStringLiteral("trafficacct.ini"));
}

WindowSettings readWindowSettings(const QString& path)
{
    // No path means the design values, without touching any file.
    if (path.isEmpty())
        return WindowSettings();
    // A relative path is made absolute against the current folder. For example, "cfg.ini" with
    // current folder /home/u is read from /home/u/cfg.ini.
    return readWindowSettingsFrom(SettingsFile(false, QDir::current().absoluteFilePath(path)));
}
