// TDataSet: the filter, and the sweep of written records that left it.
#include "data/DataSet.h"
#include "data/FilterExpression.h"

#include <algorithm>

namespace {

// The filter parser resolves field names to this dataset's field indexes and their types through
// this adapter.
class FieldSourceAdapter : public FilterFieldSource
{
public:
    explicit FieldSourceAdapter(const TDataSet* ds) : m_ds(ds) {}
    int filterFieldIndex(const QString& name) const override
    {
        return m_ds->FieldByName(name)->Index();
    }
    TFieldType filterFieldType(int index) const override { return m_ds->Field(index)->DataType(); }

private:
    const TDataSet* m_ds;
};

// One record for the filter. A range compares one field twice in a row: its
// value (a calculated one is computed) is read once.
class RowAdapter : public FilterRecord
{
public:
    RowAdapter(const TDataSet* ds, int row) : m_ds(ds), m_row(row) {}
    // Values are read through ViewValueOfRow, so calculated and lookup fields are computed for
    // this row and the dataset's cursor does not move.
    QVariant filterValue(int index) const override
    {
        if (index != m_lastIndex) {
            m_lastIndex = -1; // a read that fails keeps nothing
            m_last = m_ds->ViewValueOfRow(m_row, m_ds->Field(index));
            m_lastIndex = index;
        }
        return m_last;
    }

private:
    const TDataSet* m_ds;
    int m_row;
    mutable int m_lastIndex = -1;
    mutable QVariant m_last;
};

} // namespace

// A record passes only when the parsed expression matches and OnFilterRecord, if set, accepts it.
// The expression is checked first, so the handler runs only on records it lets through. With
// filtering off, every record passes.
bool TDataSet::rowPassesFilter(int row) const
{
    if (!filtering())
        return true;
    if (m_filter) {
        RowAdapter record(this, row);
        if (!m_filter->matches(record))
            return false;
    }
    return !OnFilterRecord || OnFilterRecord(*this, row);
}

// Blank text removes the expression. If parsing throws, the assignment is never reached and
// m_filter stays as it was.
void TDataSet::installFilter(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        m_filter.reset();
        return;
    }
    FieldSourceAdapter source(this);
    m_filter = FilterExpression::parse(text, source);
}

// CheckFilter parses only so that bad text raises. It needs fields to resolve names, so a closed
// dataset with no declared data fields accepts any text.
void TDataSet::CheckFilter(const QString& text) const
{
    if (text.trimmed().isEmpty() || (!Active() && !declaresDataFields()))
        return;
    FieldSourceAdapter source(this);
    FilterExpression::parse(text, source);
}

// On a closed dataset the text is only stored; Open parses it. When open, any edit is posted
// first. On a parse error the previous expression is restored and the error passes on, so
// m_filterText and the view stay unchanged.
void TDataSet::SetFilter(const QString& text)
{
    if (!Active()) {
        m_filterText = text;
        return;
    }
    CheckBrowseMode();
    std::unique_ptr<FilterExpression> previous = std::move(m_filter);
    try {
        installFilter(text);
    } catch (...) {
        m_filter = std::move(previous);
        throw;
    }
    m_filterText = text;
    // Text set while Filtered is off takes effect only when filtering is switched on.
    if (m_filtered) {
        buildView();
        m_pos = 0;
        m_bof = true;
        m_eof = m_view.empty();
        notifyDataSetChanged();
    }
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (!Active()) {
        m_filtered = filtered;
        return;
    }
    CheckBrowseMode();
    m_filtered = filtered;
    buildView();
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyDataSetChanged();
}

// A written record that now fails the filter is not removed at once. It is marked in m_leftFilter
// and counted once. It is swept at once only while controls are enabled; otherwise EnableControls
// sweeps it.
void TDataSet::noteWrittenRow(int row)
{
    if (!filtering() || rowPassesFilter(row))
        return;
    if (size_t(row) >= m_leftFilter.size())
        m_leftFilter.resize(std::max(size_t(row) + 1, size_t(m_table->recordCount())), 0);
    if (!m_leftFilter[size_t(row)]) {
        m_leftFilter[size_t(row)] = 1;
        ++m_leftCount;
    }
    if (m_disableCount == 0 && dropRowsThatLeft())
        notifyDataSetChanged();
}

// Returns whether a sweep ran. It compacts m_view in place, keeping unmarked records and marked
// ones that pass again. Example: view [4,7,9] at position 1 with row 7 marked gives [4,9] at
// position 1, on row 9. If the last record left, min steps back to the new last one.
bool TDataSet::dropRowsThatLeft()
{
    if (m_leftCount == 0)
        return false;
    // One sweep; a record written again since may pass once more.
    auto left = [this](int row) {
        return size_t(row) < m_leftFilter.size() && m_leftFilter[size_t(row)] &&
               !rowPassesFilter(row);
    };
    size_t kept = 0;
    int pos = 0;
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (i == size_t(m_pos))
            pos = int(kept); // the current record, or the one after it when it left
        if (!left(m_view[i]))
            m_view[kept++] = m_view[i];
    }
    m_view.resize(kept);
    m_leftFilter.clear();
    m_leftCount = 0;
    m_pos = m_view.empty() ? 0 : std::min(pos, int(m_view.size()) - 1);
    // Both flags clear unless the view emptied.
    m_bof = m_eof = m_view.empty();
    m_calcValid = false;
    return true;
}
