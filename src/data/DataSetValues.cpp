// TDataSet: field values of the current, buffered or painted record, with
// calculated and lookup fields.
#include "data/DataSet.h"
#include "data/DataSetRows.h"
#include "data/DatabaseError.h"

#include <algorithm>

using namespace DataSetRows;

namespace {

// Points the dataset's field reads at one row while it lives, and back at
// what they read before when it goes (also when a read throws).
class RowReading
{
public:
    // Saves the flag and row, then sets them. Copying is deleted, so the restore in the destructor
    // runs exactly once.
    RowReading(bool& override, int& readRow, int row)
        : m_override(override), m_readRow(readRow), m_savedOverride(override), m_savedRow(readRow)
    {
        m_override = true;
        m_readRow = row;
    }
    ~RowReading()
    {
        m_override = m_savedOverride;
        m_readRow = m_savedRow;
    }
    RowReading(const RowReading&) = delete;
    RowReading& operator=(const RowReading&) = delete;

private:
    bool& m_override;
    int& m_readRow;
    const bool m_savedOverride;
    const int m_savedRow;
};

} // namespace

// Field reads use, in order: a row set by RowReading or SetDisplayPosition, then the edit or
// insert buffer, then the current view record. An empty view gives kNoRow.
int TDataSet::activeRow() const
{
    if (m_readOverride)
        return m_readRow;
    if (m_state == dsEdit || m_state == dsInsert)
        return kBufferRow;
    return m_view.empty() ? kNoRow : m_view[size_t(m_pos)];
}

// A kBufferRow read comes from m_buffer for a field set during the edit, for any field during an
// insert, or when no stored row backs the buffer. Otherwise it falls through to the edited row, so
// unchanged fields show their stored values.
QVariant TDataSet::dataValue(int row, const TField* field) const
{
    if (row == kBufferRow) {
        const size_t i = size_t(field->Index());
        if (m_modified[i] || m_state == dsInsert || m_editRow < 0)
            return m_buffer[i];
        row = m_editRow;
    }
    // kNoRow and other negative rows read as empty.
    if (row < 0)
        return QVariant();
    // A record another program took away reads as empty until the view
    // follows the file (painting must not change the view under itself).
    if (m_table->shrinkCount() != m_seenShrinks)
        queueFollowTable();
    if (row >= m_table->recordCount())
        return QVariant();
    // A read error passes on unless the file shrank since the view last followed it. In that case
    // it counts as a vanished record: it reads as empty and a follow is queued.
    try {
        return m_table->value(row, m_sourceField[size_t(field->Index())]);
    } catch (const EDatabaseError&) {
        if (m_table->shrinkCount() == m_seenShrinks)
            throw;
        queueFollowTable();
        return QVariant();
    }
}

QVariant TDataSet::fieldValue(const TField* field) const
{
    checkActive();
    // Raises for a field outside this dataset's current field list, such as a declared field after
    // Close cleared m_fields.
    if (field->DataSet() != this || field->Index() < 0 || field->Index() >= int(m_fields.size()) ||
        m_fields[size_t(field->Index())] != field)
        raise(formatMessage("%s: Поле '%s' не найдено", Name(), field->FieldName()));
    const int row = activeRow();
    if (field->FieldKind() == fkData)
        return dataValue(row, field);
    return calcValue(row, field);
}

// The cache holds one row's values, marked by m_calcRow, so reading another row recomputes unless
// the field can be computed alone. Example: painting rows 3 and 4 in turn computes each row's
// fields again.
QVariant TDataSet::calcValue(int row, const TField* field) const
{
    if (row == kNoRow)
        return QVariant();
    if (m_state == dsCalcFields && m_readOverride && m_readRow == row)
        return m_calcValues[size_t(field->Index())]; // read back during the handler
    if (m_calcValid && m_calcRow == row)
        return m_calcValues[size_t(field->Index())];
    // A field that can be computed alone does not need the whole record's.
    if (field->FieldKind() == fkCalculated && field->calcFunction())
        return calcAlone(row, field);
    computeCalcFields(row);
    return m_calcValues[size_t(field->Index())];
}

// The function runs with reads pointed at row, so the fields it reads come from that record.
// RowReading restores the previous row even if the function throws. The result is not cached.
QVariant TDataSet::calcAlone(int row, const TField* field) const
{
    const RowReading reading(m_readOverride, m_readRow, row);
    // Converted as SetValue converts what OnCalcFields sets.
    return field->convert(field->calcFunction()(this));
}

// Reads one field of a table row, or of kBufferRow, without moving the cursor. ViewValue, the
// filter, Locate and Lookup all read this way.
QVariant TDataSet::ViewValueOfRow(int row, const TField* field) const
{
    const RowReading reading(m_readOverride, m_readRow, row);
    return field->FieldKind() == fkData ? dataValue(row, field) : calcValue(row, field);
}

