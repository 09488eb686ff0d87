// TDBGrid: mouse handling: selecting cells, sizing and moving columns,
// title clicks.
#include "controls/DBGrid.h"
#include "controls/DBGridLink.h"
#include "data/DataSet.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace {
const int kSizingMargin = 3;
} // namespace

bool TDBGrid::viewportEvent(QEvent* event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

void TDBGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    guarded(this, [&] { MouseDown(event->button(), event->modifiers(), pos.x(), pos.y()); });
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    guarded(this, [&] { MouseUp(event->button(), event->modifiers(), pos.x(), pos.y()); });
}

void TDBGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_sizingColumn >= 0) {
        TColumn* c = m_columns[m_sizingColumn];
        c->SetWidth(std::max(1, m_sizingStartWidth + pos.x() - m_sizingStartX));
        return;
    }
    int col = -1, row = -1;
    MouseCoord(pos.x(), pos.y(), col, row);
    bool onBorder = false;
    if ((m_options & dgColumnResize) && row == 0 && TitleOffset()) {
        for (int c = m_leftCol - IndicatorOffset(); c < m_columns.Count(); ++c) {
            const QRect r = CellRect(c + IndicatorOffset(), 0);
            if (!r.isEmpty() && std::abs(pos.x() - (r.right() + 1)) <= kSizingMargin)
                onBorder = true;
        }
    }
    viewport()->setCursor(onBorder ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    int col = -1, row = -1;
    MouseCoord(pos.x(), pos.y(), col, row);
    if (row >= TitleOffset() && col >= IndicatorOffset() && canEditCell())
        guarded(this, [&] { showEditor(QString(), true); });
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor || event->type() != QEvent::KeyPress)
        return QAbstractScrollArea::eventFilter(watched, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        guarded(this, [&] { hideEditor(true); });
        return true;
    case Qt::Key_Escape:
        guarded(this, [&] {
            hideEditor(false);
            if (TDataSet* ds = DataSet())
                ds->Cancel();
        });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        int key = ke->key();
        guarded(this, [&] {
            hideEditor(true);
            KeyDown(key, ke->modifiers());
        });
        return true;
    }
    default:
        return QAbstractScrollArea::eventFilter(watched, event);
    }
}

void TDBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    setFocus(Qt::MouseFocusReason);
    int col = -1, row = -1;
    MouseCoord(x, y, col, row);
    if (col < 0 || row < 0)
        return;
    if (row >= TitleOffset())
        ClearSelectedRows();
    if (row < TitleOffset()) {
        if (button != Qt::LeftButton || col < IndicatorOffset())
            return;
        // A drag on the right border of a title sizes the column.
        if (m_options & dgColumnResize) {
            for (int c = m_leftCol - IndicatorOffset(); c < m_columns.Count(); ++c) {
                const QRect r = CellRect(c + IndicatorOffset(), 0);
                if (!r.isEmpty() && std::abs(x - (r.right() + 1)) <= kSizingMargin) {
                    m_sizingColumn = c;
                    m_sizingStartX = x;
                    m_sizingStartWidth = m_columns[c]->Width();
                    return;
                }
            }
        }
        const int dataCol = col - IndicatorOffset();
        if (m_titleButtons && m_link->Active()) {
            bool enabled = true;
            if (OnCheckButton)
                OnCheckButton(this, dataCol, m_columns[dataCol]->Field(), enabled);
            if (enabled) {
                m_pressedTitle = dataCol;
                InvalidateCell(col, 0);
            }
        }
        return;
    }
    TDataSet* ds = DataSet();
    if (!ds || !m_link->Active())
        return;
    const int position = m_topRow + row - TitleOffset();
    if (position >= viewRowCount())
        return;
    if (col >= IndicatorOffset())
        SetSelectedIndex(col - IndicatorOffset());
    if (ds->State() == dsInsert && position == ds->CurrentPosition())
        return;
    moveToPosition(ds->State() == dsInsert && position > ds->CurrentPosition() ? position - 1
                                                                               : position);
}

void TDBGrid::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    if (m_sizingColumn >= 0) {
        m_sizingColumn = -1;
        viewport()->update();
        return;
    }
    if (m_pressedTitle >= 0) {
        const int pressed = m_pressedTitle;
        m_pressedTitle = -1;
        InvalidateTitles();
        int col = -1, row = -1;
        MouseCoord(x, y, col, row);
        if (row == 0 && TitleOffset() && col - IndicatorOffset() == pressed && m_link->Active())
            TitleClick(pressed, m_columns[pressed]->Field());
    }
}
