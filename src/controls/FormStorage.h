#pragma once

#include "controls/FormPlacement.h"

#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class TDateTimePicker;
class TSpinEdit;

// A settings store that keeps, besides the form's placement, a list of
// control properties. Each entry is "Control.Property" ("CheckBox2.Checked")
// and is stored as a text value named with "_" for "." ("CheckBox2_Checked")
// in the form's section. The entries are restored in the order they were
// added, after the placement; a missing value leaves the control as it is.
//
// The typed entries take the control's object name and their text forms:
//   date or time picker  "<name>.Date" / "<name>.Time": the date-time number,
//                        15 significant digits, "." always; a text that is
//                        not a number leaves the picker as it is
//   check box            "<name>.Checked": "True" / "False" (any letter case
//                        on reading, anything else leaves the box); a
//                        restored state that differs clicks the box, so its
//                        click handler runs
//   spin edit            "<name>.Value": the integer in decimal; a text that
//                        is not an integer sets 0
// A control destroyed before a pass is skipped (its stored value stays).
class TFormStorage : public TFormPlacement
{
    Q_OBJECT

public:
    explicit TFormStorage(QWidget* form);

    // Reads the stored text; nothing means nothing to write.
    using Getter = std::function<std::optional<QString>()>;
    // Receives the stored text when there is one.
    using Setter = std::function<void(const QString&)>;

    void addStoredProperty(const QString& entry, Getter save, Setter restore);
    void addStoredProperty(TDateTimePicker* picker);
    void addStoredProperty(QAbstractButton* checkBox);
    void addStoredProperty(TSpinEdit* spinEdit);
    // The same under an entry named by the caller rather than the control:
    // an entry without "." is its own value name ("CheckBox2_Checked").
    void addStoredProperty(QAbstractButton* checkBox, const QString& entry);
    void addStoredProperty(TSpinEdit* spinEdit, const QString& entry);

    // The entries, in order.
    QStringList storedProperties() const;
    // The value name of an entry: "DateTimePicker1.Date" -> "DateTimePicker1_Date".
    static QString valueName(const QString& entry);

protected:
    void saveValues(SettingsFile& settings) override;
    void restoreValues(SettingsFile& settings) override;

private:
    struct Entry
    {
        QString entry;
        Getter save;
        Setter restore;
    };
    std::vector<Entry> m_entries;
};
