#include "app/WindowSettings.h"

#include "settings/SettingsFile.h"
#include "settings/StoredValueText.h"

#include <QDir>

namespace {

void readSwitch(const SettingsFile& settings, QLatin1String name, bool& out)
{
    if (const std::optional<QString> text = settings.readValue(WindowSettingNames::section, name))
        out = StoredValueText::parseBool(*text).value_or(out);
}

void readNumber(const SettingsFile& settings, QLatin1String name, qint64& out)
{
    if (const std::optional<QString> text = settings.readValue(WindowSettingNames::section, name))
        out = StoredValueText::parseIntegerOrZero(*text);
}

} // namespace

QString defaultLogDirectory()
{
    return QStringLiteral("\\\\PROXY\\C$\\Program Files\\WinGate\\");
}

WindowSettings readWindowSettingsFrom(const SettingsFile& settings)
{
    WindowSettings out;
    out.logDirectory = settings.readString(WindowSettingNames::section,
                                           WindowSettingNames::logDirectory, out.logDirectory);
    readSwitch(settings, WindowSettingNames::trafficOn, out.thresholds.trafficOn);
    readNumber(settings, WindowSettingNames::kilobytes, out.thresholds.kilobytes);
    readSwitch(settings, WindowSettingNames::timeOn, out.thresholds.timeOn);
    readNumber(settings, WindowSettingNames::seconds, out.thresholds.seconds);
    return out;
}

QString windowSettingsPath()
{
    return SettingsFile::iniFilePath(QStringLiteral("trafficacct.ini"));
}

WindowSettings readWindowSettings(const QString& path)
{
    if (path.isEmpty())
        return WindowSettings();
    return readWindowSettingsFrom(SettingsFile(false, QDir::current().absoluteFilePath(path)));
}
