// TDataSet: opening and closing, and the view: the source's records that
// pass the filter, in order, kept in step with the table.
#include "data/DataSet.h"
#include "data/DataSetRows.h"
#include "data/DatabaseError.h"
#include "data/FilterExpression.h"

#include <QMetaObject>
#include <algorithm>

using namespace DataSetRows;

// Open does nothing when the dataset is already open. loadRecords supplies the table and its row
// numbers, then fields are bound, the filter parsed and the view built. If any step throws,
// fields, table and rows are undone and each field in m_declared gets back its place in that list.
// The records are released too, so the dataset stays closed.
void TDataSet::Open()
{
    if (Active())
        return;
    std::shared_ptr<TableFile> table;
    std::vector<int> rows;
    loadRecords(table, rows);
    if (!table)
        raise(formatMessage("%s: нет источника записей", Name()));
    m_table = std::move(table);
    // The shrink count at open is the baseline that followTable compares against.
    m_seenShrinks = m_table->shrinkCount();
    try {
        bindFields();
        m_rows = std::move(rows);
        m_state = dsBrowse; // fields resolve against the open list from here on
        if (!m_filterText.trimmed().isEmpty())
            installFilter(m_filterText);
        buildView();
    } catch (...) {
        m_state = dsInactive;
        m_fields.clear();
        m_fieldsByName.clear();
        m_defaultFields.clear();
        m_table.reset();
        m_rows.clear();
        for (size_t i = 0; i < m_declared.size(); ++i)
            m_declared[i]->m_index = int(i);
        releaseRecords();
        throw;
    }
    // Incrementing the generation invalidates bookmarks taken before.
    ++m_generation;
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyActiveChanged();
    emit contentChanged();
}

// Close cancels an unposted edit or insert rather than posting it. It resets each field in
// m_declared to its place in that list and frees the row and view storage.
void TDataSet::Close()
{
    if (!Active())
        return;
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    m_state = dsInactive;
    m_fields.clear();
    m_fieldsByName.clear();
    m_defaultFields.clear();
    for (size_t i = 0; i < m_declared.size(); ++i)
        m_declared[i]->m_index = int(i);
    m_filter.reset();
    m_table.reset();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_view.clear();
    m_view.shrink_to_fit();
    m_leftFilter.clear();
    m_leftCount = 0;
    m_buffer.clear();
    m_calcValid = false;
    ++m_generation;
    m_bof = m_eof = true;
    releaseRecords();
    notifyActiveChanged();
    emit contentChanged();
}

// Cached calculated and lookup values are dropped. Controls are told to repaint only in browse
// state.
void TDataSet::lookupSourceChanged()
{
    if (!Active())
        return;
    m_calcValid = false;
    // A record being edited keeps its controls as they are; its lookup
    // values are read anew when next asked for.
    if (m_state == dsBrowse)
        notifyDataSetChanged();
}

// The view is m_rows put in order, then filtered. Marks of records that left the filter are
// dropped, because the rebuilt view applies the filter itself.
void TDataSet::buildView()
{
    m_leftFilter.clear();
    m_leftCount = 0;
    std::vector<int> rows = m_rows;
    orderRows(rows);
    if (filtering()) {
        std::vector<int> kept;
        kept.reserve(rows.size());
        for (int row : rows) {
            if (rowPassesFilter(row))
                kept.push_back(row);
        }
        rows = std::move(kept);
    }
    m_view = std::move(rows);
    m_view.shrink_to_fit();
    m_calcValid = false;
}

