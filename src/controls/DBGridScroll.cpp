// TDBGrid: scroll bars and keeping the grid in step with the dataset.
#include "controls/DBGrid.h"
#include "controls/DBGridLink.h"
#include "data/DataSet.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

void TDBGrid::updateScrollBars()
{
    // The bars' signals stay on: the scroll area shows or hides a bar when
    // its range changes. Their moves here scroll nothing (scrollContentsBy).
    m_settingScrollBars = true;
    const int rows = viewRowCount();
    const int visible = std::max(1, VisibleRowCount());
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, rows - visible));
    v->setPageStep(visible);
    v->setValue(m_topRow);
    QScrollBar* h = horizontalScrollBar();
    // Columns scroll one at a time; no bar while they all fit.
    int totalWidth = IndicatorOffset() ? 12 : 0;
    for (int c = 0; c < m_columns.Count(); ++c)
        totalWidth += m_columns[c]->Visible() ? m_columns[c]->Width() + 1 : 0;
    const bool allFit = totalWidth <= GetClientRect().width();
    h->setRange(IndicatorOffset(),
                allFit ? IndicatorOffset() : std::max(IndicatorOffset(), ColCount() - 1));
    h->setPageStep(std::max(1, VisibleColCount()));
    h->setValue(m_leftCol);
    m_settingScrollBars = false;
}

void TDBGrid::scrollContentsBy(int, int)
{
    if (m_settingScrollBars)
        return;
    m_topRow = verticalScrollBar()->value();
    m_leftCol = std::max(IndicatorOffset(), horizontalScrollBar()->value());
    hideEditor(true);
    viewport()->update();
}

void TDBGrid::ensureCurrentVisible()
{
    const TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    const int rows = viewRowCount();
    const int visible = std::max(1, VisibleRowCount());
    if (!ds) {
        m_topRow = 0;
        return;
    }
    const int current = ds->CurrentPosition();
    if (current >= 0) {
        if (current < m_topRow)
            m_topRow = current;
        else if (current >= m_topRow + visible)
            m_topRow = current - visible + 1;
    }
    m_topRow = std::clamp(m_topRow, 0, std::max(0, rows - visible));
}

void TDBGrid::SetTopRow(int position)
{
    m_topRow = std::max(0, position);
    ensureCurrentVisible();
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::SelectRows(std::vector<int> positions)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    m_selectedRows = std::move(positions);
    viewport()->update();
}

void TDBGrid::ClearSelectedRows()
{
    if (m_selectedRows.empty())
        return;
    m_selectedRows.clear();
    viewport()->update();
}

void TDBGrid::LinkActive(bool)
{
    m_selectedRows.clear();
    hideEditor(false);
    m_columns.RebuildColumns();
    m_topRow = 0;
    ensureCurrentVisible();
    LayoutChanged();
}

void TDBGrid::DataChanged()
{
    m_selectedRows.clear();
    if (m_columns.State() == csDefault && DataSet() && DataSet()->Active() &&
        m_columns.Count() == 0)
        m_columns.RebuildColumns();
    ensureCurrentVisible();
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::Scrolled(int)
{
    ensureCurrentVisible();
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::EditingChanged()
{
    // Posted or cancelled: the editor's text is in the record or dropped
    // with it. The editor closes; the next key opens a fresh one on the
    // record that is current then (a new record inserted next, say).
    const TDataSet* ds = DataSet();
    if (EditorMode() && (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)))
        hideEditor(false);
    viewport()->update();
}

void TDBGrid::moveToPosition(int position)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return;
    hideEditor(true);
    ds->CheckBrowseMode();
    const int count = ds->ViewCount();
    if (count == 0)
        return;
    position = std::clamp(position, 0, count - 1);
    ds->MoveBy(position - ds->CurrentPosition());
}

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    ensureCurrentVisible();
    updateScrollBars();
}

void TDBGrid::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        guarded(this, [&] {
            moveToPosition((DataSet() ? DataSet()->CurrentPosition() : 0) - steps * 3);
        });
    event->accept();
}
