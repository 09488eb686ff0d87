// TDBGrid: painting the titles, the indicator and the data cells.
#include "controls/DBGrid.h"
#include "controls/DBGridLink.h"
#include "data/DataSet.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

void TDBGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    m_canvas = &p;
    try {
        Paint(p);
    } catch (const std::exception&) {
        // A value that cannot be read shows as an empty cell; painting goes on.
    }
    m_canvas = nullptr;
}

void TDBGrid::RequestPaint(const QRect& rect)
{
    viewport()->update(rect);
}

void TDBGrid::Paint(QPainter& p)
{
    const QRect client = GetClientRect();
    const QPalette& pal = palette();
    p.save();
    p.setClipRect(client);
    p.fillRect(client, toQColor(m_color, pal));

    TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    const int rows = VisibleRowCount() + 1; // the partly visible row too
    const int dataRows = viewRowCount();
    const int current = ds ? ds->CurrentPosition() : -1;
    const bool focused = hasFocus() || (m_editor && m_editor->hasFocus());
    const int colLine = (m_options & dgColLines) ? GridLineWidth() : 0;
    const int rowLine = (m_options & dgRowLines) ? GridLineWidth() : 0;
    const QColor lineColor = toQColor(clBtnShadow, pal);

    auto paintRow = [&](int row) {
        const bool marked = row >= TitleOffset() && !m_selectedRows.empty() &&
                            std::binary_search(m_selectedRows.begin(), m_selectedRows.end(),
                                               row - TitleOffset() + m_topRow);
        for (int col = 0; col < ColCount(); ++col) {
            if (col >= IndicatorOffset() && col < m_leftCol)
                continue;
            const QRect r = CellRect(col, row);
            if (r.isEmpty())
                continue;
            TGridDrawState state = 0;
            if (row < TitleOffset() || col < IndicatorOffset())
                state |= gdFixed;
            else if (marked)
                state |= gdSelected;
            else if (ds && row - TitleOffset() + m_topRow == current) {
                const bool cell = (m_options & dgRowSelect) || col == Col();
                if (cell && (focused || (m_options & dgAlwaysShowSelection)))
                    state |= gdSelected;
                if (cell && focused)
                    state |= gdFocused;
            }
            DrawCell(p, col, row, r, state);
            if (colLine) {
                p.setPen(lineColor);
                p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom() + rowLine);
            }
            if (rowLine) {
                p.setPen(lineColor);
                p.drawLine(r.left(), r.bottom() + 1, r.right() + colLine, r.bottom() + 1);
            }
            if (r.left() > client.right())
                break;
        }
    };

    if (TitleOffset())
        paintRow(0);
    for (int i = 0; i < rows; ++i) {
        const int position = m_topRow + i;
        if (position >= dataRows)
            break;
        if (ds)
            ds->SetDisplayPosition(position);
        m_paintPosition = position;
        try {
            paintRow(i + TitleOffset());
        } catch (...) {
            m_paintPosition = -1;
            if (ds)
                ds->SetDisplayPosition(-1);
            throw;
        }
        m_paintPosition = -1;
        if (ds)
            ds->SetDisplayPosition(-1);
    }
    p.restore();
}

void TDBGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    const QPalette& pal = palette();
    if (row < TitleOffset()) {
        if (col < IndicatorOffset()) {
            p.fillRect(rect, toQColor(m_fixedColor, pal));
            DrawEdge(p, rect, BDR_RAISEDINNER, BF_RECT, pal);
        } else {
            DefaultDrawTitleCell(p, rect, col - IndicatorOffset());
        }
        return;
    }
    if (col < IndicatorOffset()) {
        DrawIndicatorCell(p, rect, row);
        return;
    }
    const int dataCol = col - IndicatorOffset();
    TColumn* column = m_columns[dataCol];
    DefaultDrawColumnCell(p, rect, dataCol, column, state);
    DrawColumnCell(p, rect, dataCol, column, state);
}

