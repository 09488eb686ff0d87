#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

// One open settings object of the settings store: the store's registry key
// or INI file, opened for one save or restore pass (or one command). Every
// stored item is a text value named within a section.
//
// Sections: on the registry, a section is a key below the store's key and
// every "\" in its name opens a key below the previous one; in an INI file
// the whole name is one section.
//
// Where it lives: with the registry, the name is a key path below
// HKEY_CURRENT_USER (default "Software\" + the program's base name). Where
// there is no registry (everywhere but Windows), the registry stands for an
// INI file named after the key's last component in the user's configuration
// folder (XDG_CONFIG_HOME or ~/.config on Linux). An INI file name is used
// as is when absolute, else in that folder (default: the program's base name
// with ".ini").
//
// Errors throw std::runtime_error with a Russian message: a value that cannot
// be written "Невозможно записать на <file>", a store that cannot be read
// "Невозможно прочитать <file>: <why>". Values written before a failed write
// stay. An INI file is read as a whole or not at all: one that is not UTF-8
// text (binary bytes, control characters), has a group line without its
// closing bracket, or is no file (a folder) cannot be read, and the
// constructor throws, saying the first line at fault and what is wrong with
// it ("строка 1: группа без закрывающей скобки"), or why the file cannot be
// opened; a missing file is an empty store.
class SettingsFile
{
public:
    SettingsFile(bool useRegistry, const QString& name);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // The program file's name without folder and extension.
    static QString programBaseName();
    // The name used for an empty one: the key path, or the INI file's name.
    static QString defaultName(bool useRegistry);
    // The full path of an INI file name: as is when absolute, else in the
    // user's configuration folder.
    static QString iniFilePath(const QString& name);
    // The registry key path, or the full INI file path this object uses.
    QString location() const { return m_location; }
    bool usesRegistry() const { return m_registry; }

    // The value, or nothing when there is none.
    std::optional<QString> readValue(const QString& section, const QString& name) const;
    QString readString(const QString& section, const QString& name,
                       const QString& defaultValue) const;
    // The section as name and value pairs, in the store's order; names with
    // an empty value are left out. Keys below the section are not included.
    QList<QPair<QString, QString>> readSection(const QString& section) const;

    // Writes one value at once (creating the section when needed).
    void writeString(const QString& section, const QString& name, const QString& value);
    // Removes a section: with the registry, the key with everything below
    // it; in an INI file, the section's own values.
    void eraseSection(const QString& section);

private:
    // Throws the read error when the INI file exists and cannot be taken.
    void checkIniFile() const;
    QString groupOf(const QString& section) const;
    void commit();

    bool m_registry = false;
    QString m_location;
    std::unique_ptr<QSettings> m_settings;
};
