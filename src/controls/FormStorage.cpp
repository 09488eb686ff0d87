/*
 * Stores a list of named control properties, each as a pair of callbacks that turn a value into
 * text and back. It plugs them into the base store's passes through saveValues and restoreValues.
 * The typed overloads capture the control in a QPointer, so a control deleted before a pass is
 * skipped. Entries are kept and handled in the order added; duplicates are neither merged nor
 * rejected.
 */
#include "controls/FormStorage.h"

#include "controls/DateTimePicker.h"
#include "controls/ErrorReport.h"
#include "controls/SpinEdit.h"
#include "settings/SettingsFile.h"
#include "settings/StoredValueText.h"

#include <QAbstractButton>
#include <QPointer>

TFormStorage::TFormStorage(QWidget* form) : TFormPlacement(form) {}

QString TFormStorage::valueName(const QString& entry)
{
    // Only dots change: "DateTimePicker1.Date" becomes "DateTimePicker1_Date".
    QString n = entry;
    n.replace(QLatin1Char('.'), QLatin1Char('_'));
    return n;
}

QStringList TFormStorage::storedProperties() const
{
    QStringList out;
    for (const Entry& e : m_entries)
        out << e.entry;
    return out;
}

void TFormStorage::addStoredProperty(const QString& entry, Getter save, Setter restore)
{
    m_entries.push_back({entry, std::move(save), std::move(restore)});
}

void TFormStorage::addStoredProperty(TDateTimePicker* picker)
{
    // Any kind other than dtkDate is stored as ".Time".
    const QString property =
        picker->Kind() == dtkDate ? QStringLiteral(".Date") : QStringLiteral(".Time");
    QPointer<TDateTimePicker> p(picker);
    addStoredProperty(
        picker->objectName() + property,
        [p]() -> std::optional<QString> {
            if (!p)
                return std::nullopt;
            return StoredValueText::formatFloat(p->DateTimeNumber());
        },
        [p](const QString& text) {
            const std::optional<double> v = StoredValueText::parseFloat(text);
            // A text that parses to no number leaves the picker unchanged.
            if (p && v)
                p->SetDateTimeNumber(*v);
        });
}

void TFormStorage::addStoredProperty(QAbstractButton* checkBox)
{
    addStoredProperty(checkBox, checkBox->objectName() + QStringLiteral(".Checked"));
}

void TFormStorage::addStoredProperty(QAbstractButton* checkBox, const QString& entry)
{
    QPointer<QAbstractButton> b(checkBox);
    addStoredProperty(
        entry,
        [b]() -> std::optional<QString> {
            if (!b)
                return std::nullopt;
            return StoredValueText::formatBool(b->isChecked());
        },
        [b](const QString& text) {
            const std::optional<bool> v = StoredValueText::parseBool(text);
            // An unchanged state does nothing, so no click handler runs. When the state differs, a
            // click on an enabled checkable button toggles it to exactly *v.
            if (!b || !v || b->isChecked() == *v)
                return;
            // A changed state is a click: the box's click handler runs.
            if (b->isEnabled() && b->isCheckable())
                b->click();
            else
                b->setChecked(*v);
        });
}

void TFormStorage::addStoredProperty(TSpinEdit* spinEdit)
{
    addStoredProperty(spinEdit, spinEdit->objectName() + QStringLiteral(".Value"));
}

void TFormStorage::addStoredProperty(TSpinEdit* spinEdit, const QString& entry)
{
    QPointer<TSpinEdit> s(spinEdit);
    addStoredProperty(
        entry,
        [s]() -> std::optional<QString> {
            if (!s)
                return std::nullopt;
            return StoredValueText::formatInteger(s->Value());
        },
        [s](const QString& text) {
            // Any text that is not an integer sets the value to 0.
            if (s)
                s->SetValue(StoredValueText::parseIntegerOrZero(text));
        });
}

void TFormStorage::saveValues(SettingsFile& settings)
{
    const QString section = sectionName();
    for (const Entry& e : m_entries) {
        // A missing getter, or one returning nothing, writes nothing, so the value stored before
        // stays.
        if (const std::optional<QString> text = e.save ? e.save() : std::nullopt)
            settings.writeString(section, valueName(e.entry), *text);
    }
}

void TFormStorage::restoreValues(SettingsFile& settings)
{
    const QString section = sectionName();
    for (const Entry& e : m_entries) {
        // A missing value skips the entry; each restore runs in its own guarded call.
        const std::optional<QString> text = settings.readValue(section, valueName(e.entry));
        if (text && e.restore)
            // An error of one control's handler is reported; the others still
            // get their values.
            guarded(form(), [&] { e.restore(*text); });
    }
}
