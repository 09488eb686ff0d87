// TDataSet: editing, inserting, posting, cancelling and deleting records.
#include "data/DataSet.h"
#include "data/DatabaseError.h"

#include <algorithm>

// A dataset can be changed only while it is open and its source allows it. Edit, WriteRow,
// beginInsert and Delete all check this before they touch anything.
bool TDataSet::CanModify() const
{
    return Active() && sourceCanModify();
}

// Edit copies no values. The buffer starts empty and m_modified is all zero, so reads fall through
// to the stored record (see dataValue) until a field is set. Calling Edit while already editing or
// inserting does nothing.
void TDataSet::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!CanModify())
        raise(formatMessage("%s: невозможно изменить набор данных только для чтения", Name()));
    // Shrinks made by another program are followed first, so m_pos indexes a record that still
    // exists in the file.
    followTable();
    // With no record to edit, Edit starts an insert instead.
    if (m_view.empty()) {
        Insert();
        return;
    }
    // m_editRow is a table row number, not a view position, so later changes to the view do not
    // move the edit to another record.
    m_editRow = m_view[size_t(m_pos)];
    m_buffer.assign(m_fields.size(), QVariant());
    m_modified.assign(m_fields.size(), 0);
    m_state = dsEdit;
    // Calculated values cached for the browsed record no longer apply once reads come from the
    // buffer.
    m_calcValid = false;
    notifyStateChanged();
}

// WriteRow writes fields of one table row directly, without entering edit state. It returns false
// only for a row outside the table. It returns true otherwise, even when nothing changed. It
// raises for a field that is not a writable data field of this dataset.
bool TDataSet::WriteRow(int row, const std::vector<std::pair<TField*, QVariant>>& values)
{
    checkActive();
    if (m_state != dsBrowse)
        raise(formatMessage("%s: набор данных в режиме редактирования или вставки", Name()));
    if (!CanModify())
        raise(formatMessage("%s: невозможно изменить набор данных только для чтения", Name()));
    followTable();
    // row is a table row number, not a view position, so it is checked against the table's record
    // count.
    if (row < 0 || row >= m_table->recordCount())
        return false;
    std::vector<std::pair<int, QVariant>> changes;
    changes.reserve(values.size());
    for (const auto& [field, value] : values) {
        if (field->DataSet() != this || field->FieldKind() != fkData || field->ReadOnly())
            raise(formatMessage("Поле '%s' не может быть изменено", field->FieldName()));
        // m_sourceField maps a field's index in this dataset to its column in the table.
        const int source = m_sourceField[size_t(field->Index())];
        QVariant converted = field->convert(value);
        // Values the row already holds are left out. Example: values {A=1, B=2} on a row holding
        // A=1 give one change, for B. Identical values therefore write nothing and send no
        // notices.
        if (!m_table->holdsValue(row, source, converted))
            changes.emplace_back(source, std::move(converted));
    }
    // Every field is checked before any write, so a bad field raises with nothing written.
    if (changes.empty())
        return true;
    m_table->writeRecord(row, changes);
    m_calcValid = false;
    // The row may now fail the filter; noteWrittenRow marks it so the view can drop it.
    noteWrittenRow(row);
    notifyDataSetChanged();
    emit contentChanged();
    return true;
}

void TDataSet::Insert()
{
    beginInsert(false);
}

void TDataSet::Append()
{
    beginInsert(true);
}

// The new record lives only in m_buffer until it is posted, and m_editRow of -1 marks that no
// stored row backs it. CheckBrowseMode first posts or cancels any pending edit or insert.
void TDataSet::beginInsert(bool atEnd)
{
    checkActive();
    CheckBrowseMode();
    if (!CanModify())
        raise(formatMessage("%s: невозможно изменить набор данных только для чтения", Name()));
    m_buffer.assign(m_fields.size(), QVariant());
    m_modified.assign(m_fields.size(), 0);
    m_editRow = -1;
    // m_insertPos is the view position where the buffer shows. Append puts it after the last
    // record, Insert at the current one, and an empty view gives 0. Example: with 5 records and
    // m_pos 2, Insert gives 2 and Append gives 5.
    m_insertPos = atEnd ? int(m_view.size()) : (m_view.empty() ? 0 : m_pos);
    m_state = dsInsert;
    m_calcValid = false;
    notifyStateChanged();
    // A dataset-changed notice is needed as well, because the displayed record count grows by the
    // buffer row.
    notifyDataSetChanged();
}

// UpdateRecord asks each data source to make its controls write their pending edits into the
// buffer. It raises outside edit and insert.
void TDataSet::UpdateRecord()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        raise(formatMessage("%s: набор данных не в режиме вставки или редактирования", Name()));
    notifyUpdateData();
}

// Post does nothing in browse state. Controls write their values first, so BeforePost sees them.
// If BeforePost throws, postRecord is never reached and the state stays as it was.
void TDataSet::Post()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    if (BeforePost)
        BeforePost(this);
    postRecord();
}

