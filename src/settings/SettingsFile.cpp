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

// "Невозможно прочитать <file>: <why>".
[[noreturn]] void failReading(const QString& where, const QString& why)
{
    throw std::runtime_error(
        QStringLiteral("Невозможно прочитать %1: %2").arg(where, why).toUtf8().toStdString());
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// A character's code as "U+001B".
QString codeOf(char16_t u)
{
    return QStringLiteral("U+") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
}

// What keeps the bytes from being an INI file the store can take as a
// whole, as "строка N: <fault>"; nothing when they are one: UTF-8 text
// without control characters other than tab and line ends, every group line
// closed by its bracket. QSettings reads anything, with what it cannot
// decode replaced, and a second reading of an unchanged file may come from
// its cache without the error of the first; so the file is checked here,
// and the store refuses what fails rather than give out the guesses.
std::optional<QString> settingsTextFault(const QByteArray& bytes)
{
    int number = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        // A line ends at CR LF, LF or CR; neither byte is part of a UTF-8
        // sequence, so each line is decoded on its own.
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        ++number;
        auto fault = [number](const QString& what) {
            return QStringLiteral("строка %1: %2").arg(number).arg(what);
        };
        const QByteArray bytesOfLine = bytes.mid(start, end - start);
        // A byte-order mark is taken at the file's start only (the decoder
        // drops one at the start of what it decodes).
        if (number > 1 && bytesOfLine.startsWith("\xEF\xBB\xBF"))
            return fault(QStringLiteral("метка порядка байтов ") + codeOf(QChar::ByteOrderMark));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(bytesOfLine);
        bool lineStart = true;
        bool inGroup = false;
        for (const QChar c : line) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != '\t') || u == 0x7f)
                return fault(QStringLiteral("управляющий символ ") + codeOf(u));
            if (u == QChar::ByteOrderMark)
                return fault(QStringLiteral("метка порядка байтов ") + codeOf(u));
            if (c == QChar::ReplacementCharacter)
                return fault(decoder.hasError() ? QStringLiteral("байты не в кодировке UTF-8")
                                                : QStringLiteral("символ замены ") + codeOf(u));
            if (lineStart && u == '[')
                inGroup = true;
            else if (inGroup && u == ']')
                inGroup = false;
            if (u != ' ' && u != '\t')
                lineStart = false;
        }
        if (inGroup)
            return fault(QStringLiteral("группа без закрывающей скобки"));
        start = end;
        if (start < bytes.size())
            start += bytes.mid(start, 2) == "\r\n" ? 2 : 1;
    }
    return std::nullopt;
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
        failReading(m_location, m_settings->status() == QSettings::AccessError
                                    ? QStringLiteral("нет доступа")
                                    : QStringLiteral("ошибка формата"));
}

SettingsFile::~SettingsFile() = default;

void SettingsFile::checkIniFile() const
{
    const QFileInfo info(m_location);
    if (!info.exists() && !info.isSymLink())
        return; // a new store
    if (info.isDir())
        failReading(m_location, QStringLiteral("это папка, а не файл"));
    if (!info.isFile())
        failReading(m_location, QStringLiteral("это не обычный файл"));
    QFile file(m_location);
    if (!file.open(QIODevice::ReadOnly))
        failReading(m_location, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failReading(m_location, file.errorString());
    if (const std::optional<QString> fault = settingsTextFault(bytes))
        failReading(m_location, *fault);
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