// A linear search over the view that returns -1 when the row is absent.
int TDataSet::positionOfRow(int row) const
{
    const auto it = std::find(m_view.begin(), m_view.end(), row);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

// reload reads the records again through loadRecords, which may hand back a different table
// object. With keepPosition, the cursor returns to the same table row if it remains. Otherwise it
// takes the old position clamped to the new view. Example: old position 4 and a new view of 3 give
// 2.
void TDataSet::reload(bool keepPosition)
{
    const int current = m_view.empty() ? kNoRow : m_view[size_t(m_pos)];
    const int oldPos = m_pos;
    std::shared_ptr<TableFile> table = m_table;
    const QString oldFile = m_table->fileName();
    const int oldRecords = m_table->recordCount();
    const quint64 oldShrinks = m_table->shrinkCount();
    std::vector<int> rows;
    loadRecords(table, rows);
    if (!table)
        raise(formatMessage("%s: нет источника записей", Name()));
    // The same file read again (or opened anew) with fewer records than
    // before: another program shrank or replaced it.
    const bool shrunk = table == m_table ? table->shrinkCount() != oldShrinks
                                         : !oldFile.isEmpty() && table->fileName() == oldFile &&
                                               table->recordCount() < oldRecords;
    // Fields are bound again only to a new table object; the same object keeps its bindings.
    if (table != m_table) {
        m_table = std::move(table);
        bindFields();
    }
    m_seenShrinks = m_table->shrinkCount();
    m_rows = std::move(rows);
    buildView();
    int pos = keepPosition && current != kNoRow ? positionOfRow(current) : -1;
    if (pos < 0)
        pos = std::clamp(oldPos, 0, std::max(0, int(m_view.size()) - 1));
    m_pos = m_view.empty() ? 0 : pos;
    m_bof = m_view.empty() || m_pos == 0;
    m_eof = m_view.empty();
    if (shrunk)
        emit tableShrunk(m_table->fileName(), m_table->recordCount());
}

// Runs once per new shrink. It removes from m_rows and m_view every row number at or beyond the
// table's record count. An edit of a vanished row is cancelled first. Clearing m_followQueued lets
// a later read queue another follow.
void TDataSet::followTable()
{
    m_followQueued = false;
    if (!Active() || !m_table || m_table->shrinkCount() == m_seenShrinks)
        return;
    m_seenShrinks = m_table->shrinkCount();
    const int count = m_table->recordCount();
    if (m_state == dsEdit && m_editRow >= count)
        Cancel(); // the record being edited is gone
    // The current row is taken before erasing, because m_pos indexes the old view.
    const int current = m_view.empty() ? kNoRow : m_view[size_t(m_pos)];
    const auto gone = [count](int row) { return row >= count; };
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), gone), m_rows.end());
    m_view.erase(std::remove_if(m_view.begin(), m_view.end(), gone), m_view.end());
    if (m_view.empty()) {
        m_pos = 0;
        m_bof = m_eof = true;
    } else if (current >= count) {
        // The current record is gone: stand on the last one left.
        m_pos = int(m_view.size()) - 1;
        m_bof = false;
    } else {
        // The current record survived, but removed rows before it shift its position.
        m_pos = std::max(0, positionOfRow(current));
    }
    // The insert buffer's place must stay within the shrunk view, at most one past its end.
    if (m_state == dsInsert)
        m_insertPos = std::clamp(m_insertPos, 0, int(m_view.size()));
    m_calcValid = false;
    notifyDataSetChanged();
    emit contentChanged();
    emit tableShrunk(m_table->fileName(), count);
}

// Reads are const and may run while painting, so the follow is left to the event loop.
// m_followQueued keeps at most one call queued.
void TDataSet::queueFollowTable() const
{
    if (m_followQueued)
        return;
    m_followQueued = true;
    TDataSet* self = const_cast<TDataSet*>(this);
    QMetaObject::invokeMethod(
        self, [self] { self->followTable(); }, Qt::QueuedConnection);
}

// While inserting, the position of the buffer counts. Otherwise an empty view gives -1.
int TDataSet::CurrentPosition() const
{
    if (m_state == dsInsert)
        return m_insertPos;
    return m_view.empty() ? -1 : m_pos;
}

// A dataset being inserted into counts as not empty even when its view holds no rows.
bool TDataSet::IsEmpty() const
{
    checkActive();
    return m_view.empty() && m_state != dsInsert;
}

// Counts view rows only, so neither the insert buffer nor records hidden by the filter are
// included.
int TDataSet::RecordCount() const
{
    checkActive();
    return int(m_view.size());
}

// RecNo is 1-based and gives 0 on an empty view.
int TDataSet::RecNo() const
{
    checkActive();
    if (m_state == dsInsert)
        return m_insertPos + 1;
    return m_view.empty() ? 0 : m_pos + 1;
}

// Numbers out of range are clamped. Example: 10 on 4 records goes to record 4.
void TDataSet::SetRecNo(int recNo)
{
    checkActive();
    CheckBrowseMode();
    if (m_view.empty())
        return;
    moveTo(std::clamp(recNo - 1, 0, int(m_view.size()) - 1), true);
    m_bof = m_eof = false;
}

// Refresh reloads and keeps the current record if it remains.
void TDataSet::Refresh()
{
    checkActive();
    CheckBrowseMode();
    reload(true);
    notifyDataSetChanged();
    emit contentChanged();
}