// Edit writes only modified data fields whose values differ from the stored row, and the record
// keeps its place in the view. Insert appends a new table row built from the whole buffer and
// places it in the view.
void TDataSet::postRecord()
{
    if (m_state == dsEdit) {
        std::vector<std::pair<int, QVariant>> changes;
        changes.reserve(m_fields.size());
        for (TField* f : m_fields) {
            if (f->FieldKind() != fkData || !m_modified[size_t(f->Index())])
                continue;
            const QVariant& v = m_buffer[size_t(f->Index())];
            const int source = m_sourceField[size_t(f->Index())];
            if (!m_table->holdsValue(m_editRow, source, v))
                changes.emplace_back(source, v);
        }
        if (!changes.empty())
            m_table->writeRecord(m_editRow, changes); // on failure the dataset stays in edit
        m_state = dsBrowse;
        m_buffer.clear();
        m_calcValid = false;
        notifyStateChanged();
        // Only one record changed, so sources get a record notice with no field rather than a
        // whole-dataset notice.
        notifyRecordChanged(nullptr);
        if (!changes.empty()) {
            noteWrittenRow(m_editRow);
            emit contentChanged();
        }
        return;
    }

    // values is indexed by table column; columns that no data field maps to stay invalid.
    std::vector<QVariant> values(m_table->fields().size());
    for (TField* f : m_fields) {
        if (f->FieldKind() == fkData)
            values[size_t(m_sourceField[size_t(f->Index())])] = m_buffer[size_t(f->Index())];
    }
    const int row = m_table->appendRecord(values);
    // The new row joins m_rows so that a later buildView keeps it.
    m_rows.push_back(row);
    m_state = dsBrowse;
    m_buffer.clear();
    // The new record shows where it was inserted until the view is rebuilt;
    // an ordered view places it by its order at once.
    std::vector<int> view = m_view;
    // The clamp keeps the insert index within the view. Example: m_insertPos 7 on a view of 5
    // inserts at the end.
    view.insert(view.begin() + std::clamp(m_insertPos, 0, int(view.size())), row);
    orderRows(view); // an ordered view places it by its order at once
    m_view = std::move(view);
    const int pos = positionOfRow(row);
    // A row not found in the view leaves the cursor on the first record.
    m_pos = pos < 0 ? 0 : pos;
    m_bof = m_eof = false;
    m_calcValid = false;
    notifyStateChanged();
    notifyDataSetChanged();
    // The new record enters the view even when it fails the filter; noteWrittenRow marks it to be
    // swept out.
    noteWrittenRow(row);
    emit contentChanged();
}

// Cancel drops the buffer without writing. Cancelling an insert changes the displayed record
// count, so it sends a whole-dataset notice. Cancelling an edit changes only one record's display.
void TDataSet::Cancel()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    const bool inserting = m_state == dsInsert;
    m_state = dsBrowse;
    m_buffer.clear();
    m_calcValid = false;
    notifyStateChanged();
    if (inserting)
        notifyDataSetChanged();
    else
        notifyRecordChanged(nullptr);
}

// Delete while inserting only discards the unposted record. BeforeDelete runs before a pending
// edit is cancelled, so a throw from it leaves the edit in place.
void TDataSet::Delete()
{
    checkActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty())
        raise(formatMessage("%s: невозможно выполнить операцию над пустым набором данных", Name()));
    if (!CanModify())
        raise(formatMessage("%s: невозможно изменить набор данных только для чтения", Name()));
    if (BeforeDelete)
        BeforeDelete(this);
    if (m_state == dsEdit)
        Cancel();
    // The position is taken before deleting, because reload moves m_pos.
    const int pos = m_pos;
    m_table->deleteRecord(m_view[size_t(pos)]);
    // Some formats renumber the records after a deleted one: read them anew.
    reload(false);
    // The cursor stands on the record that followed the deleted one, or on the new last record.
    // Example: with 3 records at position 2, the view shrinks to 2 and m_pos becomes min(2, 1) =
    // 1.
    m_pos = m_view.empty() ? 0 : std::min(pos, int(m_view.size()) - 1);
    m_bof = m_view.empty() || m_pos == 0;
    m_eof = m_view.empty();
    m_calcValid = false;
    notifyDataSetChanged();
    emit contentChanged();
}

// Modified reports whether any field was set during the current edit or insert. A field set to the
// value already stored still counts.
bool TDataSet::Modified() const
{
    if (m_state != dsEdit && m_state != dsInsert)
        return false;
    return std::any_of(m_modified.begin(), m_modified.end(), [](char set) { return set != 0; });
}

// CheckBrowseMode leaves edit or insert before an operation that needs browse state. An unmodified
// record is cancelled so nothing is written; a modified one is posted after BeforePost.
void TDataSet::CheckBrowseMode()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    // An insert with no field set is therefore dropped rather than appended as an empty record.
    if (!Modified()) {
        Cancel();
        return;
    }
    if (BeforePost)
        BeforePost(this);
    postRecord();
}
