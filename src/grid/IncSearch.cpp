/*
 * The setters of the search strip's look reach the grid only while it exists. A colour change
 * repaints the strip even when unchanged; height and visibility changes re-lay the grid out only
 * when they differ.
 */
#include "grid/IncSearch.h"

#include "grid/AdDBGrid.h"

TIncSearch::TIncSearch(TAdDBGrid* grid) : m_grid(grid) {}

TAdDBGrid* TIncSearch::Grid() const
{
    return m_grid;
}

void TIncSearch::SetColor(TColor color)
{
    m_color = color;
    if (m_grid)
        m_grid->PaintSearchStrip();
}

void TIncSearch::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    if (m_grid)
        m_grid->LayoutChanged();
}

void TIncSearch::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (m_grid)
        m_grid->LayoutChanged();
}
