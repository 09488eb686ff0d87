#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class SettingsFile;
class StorageLink;

// The settings store of a form: keeps the form's placement (position, size
// and state) between runs, and runs the save and restore passes in which
// registered components (StorageLink) keep their own values.
//
// Where: on the registry (UseRegistry, the default) under the key
// IniFileName, default "Software\" + the program's base name; or in an INI
// file; see SettingsFile for the places on each platform. The form's own
// values are in the section sectionName(): IniSection when set, else the
// form's class name ("TForm1").
//
// When: created as a child of its form, the store restores at the form's
// first show (placement first, then what descendants store, then the links)
// and saves when the form closes, only if it restored before. If it has not
// saved by the time the form is destroyed, it saves then ("Visible" = "1").
// Errors of the store during these passes go to the application's error
// report; save() and restore() called directly throw them.
//
// Each error of the store reaches the user once, and the form still opens
// and closes. A store that cannot be read (see SettingsFile) restores
// nothing, so the form keeps its design values, and it writes nothing, so
// the file stays as it was; when a single value read before the first show
// (readString) has failed, the first show does not try again, as that read
// has had the error. A save that fails is not tried again when the form is
// destroyed.
//
// Placement values (text): "Flags" and "ShowCmd" (1 normal, 2 minimised,
// 3 maximised), "PixelsPerInch", "MinMaxPos" (minimised x, y, maximised x,
// y) and "NormPos" (left, top, right, bottom of the normal geometry), the
// last two as four integers joined by "," under the plain name and under the
// name followed by the screen size "(%dx%d)"; reading tries the screen-size
// name first. "Visible" is "1" when saved while the form was destroyed, else
// "0".
class TFormPlacement : public QObject
{
    Q_OBJECT

public:
    explicit TFormPlacement(QWidget* form);
    ~TFormPlacement() override;

    QWidget* form() const { return m_form; }

    bool UseRegistry() const { return m_useRegistry; }
    void SetUseRegistry(bool useRegistry) { m_useRegistry = useRegistry; }
    // Registry key path or INI file name; empty: the default.
    QString IniFileName() const { return m_iniFileName; }
    void SetIniFileName(const QString& name) { m_iniFileName = name; }
    // Root section; empty: none (the form's values use the class name).
    QString IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& section) { m_iniSection = section; }

    // Whether the store saves and restores by itself at show, close and
    // destruction (default true).
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    // Whether a restore pass has run.
    bool restored() const { return m_restored; }

    // The section of the form's own values.
    QString sectionName() const;

    // A save or restore pass now. Throw on errors of the store.
    void save();
    void restore();

    // The open settings object of the running pass; null outside passes.
    SettingsFile* settings() const { return m_settings; }
    // A new settings object on this store's place, for work outside passes.
    std::unique_ptr<SettingsFile> openSettings() const;

    // Single values of the form's section outside the passes (the log
    // directory). Throw on errors of the store.
    QString readString(const QString& name, const QString& defaultValue) const;
    void writeString(const QString& name, const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What a descendant stores besides the placement, inside a pass.
    virtual void saveValues(SettingsFile& settings) { Q_UNUSED(settings); }
    virtual void restoreValues(SettingsFile& settings) { Q_UNUSED(settings); }

private:
    friend class StorageLink;
    void addLink(StorageLink* link);
    void removeLink(StorageLink* link);

    // openSettings() for reading: a failure marks the store unreadable, and
    // its message adds that the form opens with its design values and the
    // file is left as it is.
    std::unique_ptr<SettingsFile> openForReading() const;
    void runSave(bool destroying);
    void savePlacement(SettingsFile& settings, bool destroying);
    void restorePlacement(SettingsFile& settings);
    QString screenSuffix() const;
    bool formDestroying() const;

    QPointer<QWidget> m_form;
    // The form's class as its constructor made it; while the form is being
    // destroyed, metaObject() no longer says so.
    const QMetaObject* m_formClass = nullptr;
    bool m_useRegistry = true;
    QString m_iniFileName;
    QString m_iniSection;
    bool m_active = true;
    bool m_shown = false;              // the first show has been seen
    bool m_restored = false;           // a restore pass has run
    bool m_saved = false;              // a save has run (or failed) since the last restore or show
    mutable bool m_unreadable = false; // reading the store has failed
    SettingsFile* m_settings = nullptr;
    std::vector<StorageLink*> m_links;
};
