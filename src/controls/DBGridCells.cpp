// TDBGrid: the columns and the title row laid out as cells: the selected and
// left column, cell rectangles and the cell under a point.
#include "controls/DBGrid.h"
#include "controls/DBGridLink.h"
#include "data/DataSet.h"

#include <algorithm>

namespace {
const int kIndicatorWidth = 11;
} // namespace

void TDBGrid::SetSelectedIndex(int index)
{
    if (m_columns.Count() == 0)
        return;
    index = std::clamp(index, 0, m_columns.Count() - 1);
    if (index == m_selectedIndex)
        return;
    hideEditor(true);
    m_selectedIndex = index;
    // Keep the current column scrolled in.
    const int col = index + IndicatorOffset();
    if (col < m_leftCol)
        m_leftCol = col;
    while (col >= m_leftCol + VisibleColCount() && m_leftCol < col)
        ++m_leftCol;
    updateScrollBars();
    viewport()->update();
    ColEnter();
}

void TDBGrid::SetLeftCol(int col)
{
    col = std::clamp(col, IndicatorOffset(), std::max(IndicatorOffset(), ColCount() - 1));
    if (col == m_leftCol)
        return;
    m_leftCol = col;
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::ColEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

void TDBGrid::TitleClick(int dataCol, TField* field)
{
    if (OnTitleBtnClick)
        OnTitleBtnClick(this, dataCol, field);
}

QRect TDBGrid::GetClientRect() const
{
    return viewport()->rect();
}

int TDBGrid::viewRowCount() const
{
    const TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    if (!ds)
        return 0;
    return ds->ViewCount() + (ds->State() == dsInsert ? 1 : 0);
}

int TDBGrid::VisibleRowCount() const
{
    const QRect r = GetClientRect();
    const int line = (m_options & dgRowLines) ? GridLineWidth() : 0;
    const int titles = TitleOffset() ? TitleRowHeight() + line : 0;
    const int h = r.height() - titles;
    return std::max(0, h / (DefaultRowHeight() + line));
}

int TDBGrid::dataColumnX(int dataCol) const
{
    // x of a data column's left edge, or INT_MIN when scrolled out to the left.
    const int line = (m_options & dgColLines) ? GridLineWidth() : 0;
    int x = GetClientRect().left() + (IndicatorOffset() ? kIndicatorWidth + line : 0);
    const int first = m_leftCol - IndicatorOffset();
    if (dataCol < first)
        return INT_MIN;
    for (int c = first; c < dataCol; ++c) {
        if (m_columns[c]->Visible())
            x += m_columns[c]->Width() + line;
    }
    return x;
}

int TDBGrid::VisibleColCount() const
{
    const QRect r = GetClientRect();
    int count = 0;
    for (int c = m_leftCol - IndicatorOffset(); c < m_columns.Count(); ++c) {
        const int x = dataColumnX(c);
        if (x + m_columns[c]->Width() > r.right() + 1)
            break;
        ++count;
    }
    return std::max(1, count);
}

QRect TDBGrid::CellRect(int col, int row) const
{
    const QRect client = GetClientRect();
    const int colLine = (m_options & dgColLines) ? GridLineWidth() : 0;
    const int rowLine = (m_options & dgRowLines) ? GridLineWidth() : 0;
    int left = 0, width = 0;
    if (col < IndicatorOffset()) {
        if (col < 0)
            return QRect();
        left = client.left();
        width = kIndicatorWidth;
    } else {
        const int dataCol = col - IndicatorOffset();
        if (dataCol >= m_columns.Count() || !m_columns[dataCol]->Visible())
            return QRect();
        left = dataColumnX(dataCol);
        if (left == INT_MIN || left > client.right())
            return QRect();
        width = m_columns[dataCol]->Width();
    }
    int top = client.top(), height = 0;
    if (row < TitleOffset()) {
        if (row < 0)
            return QRect();
        height = TitleRowHeight();
    } else {
        const int index = row - TitleOffset();
        if (index >= VisibleRowCount() + 1)
            return QRect();
        top += (TitleOffset() ? TitleRowHeight() + rowLine : 0) +
               index * (DefaultRowHeight() + rowLine);
        height = DefaultRowHeight();
    }
    (void)colLine;
    return QRect(left, top, width, height);
}

void TDBGrid::MouseCoord(int x, int y, int& col, int& row) const
{
    col = row = -1;
    const QRect client = GetClientRect();
    if (!client.contains(x, y))
        return;
    const int colLine = (m_options & dgColLines) ? GridLineWidth() : 0;
    const int rowLine = (m_options & dgRowLines) ? GridLineWidth() : 0;
    if (IndicatorOffset() && x < client.left() + kIndicatorWidth + colLine) {
        col = 0;
    } else {
        for (int c = m_leftCol - IndicatorOffset(); c < m_columns.Count(); ++c) {
            if (!m_columns[c]->Visible())
                continue;
            const int left = dataColumnX(c);
            if (x >= left && x < left + m_columns[c]->Width() + colLine) {
                col = c + IndicatorOffset();
                break;
            }
        }
    }
    int top = client.top();
    if (TitleOffset()) {
        if (y < top + TitleRowHeight() + rowLine) {
            row = 0;
            return;
        }
        top += TitleRowHeight() + rowLine;
    }
    const int index = (y - top) / (DefaultRowHeight() + rowLine);
    row = index + TitleOffset();
}

int TDBGrid::rowOfPosition(int position) const
{
    return position - m_topRow + TitleOffset();
}