void TDBGrid::DefaultDrawTitleCell(QPainter& p, const QRect& rect, int dataCol)
{
    const QPalette& pal = palette();
    const TColumn* column = m_columns[dataCol];
    p.fillRect(rect, toQColor(column->Title()->Color(), pal));
    const bool pressed = m_pressedTitle == dataCol;
    DrawEdge(p, rect, pressed ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_RECT, pal);
    p.save();
    p.setFont(column->Title()->Font().font());
    p.setPen(toQColor(column->Title()->Font().Color(), pal));
    const int align = column->Title()->Alignment() == taCenter         ? DT_CENTER
                      : column->Title()->Alignment() == taRightJustify ? DT_RIGHT
                                                                       : DT_LEFT;
    DrawText(p, rect.adjusted(2 + (pressed ? 1 : 0), 2 + (pressed ? 1 : 0), -2, -1),
             column->Title()->Caption(), align | DT_NOPREFIX);
    p.restore();
}

void TDBGrid::DrawIndicatorCell(QPainter& p, const QRect& rect, int row)
{
    const QPalette& pal = palette();
    p.fillRect(rect, toQColor(m_fixedColor, pal));
    DrawEdge(p, rect, BDR_RAISEDINNER, BF_RECT, pal);
    const TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    if (!ds || row - TitleOffset() + m_topRow != ds->CurrentPosition())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(toQColor(clBtnText, pal));
    p.setBrush(toQColor(clBtnText, pal));
    const int cx = rect.center().x(), cy = rect.center().y();
    if (ds->State() == dsInsert) {
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
    } else if (ds->State() == dsEdit) {
        p.drawLine(cx, cy - 4, cx, cy + 4); // the editing mark, an I-beam
        p.drawLine(cx - 2, cy - 4, cx + 2, cy - 4);
        p.drawLine(cx - 2, cy + 4, cx + 2, cy + 4);
    } else {
        const QPoint arrow[3] = {QPoint(cx - 2, cy - 4), QPoint(cx + 2, cy),
                                 QPoint(cx - 2, cy + 4)};
        p.drawPolygon(arrow, 3);
    }
    p.restore();
}

void TDBGrid::DefaultDrawColumnCell(QPainter& p, const QRect& rect, int, TColumn* column,
                                    TGridDrawState state)
{
    const QPalette& pal = palette();
    const bool selected = state & gdSelected;
    p.fillRect(rect, selected ? toQColor(clHighlight, pal) : toQColor(column->Color(), pal));
    const TField* field = column->Field();
    if (!field)
        return;
    QString text;
    try {
        text = field->DisplayText();
    } catch (const std::exception&) {
        text.clear();
    }
    p.save();
    p.setFont(column->Font().font());
    p.setPen(selected ? toQColor(clHighlightText, pal) : toQColor(column->Font().Color(), pal));
    p.setClipRect(rect, Qt::IntersectClip);
    const QFontMetrics fm(p.font());
    int x = rect.left() + 2;
    if (column->Alignment() == taRightJustify)
        x = rect.left() + rect.width() - 2 - fm.horizontalAdvance(text);
    else if (column->Alignment() == taCenter)
        x = rect.left() + (rect.width() - fm.horizontalAdvance(text)) / 2;
    p.drawText(x, rect.top() + 2 + fm.ascent(), text);
    p.restore();
}

void TDBGrid::DrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                             TGridDrawState state)
{
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, p, rect, dataCol, column, state);
}

void TDBGrid::Repaint()
{
    viewport()->update();
    viewport()->repaint();
}

void TDBGrid::LayoutChanged()
{
    m_selectedIndex = std::clamp(m_selectedIndex, 0, std::max(0, m_columns.Count() - 1));
    m_leftCol =
        std::clamp(m_leftCol, IndicatorOffset(), std::max(IndicatorOffset(), ColCount() - 1));
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::InvalidateRow(int row)
{
    const QRect client = GetClientRect();
    const QRect r = CellRect(0, row);
    if (!r.isEmpty())
        viewport()->update(QRect(client.left(), r.top(), client.width(), r.height() + 1));
}

void TDBGrid::InvalidateTitles()
{
    if (TitleOffset())
        InvalidateRow(0);
}

void TDBGrid::InvalidateCell(int col, int row)
{
    const QRect r = CellRect(col, row);
    if (!r.isEmpty())
        viewport()->update(r.adjusted(0, 0, 1, 1));
}
