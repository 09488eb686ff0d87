#include "controls/FieldDataLink.h"

#include "data/DataSet.h"

void FieldDataLink::SetFieldName(const QString& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    m_modified = false;
    dataChanged();
}

TField* FieldDataLink::Field() const
{
    if (!Active() || m_fieldName.isEmpty())
        return nullptr;
    return DataSet()->FindField(m_fieldName);
}

bool FieldDataLink::Editing() const
{
    const TDataSet* ds = DataSet();
    return Active() && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool FieldDataLink::CanModify() const
{
    const TField* f = Field();
    return f && !f->ReadOnly() && f->FieldKind() == fkData && DataSet()->CanModify();
}

bool FieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    if (!Editing()) {
        m_enteringEdit = true;
        try {
            DataSet()->Edit();
        } catch (...) {
            m_enteringEdit = false;
            throw;
        }
        m_enteringEdit = false;
    }
    return Editing();
}

void FieldDataLink::Reset()
{
    m_modified = false;
    if (onDataChange)
        onDataChange();
}

void FieldDataLink::UpdateRecord()
{
    if (m_modified && onUpdateData) {
        onUpdateData();
        m_modified = false;
    }
}

void FieldDataLink::dataChanged()
{
    if (m_enteringEdit)
        return;
    m_modified = false;
    if (onDataChange)
        onDataChange();
}

void FieldDataLink::ActiveChanged()
{
    dataChanged();
}

void FieldDataLink::DataSetChanged()
{
    dataChanged();
}

void FieldDataLink::DataSetScrolled(int distance)
{
    Q_UNUSED(distance);
    dataChanged();
}

void FieldDataLink::RecordChanged(TField* field)
{
    if (field && field->FieldName().compare(m_fieldName, Qt::CaseInsensitive) != 0) {
        // Another field changed: a lookup or calculated field may follow it.
        const TField* own = Field();
        if (!own || own->FieldKind() == fkData)
            return;
    }
    dataChanged();
}

void FieldDataLink::EditingChanged()
{
    if (m_enteringEdit)
        return;
    if (onEditingChange)
        onEditingChange();
    if (!Editing() && m_modified)
        dataChanged(); // left edit mode (cancelled): show the field again
}

void FieldDataLink::UpdateData()
{
    UpdateRecord();
}
