#pragma once

#include "data/DataSource.h"

#include <QString>
#include <functional>

// The data link of a control that shows one field of the current record
// (an edit, a lookup box). It turns the data source's notices into three
// callbacks the control sets:
//   onDataChange    the shown value may have changed (open, close, scroll,
//                   the field or the whole record changed, edit cancelled)
//   onEditingChange the dataset entered or left edit or insert mode
//   onUpdateData    the dataset is about to post: write the control's
//                   pending edit into the field (may throw)
// and keeps whether the control holds an edit that is not in the field yet.
//
// Not while the link itself puts the dataset into edit mode: the control's
// text then stays as the user is typing it.
class FieldDataLink : public TDataLink
{
public:
    FieldDataLink() = default;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // The field of the open dataset, or null.
    TField* Field() const;

    // Whether the dataset is in edit or insert mode.
    bool Editing() const;
    // Whether the control may change the field now or after Edit().
    bool CanModify() const;
    // Puts the dataset into edit mode (insert when it is empty); true when it
    // is in edit or insert mode afterwards. Throws what the dataset throws.
    bool Edit();

    // The control's text differs from the field's value.
    bool IsModified() const { return m_modified; }
    void Modified() { m_modified = true; }
    void Reset();
    // Writes a pending edit through onUpdateData, at once.
    void UpdateRecord();

    std::function<void()> onDataChange;
    std::function<void()> onEditingChange;
    std::function<void()> onUpdateData;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;

private:
    void dataChanged();

    QString m_fieldName;
    bool m_modified = false;
    bool m_enteringEdit = false; // Edit() is running
};
