#include "WindowSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <stdexcept>

namespace {

// A value as text: an INI line with commas reads as a list.
QString textOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void readCheck(const QSettings& settings, const char* name, bool& out)
{
    const QString text = textOf(settings.value(QLatin1String(name))).trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        out = true;
    else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        out = false;
}

void readInteger(const QSettings& settings, const char* name, qint64& out)
{
    const QVariant value = settings.value(QLatin1String(name));
    if (!value.isValid())
        return;
    bool ok = false;
    const int number = textOf(value).trimmed().toInt(&ok, 10);
    // The window's spin edit takes a text that is no integer as 0.
    out = ok ? number : 0;
}

} // namespace

QString windowSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/trafficacct.ini");
}

WindowSettings readWindowSettings(const QString& path)
{
    WindowSettings out;
    out.logDirectory = QStringLiteral("\\\\PROXY\\C$\\Program Files\\WinGate\\");
    const QFileInfo info(path);
    if (!info.exists())
        return out;
    if (!info.isFile() || !info.isReadable())
        throw std::runtime_error(
            QStringLiteral("Невозможно прочитать %1").arg(path).toUtf8().toStdString());
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error(
            QStringLiteral("Невозможно прочитать %1").arg(path).toUtf8().toStdString());
    settings.beginGroup(QStringLiteral("TForm1"));
    const QVariant log = settings.value(QStringLiteral("LogDirectory"));
    if (log.isValid())
        out.logDirectory = textOf(log);
    readCheck(settings, "CheckBox2_Checked", out.thresholds.trafficOn);
    readInteger(settings, "SpinEdit1_Value", out.thresholds.kilobytes);
    readCheck(settings, "CheckBox3_Checked", out.thresholds.timeOn);
    readInteger(settings, "SpinEdit4_Value", out.thresholds.seconds);
    settings.endGroup();
    return out;
}
