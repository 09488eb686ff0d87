#include "controls/DBGrid.h"

#include "data/DataSet.h"
#include "data/DatabaseError.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
const int kIndicatorWidth = 11;
const int kSizingMargin = 3;
} // namespace

// Follows the dataset for the grid.
class TDBGrid::Link : public TDataLink
{
public:
    explicit Link(TDBGrid* grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override { m_grid->LinkActive(Active()); }
    void DataSetChanged() override { m_grid->DataChanged(); }
    void DataSetScrolled(int distance) override { m_grid->Scrolled(distance); }
    void RecordChanged(TField*) override { m_grid->viewport()->update(); }
    void EditingChanged() override { m_grid->EditingChanged(); }
    void UpdateData() override { m_grid->commitEditor(); }

private:
    TDBGrid* m_grid;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), m_link(std::make_unique<Link>(this)), m_columns(this)
{
    m_titleFont = m_font;
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_leftCol = IndicatorOffset();
}

TDBGrid::~TDBGrid()
{
    m_link.reset();
}

void TDBGrid::SetDataSource(TDataSource* source)
{
    if (source == DataSource())
        return;
    hideEditor(false);
    m_link->SetDataSource(source);
}

TDataSource* TDBGrid::DataSource() const
{
    return m_link->DataSource();
}

TDataSet* TDBGrid::DataSet() const
{
    return m_link->DataSet();
}

void TDBGrid::SetOptions(TDBGridOptions options)
{
    const int oldIndicator = IndicatorOffset();
    m_options = options;
    m_leftCol = std::max(IndicatorOffset(), m_leftCol - oldIndicator + IndicatorOffset());
    LayoutChanged();
}

void TDBGrid::SetFont(const TFont& font)
{
    m_font = font;
    LayoutChanged();
}

void TDBGrid::SetTitleFont(const TFont& font)
{
    m_titleFont = font;
    LayoutChanged();
}

void TDBGrid::SetColor(TColor color)
{
    m_color = color;
    viewport()->update();
}

void TDBGrid::SetFixedColor(TColor color)
{
    m_fixedColor = color;
    viewport()->update();
}

void TDBGrid::SetTitleButtons(bool on)
{
    m_titleButtons = on;
    InvalidateTitles();
}

int TDBGrid::DefaultRowHeight() const
{
    return QFontMetrics(m_font.font()).height() + 3;
}

int TDBGrid::TitleRowHeight() const
{
    return QFontMetrics(m_titleFont.font()).height() + 4;
}

TField* TDBGrid::SelectedField() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_columns.Count())
        return nullptr;
    return m_columns[m_selectedIndex]->Field();
}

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

// --- geometry ---------------------------------------------------------------------------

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

// --- painting -----------------------------------------------------------------------------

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
        for (int col = 0; col < ColCount(); ++col) {
            if (col >= IndicatorOffset() && col < m_leftCol)
                continue;
            const QRect r = CellRect(col, row);
            if (r.isEmpty())
                continue;
            TGridDrawState state = 0;
            if (row < TitleOffset() || col < IndicatorOffset())
                state |= gdFixed;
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

// --- scrolling and the dataset -------------------------------------------------------------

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

void TDBGrid::LinkActive(bool)
{
    hideEditor(false);
    m_columns.RebuildColumns();
    m_topRow = 0;
    ensureCurrentVisible();
    LayoutChanged();
}

void TDBGrid::DataChanged()
{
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

// --- mouse ------------------------------------------------------------------------------------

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

void TDBGrid::TitleClick(int dataCol, TField* field)
{
    if (OnTitleBtnClick)
        OnTitleBtnClick(this, dataCol, field);
}

void TDBGrid::ColEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

// --- keyboard ----------------------------------------------------------------------------------

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool hadKey = key != 0;
    guarded(this, [&] { KeyDown(key, mods); });
    if (hadKey && key == 0) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && text[0].isPrint()) {
        QChar c = text[0];
        guarded(this, [&] { KeyPress(c); });
    }
    event->accept();
}

void TDBGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    if (!ds)
        return;
    const int page = std::max(1, VisibleRowCount());
    switch (key) {
    case Qt::Key_Up:
        moveToPosition(ds->CurrentPosition() - 1);
        break;
    case Qt::Key_Down:
        if (ds->State() == dsInsert) {
            ds->CheckBrowseMode(); // an untouched new row is dropped
        } else {
            moveToPosition(ds->CurrentPosition() + 1);
        }
        break;
    case Qt::Key_PageUp:
        moveToPosition(ds->CurrentPosition() - page);
        break;
    case Qt::Key_PageDown:
        moveToPosition(ds->CurrentPosition() + page);
        break;
    case Qt::Key_Home:
        if (shift & Qt::ControlModifier)
            moveToPosition(0);
        else
            SetSelectedIndex(0);
        break;
    case Qt::Key_End:
        if (shift & Qt::ControlModifier)
            moveToPosition(ds->ViewCount() - 1);
        else
            SetSelectedIndex(m_columns.Count() - 1);
        break;
    case Qt::Key_Left:
        SetSelectedIndex(m_selectedIndex - 1);
        break;
    case Qt::Key_Right:
        SetSelectedIndex(m_selectedIndex + 1);
        break;
    case Qt::Key_Tab:
        if (!(m_options & dgTabs))
            return;
        SetSelectedIndex(m_selectedIndex + 1);
        break;
    case Qt::Key_Backtab:
        if (!(m_options & dgTabs))
            return;
        SetSelectedIndex(m_selectedIndex - 1);
        break;
    case Qt::Key_Insert:
        if (canEditCell() || (!m_readOnly && (m_options & dgEditing) && ds->CanModify()))
            ds->Insert();
        break;
    case Qt::Key_Delete:
        if (!(shift & Qt::ControlModifier))
            return;
        deleteCurrentRecord();
        break;
    case Qt::Key_Escape:
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
            hideEditor(false);
            ds->Cancel();
        }
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (canEditCell())
            showEditor(QString(), true);
        break;
    default:
        return;
    }
    key = 0;
}

void TDBGrid::KeyPress(QChar& key)
{
    if (key.isNull() || !canEditCell())
        return;
    const TField* field = SelectedField();
    if (field && !field->IsValidChar(key))
        return;
    showEditor(QString(key), false);
    key = QChar();
}

void TDBGrid::deleteCurrentRecord()
{
    TDataSet* ds = DataSet();
    if (!ds || m_readOnly || !(m_options & dgEditing) || !ds->CanModify() || ds->IsEmpty())
        return;
    if (m_options & dgConfirmDelete) {
        if (QMessageBox::question(window(), QApplication::applicationName(),
                                  QStringLiteral("Удалить запись?"),
                                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
    }
    ds->Delete();
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// --- in-place editor ----------------------------------------------------------------------------

bool TDBGrid::canEditCell() const
{
    const TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    if (!ds || m_readOnly || !(m_options & dgEditing) || !ds->CanModify())
        return false;
    if (m_selectedIndex < 0 || m_selectedIndex >= m_columns.Count())
        return false;
    const TColumn* c = m_columns[m_selectedIndex];
    const TField* f = c->Field();
    return f && !c->ReadOnly() && !f->ReadOnly() && f->FieldKind() == fkData;
}

bool TDBGrid::EditorMode() const
{
    return m_editor && m_editor->isVisible();
}

void TDBGrid::SetEditorMode(bool on)
{
    guarded(this, [&] {
        if (on && canEditCell())
            showEditor(QString(), true);
        else if (!on)
            hideEditor(true);
    });
}

void TDBGrid::showEditor(const QString& initialText, bool selectAll)
{
    TDataSet* ds = DataSet();
    TField* field = SelectedField();
    if (!ds || !field)
        return;
    ds->Edit();
    ensureCurrentVisible();
    const QRect r = CellRect(Col(), rowOfPosition(ds->CurrentPosition()));
    if (r.isEmpty())
        return;
    if (!m_editor) {
        m_editor = new QLineEdit(viewport());
        m_editor->setObjectName(QStringLiteral("InplaceEditor"));
        m_editor->setFrame(false);
        m_editor->installEventFilter(this);
    }
    m_editor->setFont(m_columns[m_selectedIndex]->Font().font());
    m_editor->setGeometry(r);
    if (field->DataType() == ftString && field->Size() > 0)
        m_editor->setMaxLength(field->Size());
    m_editor->setText(initialText.isNull() ? field->DisplayText() : initialText);
    if (selectAll)
        m_editor->selectAll();
    else
        m_editor->end(false);
    m_editor->show();
    m_editor->setFocus();
}

void TDBGrid::commitEditor()
{
    if (!EditorMode())
        return;
    TDataSet* ds = DataSet();
    TField* field = SelectedField();
    if (!ds || !field || (ds->State() != dsEdit && ds->State() != dsInsert))
        return;
    if (field->DisplayText() != m_editor->text())
        field->SetAsString(m_editor->text());
}

void TDBGrid::hideEditor(bool commit)
{
    if (!EditorMode())
        return;
    if (commit)
        commitEditor();
    // The grid takes the focus back from its editor, not from other controls.
    if (m_editor->hasFocus())
        setFocus();
    m_editor->hide();
}
