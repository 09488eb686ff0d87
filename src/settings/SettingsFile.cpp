#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* pattern, const QString& where)
{
    throw std::runtime_error(QString::fromUtf8(pattern).arg(where).toUtf8().toStdString());
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Whether the bytes are an INI file the store can take as a whole: UTF-8
// text without control characters other than tab and line ends, every group
// line closed by its bracket. QSettings reads anything, with what it cannot
// decode replaced, and a second reading of an unchanged file may come from
// its cache without the error of the first; so the file is checked here,
// and the store refuses what fails rather than give out the guesses.
bool isSettingsText(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    bool lineStart = true;
    bool inGroup = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n' || u == '\r') {
            if (inGroup)
                return false;
            lineStart = true;
            continue;
        }
        if ((u < 0x20 && u != '\t') || u == 0x7f || c == QChar::ReplacementCharacter ||
            u == QChar::ByteOrderMark)
            return false;
        if (lineStart && u == '[')
            inGroup = true;
        else if (inGroup && u == ']')
            inGroup = false;
        if (u != ' ' && u != '\t')
            lineStart = false;
    }
    return !inGroup;
}

// A value as text: a hand-written INI line with commas reads as a list.
QString textOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

QString SettingsFile::programBaseName()
{
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return QCoreApplication::applicationName();
    return QFileInfo(path).completeBaseName();
}

QString SettingsFile::defaultName(bool useRegistry)
{
    if (useRegistry)
        return QStringLiteral("Software\\") + programBaseName();
    return programBaseName() + QStringLiteral(".ini");
}

QString SettingsFile::iniFilePath(const QString& name)
{
    const QFileInfo info(name);
    return info.isAbsolute() ? info.filePath() : QDir(configFolder()).filePath(name);
}

SettingsFile::SettingsFile(bool useRegistry, const QString& name)
{
    const QString given = name.isEmpty() ? defaultName(useRegistry) : name;
#ifdef Q_OS_WIN
    if (useRegistry) {
        m_registry = true;
        QString key = given;
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        while (key.startsWith(QLatin1Char('\\')))
            key.remove(0, 1);
        m_location = QStringLiteral("HKEY_CURRENT_USER\\") + key;
        m_settings = std::make_unique<QSettings>(m_location, QSettings::NativeFormat);
    }
#endif
    if (!m_settings) {
        QString file = given;
        if (useRegistry) {
            // No registry: the key's last component names the INI file.
            QString key = given;
            key.replace(QLatin1Char('\\'), QLatin1Char('/'));
            file = key.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty) +
                   QStringLiteral(".ini");
        }
        m_location = iniFilePath(file);
        checkIniFile();
        m_settings = std::make_unique<QSettings>(m_location, QSettings::IniFormat);
    }
    if (m_settings->status() != QSettings::NoError)
        fail("Невозможно прочитать %1", m_location);
}

SettingsFile::~SettingsFile() = default;

void SettingsFile::checkIniFile() const
{
    const QFileInfo info(m_location);
    if (!info.exists() && !info.isSymLink())
        return; // a new store
    QFile file(m_location);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        fail("Невозможно прочитать %1", m_location);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || !isSettingsText(bytes))
        fail("Невозможно прочитать %1", m_location);
}

QString SettingsFile::groupOf(const QString& section) const
{
    QString group = section;
    if (m_registry)
        group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return group;
}

std::optional<QString> SettingsFile::readValue(const QString& section, const QString& name) const
{
    m_settings->beginGroup(groupOf(section));
    const QVariant v = m_settings->value(name);
    m_settings->endGroup();
    if (!v.isValid())
        return std::nullopt;
    return textOf(v);
}

QString SettingsFile::readString(const QString& section, const QString& name,
                                 const QString& defaultValue) const
{
    return readValue(section, name).value_or(defaultValue);
}

QList<QPair<QString, QString>> SettingsFile::readSection(const QString& section) const
{
    QList<QPair<QString, QString>> out;
    m_settings->beginGroup(groupOf(section));
    const QStringList names = m_settings->childKeys();
    for (const QString& n : names) {
        const QString value = textOf(m_settings->value(n));
        if (!value.isEmpty())
            out.append({n, value});
    }
    m_settings->endGroup();
    return out;
}

void SettingsFile::commit()
{
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError || !m_settings->isWritable())
        fail("Невозможно записать на %1", m_location);
}

void SettingsFile::writeString(const QString& section, const QString& name, const QString& value)
{
    if (!m_settings->isWritable())
        fail("Невозможно записать на %1", m_location);
    m_settings->beginGroup(groupOf(section));
    m_settings->setValue(name, value);
    m_settings->endGroup();
    commit();
}

void SettingsFile::eraseSection(const QString& section)
{
    m_settings->beginGroup(groupOf(section));
    if (m_registry) {
        m_settings->remove(QString()); // the key with its sub-keys
    } else {
        for (const QString& n : m_settings->childKeys())
            m_settings->remove(n);
    }
    m_settings->endGroup();
    commit();
}