// position counts rows as displayed. While inserting, m_insertPos shows the buffer and later
// positions shift back by one; while editing, the current position shows the buffer. Example: with
// m_insertPos 2, position 2 is the buffer and position 3 reads view[2].
QVariant TDataSet::ViewValue(int position, const TField* field) const
{
    if (!Active() || !field)
        return QVariant();
    if (m_state == dsInsert) {
        if (position == m_insertPos)
            return ViewValueOfRow(kBufferRow, field);
        if (position > m_insertPos)
            --position;
    } else if (m_state == dsEdit && position == m_pos) {
        return ViewValueOfRow(kBufferRow, field);
    }
    if (position < 0 || position >= int(m_view.size()))
        return QVariant();
    return ViewValueOfRow(m_view[size_t(position)], field);
}

// Unlike ViewValue, this points all later field reads at the displayed record until it is called
// with a negative position, which restores normal reads. Positions outside the view read as empty
// through kNoRow.
void TDataSet::SetDisplayPosition(int position) const
{
    if (position < 0 || !Active()) {
        m_readOverride = false;
        m_readRow = kNoRow;
        return;
    }
    int row = kNoRow;
    if (m_state == dsInsert) {
        if (position == m_insertPos)
            row = kBufferRow;
        else
            position -= position > m_insertPos ? 1 : 0;
    } else if (m_state == dsEdit && position == m_pos) {
        row = kBufferRow;
    }
    if (row == kNoRow && position >= 0 && position < int(m_view.size()))
        row = m_view[size_t(position)];
    m_readOverride = true;
    m_readRow = row;
}

// The cache is marked as this row's before computing, so reads made by the handler come back
// through calcValue. Lookup fields are filled first. Then OnCalcFields runs in dsCalcFields state,
// so setFieldValue stores into m_calcValues. On a throw the state is restored and the cache
// invalidated.
void TDataSet::computeCalcFields(int row) const
{
    auto* self = const_cast<TDataSet*>(this);
    // Only calculated and lookup fields keep values here; the pass over a
    // large log computes a record's values once per record.
    for (const TField* f : m_fields) {
        if (f->FieldKind() != fkData)
            m_calcValues[size_t(f->Index())].clear();
    }
    m_calcRow = row;
    m_calcValid = true;

    for (TField* f : m_fields) {
        if (f->FieldKind() == fkLookup)
            m_calcValues[size_t(f->Index())] = lookupValue(row, f);
    }
    if (!OnCalcFields)
        return;

    const TDataSetState savedState = m_state;
    const RowReading reading(m_readOverride, m_readRow, row);
    self->m_state = dsCalcFields;
    try {
        OnCalcFields(self);
    } catch (...) {
        self->m_state = savedState;
        m_calcValid = false;
        throw;
    }
    self->m_state = savedState;
}

// Collects this dataset's values of KeyFields, with non-data key fields as null, and calls Lookup
// on the lookup dataset. Several keys are passed as a list. A missing or closed lookup dataset
// gives empty.
QVariant TDataSet::lookupValue(int row, const TField* field) const
{
    TDataSet* lookup = field->LookupDataSet();
    if (!lookup || !lookup->Active())
        return QVariant();
    const QStringList keys = splitNames(field->KeyFields());
    QVariantList values;
    for (const QString& k : keys) {
        const TField* kf = FieldByName(k);
        values << (kf->FieldKind() == fkData ? dataValue(row, kf) : QVariant());
    }
    if (values.isEmpty())
        return QVariant();
    return lookup->Lookup(field->LookupKeyFields(),
                          values.size() == 1 ? values.first() : QVariant(values),
                          field->LookupResultField());
}

// In dsCalcFields, setting a non-data field stores its computed value. Otherwise only writable
// data fields can be set, and only in edit or insert. The buffer takes the value as passed, marks
// the field modified, and sources are told which field changed.
void TDataSet::setFieldValue(TField* field, const QVariant& value)
{
    checkActive();
    if (m_state == dsCalcFields && field->FieldKind() != fkData) {
        m_calcValues[size_t(field->Index())] = value;
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        raise(formatMessage("%s: набор данных не в режиме вставки или редактирования", Name()));
    if (field->FieldKind() != fkData || field->ReadOnly())
        raise(formatMessage("Поле '%s' не может быть изменено", field->FieldName()));
    m_buffer[size_t(field->Index())] = value;
    m_modified[size_t(field->Index())] = 1;
    m_calcValid = false;
    notifyRecordChanged(field);
}
