/*
 * Extends a data grid with a bottom band under the rows, holding footer lines and an
 * incremental-search strip, plus title buttons that can stay pressed, a corner button that opens a
 * command menu, and an ellipsis for cut-off cell text. GetClientRect shrinks the rows by the
 * band's height and GetBottomRect gives the band just below them; every bottom painter recomputes
 * it. Drawing goes through onCanvas, which paints at once when a canvas exists and otherwise only
 * requests a repaint. A search starts from a strip click, the click key or a letter in a read-only
 * grid: ShowIncSearch places the box and saves a bookmark, and EndIncSearch restores or drops it.
 */
#include "grid/AdDBGrid.h"

#include "controls/StorageLink.h"
#include "grid/GridCommands.h"
#include "grid/GridText.h"
#include "grid/LocatorEdit.h"
#include "support/Environment.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace {

// The text a cell shows; empty when the value cannot be read, as the base
// grid shows such a cell, so that painting goes on past it.
QString shownText(const TField* field)
{
    if (!field)
        return QString();
    try {
        return field->DisplayText();
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace

int shortCutOf(int key, Qt::KeyboardModifiers shift)
{
    // Only the key's low byte is kept, and each modifier adds its own bit above it: Ctrl+F (0x46)
    // gives 0x4046, Shift+Ctrl+F gives 0x6046. KeyDown compares this value with FClickKey.
    int value = key & 0xFF;
    if (shift & Qt::ShiftModifier)
        value += 0x2000;
    if (shift & Qt::ControlModifier)
        value += 0x4000;
    if (shift & Qt::AltModifier)
        value += 0x8000;
    return value;
}

TAdDBGrid::TAdDBGrid(QWidget* parent) : TRxDBGrid(parent)
{
    FIncSearch = std::make_unique<TIncSearch>(this);
    FIniLink = std::make_unique<StorageLink>();
    FMenu = new QMenu(this);
    BuildCornerMenu();
    // The storage link calls back into this grid to save and load its settings.
    FIniLink->onSave = [this] { IniSave(); };
    FIniLink->onLoad = [this] { IniLoad(); };
    // A copy of the title font as created; turning multi-line captions off sets the title font
    // back from it.
    FTitlesFont = TitleFont();
    FFooters = std::make_unique<TAdGridFooters>(this);
    UpdateTitleDownArray();
}

TAdDBGrid::~TAdDBGrid()
{
    FOnSetupColEnter = nullptr;
    FOnSetupKeyDown = nullptr;
    // The search box stays with the grid's owner: it forgets this grid
    // before it is hidden, as hiding it ends a search on the grid.
    if (FIncEdit) {
        FIncEdit->FGrid = nullptr;
        FIncEdit->hide();
        // The box also drops this grid's data source, so it is left linked to nothing the grid
        // supplied.
        FIncEdit->SetDataSource(nullptr);
    }
}

void TAdDBGrid::SetDrawingEllipse(bool on)
{
    // An unchanged value returns early, sparing a repaint.
    if (on == FDrawingEllipse)
        return;
    FDrawingEllipse = on;
    viewport()->update();
}

void TAdDBGrid::SetTitlesFont(const TFont& font)
{
    FTitlesFont.Assign(font);
    Repaint();
}

void TAdDBGrid::SetTitleBtnStyle(TTitleBtnStyle style)
{
    // The array is sized before the style changes; SetTitleDown records presses only under tbFix.
    UpdateTitleDownArray();
    FTitleBtnStyle = style;
    Repaint();
}

void TAdDBGrid::SetMultiCaption(bool on)
{
    if (on == FMultiCaption)
        return;
    FMultiCaption = on;
    // On, the title font height is fitted to the tallest wrapped caption; off, the title font is
    // set back from FTitlesFont, undoing that height.
    if (on) {
        FitTitleHeight();
    } else {
        TFont f = TitleFont();
        f.Assign(FTitlesFont);
        SetTitleFont(f);
    }
    viewport()->update();
}

// --- layout -----------------------------------------------------------------------------------

QRect TAdDBGrid::GetClientRect() const
{
    const QRect r = viewport()->rect();
    const int bottomArea = FIncSearch->EditHeight() + FFooters->TotalHeight();
    int bottom = r.top() + r.height() - bottomArea;
    // The rows keep at least two default row heights: a viewport 50 high with a 30-pixel band and
    // rows 20 high would give bottom 20, so it becomes 40 and the band runs partly below the
    // viewport.
    if (bottom - r.top() < 2 * DefaultRowHeight())
        bottom = r.top() + 2 * DefaultRowHeight();
    return QRect(r.left(), r.top(), r.width(), bottom - r.top());
}

void TAdDBGrid::GetBottomRect(QRect& rect) const
{
    const QRect r = GetClientRect();
    const int top = r.top() + r.height();
    // The band starts at the first pixel below the rows and is one pixel taller than the search
    // strip and footers together.
    rect = QRect(r.left(), top, r.width(), FIncSearch->EditHeight() + FFooters->TotalHeight() + 1);
}

QRect TAdDBGrid::cornerRect() const
{
    // The cell of column 0, row 0, whether or not it is scrolled.
    const QRect client = TDBGrid::GetClientRect();
    Q_UNUSED(client);
    return CellRect(0, 0);
}

bool TAdDBGrid::inCorner(int x, int y) const
{
    const QRect c = cornerRect();
    if (c.isEmpty())
        return false;
    // Right and bottom edges included.
    return c.left() <= x && x <= c.right() + 1 && c.top() <= y && y <= c.bottom() + 1;
}

template <class F> void TAdDBGrid::onCanvas(const QRect& area, F&& paint)
{
    // Outside a paint pass nothing is drawn now and the area is queued for repaint; the painter
    // state is restored even when paint throws.
    if (QPainter* p = Canvas()) {
        p->save();
        try {
            paint(*p);
        } catch (...) {
            p->restore();
            throw;
        }
        p->restore();
    } else {
        RequestPaint(area);
    }
}

// --- painting -----------------------------------------------------------------------------------

void TAdDBGrid::Paint(QPainter& p)
{
    // The band is painted first, then the base grid.
    if (isVisible())
        paintBottomAreaOn(p);
    TRxDBGrid::Paint(p);
}

void TAdDBGrid::Repaint()
{
    if (isVisible()) {
        PaintBottomArea();
        SyncTitleButtons();
    }
    TRxDBGrid::Repaint();
}

void TAdDBGrid::PaintBottomArea()
{
    QRect b;
    GetBottomRect(b);
    onCanvas(b, [&](QPainter& p) { paintBottomAreaOn(p); });
}

void TAdDBGrid::paintBottomAreaOn(QPainter& p)
{
    QRect b;
    GetBottomRect(b);
    const int search = FIncSearch->EditHeight();
    // With neither strip nor footers the band is only the one-pixel line, and it is left unfilled.
    if (search + FFooters->TotalHeight() != 0)
        p.fillRect(b, toQColor(Color(), palette()));
    const TDataSet* ds = DataSet();
    // Without an open dataset the band stays an empty fill, with no footers and no strip.
    if (!DataSource() || !ds || !ds->Active())
        return;
    PaintFooters();
    QRect strip = b;
    strip.setTop(b.top() + FFooters->TotalHeight());
    // The indicator column gets its own raised cell in the strip, only when the grid shows an
    // indicator.
    if (IndicatorOffset() && search != 0)
        PaintSearchIndicator(p, strip);
    if (search != 0)
        PaintSearchStrip();
}

void TAdDBGrid::PaintSearchIndicator(QPainter& p, const QRect& strip)
{
    const QRect c = cornerRect();
    if (c.isEmpty())
        return;
    QRect r = rectFromEdges(c.left() - 1, strip.top(), c.right() + 1, strip.bottom() + 1);
    p.save();
    p.fillRect(r, toQColor(FixedColor(), palette()));
    DrawEdge(p, r, BDR_RAISEDINNER, BF_BOTTOM, palette());
    DrawEdge(p, r, BDR_RAISEDINNER, BF_BOTTOMRIGHT, palette());
    DrawEdge(p, r, BDR_SUNKENINNER, BF_TOP, palette());
    // The inner top-left edge is drawn one pixel in, inside the sunken top line.
    r.adjust(1, 1, 0, 0);
    DrawEdge(p, r, BDR_RAISEDINNER, BF_TOPLEFT, palette());
    p.restore();
}

void TAdDBGrid::PaintSearchStrip()
{
    QRect b;
    GetBottomRect(b);
    QRect strip = b;
    strip.setTop(b.top() + FFooters->TotalHeight());
    if (FIncSearch->EditHeight() == 0)
        return;
    onCanvas(strip, [&](QPainter& p) {
        const QColor fill = toQColor(FIncSearch->Color(), palette());
        // One column past the visible count is included so a partly shown last column gets its
        // cell; ColCount bounds the loop and columns with an empty cell rectangle are skipped.
        const int last = LeftCol() + VisibleColCount();
        for (int col = LeftCol(); col <= last && col < ColCount(); ++col) {
            const QRect cell = CellRect(col, 0);
            if (cell.isEmpty())
                continue;
            const QRect r =
                rectFromEdges(cell.left(), strip.top(), cell.right() + 1, strip.bottom() + 1);
            p.fillRect(r, fill);
            DrawEdge(p, r, BDR_SUNKENINNER, BF_BOTTOMRIGHT, palette());
            DrawEdge(p, r, BDR_SUNKENINNER, BF_TOPLEFT, palette());
        }
    });
}

void TAdDBGrid::PaintFooters()
{
    if (FFooters->TotalHeight() == 0)
        return;
    QRect b;
    GetBottomRect(b);
    QRect area = b;
    // Footers take the top of the band; the search strip lies below them.
    area.setHeight(FFooters->TotalHeight());
    onCanvas(area, [&](QPainter& p) {
        int top = area.top();
        for (int i = 0; i < FFooters->Count(); ++i) {
            const TAdSFooter* f = FFooters->GetFooter(i);
            // Hidden footers take no height: the next visible one starts where this one would
            // have.
            if (!f->Visible())
                continue;
            const QRect r(area.left(), top, area.width(), f->Height());
            p.fillRect(r, toQColor(f->Color(), palette()));
            p.setFont(f->Font().font());
            p.setPen(toQColor(f->Font().Color(), palette()));
            DrawGridText(p, r, 2, 2, f->Caption(), f->Alignment(), FDrawingEllipse);
            top += f->Height();
        }
    });
}

void TAdDBGrid::UpdateTitleDownArray()
{
    // Keeps at least two entries, otherwise one per column: no columns or one column give 2, five
    // columns give 5. Existing flags are kept, new ones start false, and fewer columns drop flags
    // from the end.
    const size_t size = size_t(std::max(1, Columns()->Count() - 1)) + 1;
    FTitleDown.resize(size, false);
}

bool TAdDBGrid::TitleDown(int index) const
{
    return index >= 0 && index < int(FTitleDown.size()) && FTitleDown[size_t(index)];
}

void TAdDBGrid::SetTitleDown(int index, bool down)
{
    // An index past the array first regrows it from the current column count and is dropped if
    // still out of range.
    if (FTitleBtnStyle != tbFix || index < 0)
        return;
    if (index >= int(FTitleDown.size()))
        UpdateTitleDownArray();
    if (index >= int(FTitleDown.size()))
        return;
    FTitleDown[size_t(index)] = down;
    // The indicator column shifts data index to grid column by IndicatorOffset.
    const QRect r = CellRect(index + IndicatorOffset(), 0);
    if (!r.isEmpty() && TitleOffset())
        DrawTitleButton(index, r, down);
}

void TAdDBGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    // Regrows the array when columns were added since it was sized, so TitleDown below has a flag
    // for each column.
    if (int(FTitleDown.size()) - 1 < Columns()->Count() - 1)
        UpdateTitleDownArray();
    // Only the title row, when titles are shown, is drawn here; every other cell goes to the base
    // grid.
    if (!TitleOffset() || row != 0) {
        TRxDBGrid::DrawCell(p, col, row, rect, state);
        return;
    }
    // The indicator column's title cell is the corner button.
    if (col < IndicatorOffset())
        DrawCornerButton(rect);
    else
        DrawTitleButton(col - IndicatorOffset(), rect, TitleDown(col - IndicatorOffset()));
}

void TAdDBGrid::DrawTitleButton(int index, const QRect& rect, bool down)
{
    if (index < 0 || index >= Columns()->Count())
        return;
    onCanvas(rect, [&](QPainter& p) {
        const TColumn* column = Columns()->Items(index);
        const QString caption = column->Title()->Caption();
        const int edge = down ? EDGE_SUNKEN : BDR_RAISEDINNER;
        DrawEdge(p, rect, edge, BF_BOTTOMLEFT, palette());
        DrawEdge(p, rect, edge, BF_TOPRIGHT, palette());
        QRect r = rect.adjusted(1, 1, -1, -1);
        // Font order: a customized column's own assigned title font, else the saved FTitlesFont
        // when captions wrap, else the grid's title font.
        const TFont& font = (Columns()->State() == csCustomized && column->Title()->FontAssigned())
                                ? column->Title()->Font()
                            : FMultiCaption ? FTitlesFont
                                            : TitleFont();
        p.fillRect(r, toQColor(column->Title()->Color(), palette()));
        // A pressed button shifts its caption one pixel right and down.
        if (down)
            r.translate(1, 1);
        if (!caption.isEmpty()) {
            p.setFont(font.font());
            p.setPen(toQColor(font.Color(), palette()));
            // Wrapped captions get no ellipsis.
            DrawGridText(p, r, 1, 1, caption, column->Title()->Alignment(),
                         FDrawingEllipse && !FMultiCaption);
        }
    });
}

void TAdDBGrid::DrawCornerButton(const QRect& rect)
{
    onCanvas(rect, [&](QPainter& p) {
        p.fillRect(rect, toQColor(clBtnFace, palette()));
        DrawEdge(p, rect, FCornerDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT, palette());
    });
}

void TAdDBGrid::FitTitleHeight()
{
    try {
        int m = 0;
        // The tallest caption wrapped at its column's width sets the height; columns without a
        // caption don't count, so with none the height becomes 0.
        for (int i = 0; i < Columns()->Count(); ++i) {
            const TColumn* column = Columns()->Items(i);
            const TFont& font =
                (Columns()->State() == csCustomized && column->Title()->FontAssigned())
                    ? column->Title()->Font()
                    : FTitlesFont;
            const QString caption = column->Title()->Caption();
            if (!caption.isEmpty())
                m = std::max(m, TextHeight(font.font(), column->Width(), caption, DT_WORDBREAK));
        }
        // The font is reset only when its height differs from -m, the form the height is set in.
        if (TitleFont().Height() != -m) {
            TFont f = TitleFont();
            f.SetHeight(-m);
            SetTitleFont(f);
        }
    } catch (...) {
        // The title font keeps whatever height it had.
    }
}

void TAdDBGrid::DrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                               TGridDrawState state)
{
    TRxDBGrid::DrawColumnCell(p, rect, dataCol, column, state);
    // The ellipsis is drawn over the cell the base grid just drew, in the colours of a selected or
    // plain cell.
    if (DefaultDrawing() && column->Field() && FDrawingEllipse) {
        p.save();
        p.setFont(column->Font().font());
        const bool selected = state & gdSelected;
        p.setBrush(selected ? toQColor(clHighlight, palette())
                            : toQColor(column->Color(), palette()));
        p.setPen(selected ? toQColor(clHighlightText, palette())
                          : toQColor(column->Font().Color(), palette()));
        DrawEllipsis(rect, shownText(column->Field()), column->Alignment());
        p.restore();
    }
    // While searching, the found record stands out in bold highlight colour.
    TDataSet* ds = DataSet();
    // Only the record at the dataset's current position gets the search look, and only while the
    // box is shown and active.
    if (SearchShown() && FIncEdit->Active() && ds && PaintingPosition() >= 0 &&
        PaintingPosition() == ds->CurrentPosition())
        drawSearchRow(p, rect, column, state);
}

void TAdDBGrid::DrawEllipsis(const QRect& rect, const QString& text, TAlignment alignment)
{
    onCanvas(rect, [&](QPainter& p) {
        const QFontMetrics fm(p.font());
        const int width = fm.horizontalAdvance(text);
        // Text that fits stays as the base grid drew it; so does a cell too narrow even for the
        // dots.
        if (width <= rect.width())
            return;
        const int e = fm.horizontalAdvance(QStringLiteral("..."));
        if (e >= rect.width() + 2)
            return;
        const int baseline = rect.top() + 2 + fm.ascent();
        if (alignment == taRightJustify) {
            // The text ends at the right margin. "..." stands at the left for
            // what is cut there, and the characters it would cut through go
            // with it: only whole characters of the end stay.
            const int dots = std::min(rect.left() + 1, rect.right() - e);
            const int textLeft = rect.left() + rect.width() - 2 - width;
            int wipeTo = rect.right() + 1;
            for (int i = 0; i < text.size(); ++i) {
                const int x = textLeft + fm.horizontalAdvance(text.left(i));
                // The first character boundary clear of the dots and a one-pixel gap; with none,
                // the wipe runs to the right edge.
                if (x >= dots + e + 1) {
                    wipeTo = x;
                    break;
                }
            }
            p.fillRect(QRect(QPoint(std::min(rect.left(), dots - 1), rect.top()),
                             QPoint(wipeTo - 1, rect.bottom())),
                       p.brush());
            p.drawText(dots, baseline, QStringLiteral("..."));
            return;
        }
        if (alignment == taCenter) {
            // Centred, the text would show its middle: draw it from the left.
            p.save();
            p.setClipRect(rect, Qt::IntersectClip);
            p.fillRect(rect, p.brush());
            p.drawText(rect.left() + 2, baseline, text);
            p.restore();
        }
        // Left-aligned and centred text get the dots at the right edge: with right 49 and dots 12
        // wide, the wipe starts at 36 and the dots at 37.
        QRect r = rect;
        r.setLeft(rect.right() + 1 - e - 2);
        p.fillRect(r, p.brush());
        p.drawText(r.left() + 1, baseline, QStringLiteral("..."));
    });
}

// --- events
// -----------------------------------------------------------------------------------------

void TAdDBGrid::resizeEvent(QResizeEvent* event)
{
    TRxDBGrid::resizeEvent(event);
    // A resize moves the bottom band, so the grid is repainted with it.
    Repaint();
}

void TAdDBGrid::scrollContentsBy(int dx, int dy)
{
    TRxDBGrid::scrollContentsBy(dx, dy);
    // Scrolling shifts the columns that the strip cells follow.
    PaintBottomArea();
}

void TAdDBGrid::ColEnter()
{
    PaintBottomArea();
    TRxDBGrid::ColEnter();
    if (FOnSetupColEnter)
        FOnSetupColEnter(this);
}

void TAdDBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    QRect b;
    GetBottomRect(b);
    if (y < b.top()) {
        // A press on the corner button only shows it sunken; the menu opens on release, and the
        // base grid never sees the press.
        if (HasCornerButton() && inCorner(x, y)) {
            FCornerDown = true;
            DrawCornerButton(cornerRect());
            return;
        }
        TRxDBGrid::MouseDown(button, shift, x, y);
        return;
    }
    const QRect c = cornerRect();
    const int cornerRight = c.isEmpty() ? -1 : c.right() + 1;
    // Only left clicks in the strip's lower EditHeight pixels, right of the corner column, open a
    // search; clicks on footers go to the base grid.
    if (y > b.top() + b.height() - FIncSearch->EditHeight() && button == Qt::LeftButton &&
        x > cornerRight) {
        ShowIncSearch(x);
        return;
    }
    TRxDBGrid::MouseDown(button, shift, x, y);
}

void TAdDBGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (Sizing()) {
        // After a column resize, wrapped captions are refitted to the new widths.
        if (FMultiCaption)
            FitTitleHeight();
        viewport()->update();
    }
    QRect b;
    GetBottomRect(b);
    if (y < b.top() && HasCornerButton() && inCorner(x, y)) {
        bool allow = true;
        // The hook vetoes the menu by clearing allow.
        if (OnCornerBtnEnabled)
            OnCornerBtnEnabled(this, allow);
        if (allow) {
            FCornerDown = false;
            DrawCornerButton(cornerRect());
            QAction* chosen = Environment::current().part<GridCommands>().popupMenu(
                FMenu, viewport()->mapToGlobal(QPoint(x, y)));
            // The click event fires whether or not a command was chosen.
            if (OnCornerBtnClick)
                OnCornerBtnClick(this);
            // The chosen command runs after the menu has closed.
            if (chosen)
                runMenuCommand(chosen);
        }
    }
    // The base grid gets every release, the corner's included.
    TRxDBGrid::MouseUp(button, shift, x, y);
}

void TAdDBGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // The click key opens the search at the current column and is consumed, so the base grid never
    // sees it; the setup hook still runs, with key 0.
    if (key != 0 && shortCutOf(key, shift) == FClickKey && DataSet()) {
        ShowIncSearch(CellRect(Col(), 0).left());
        key = 0;
    }
    if (FOnSetupKeyDown && FSetupBar && FSetupBar->isVisible())
        FOnSetupKeyDown(key, shift);
    if (key != 0)
        TRxDBGrid::KeyDown(key, shift);
}

void TAdDBGrid::KeyPress(QChar& key)
{
    TRxDBGrid::KeyPress(key);
    // Letters start a search only in a read-only grid and only after the base grid has had the
    // key; a key it cleared is left alone.
    if (key.isNull() || !ReadOnly())
        return;
    // Latin letters and the Cyrillic А to я (not Ё, ё) open the search.
    const char16_t c = key.unicode();
    const bool latin = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool cyrillic = c >= 0x0410 && c <= 0x044F;
    if (!latin && !cyrillic)
        return;
    if (ShowIncSearch(CellRect(Col(), 0).left())) {
        // Setting the letter fires the box's text change, so the first matching record is located
        // at once; the cursor goes after it and the key is consumed.
        FIncEdit->setText(FIncEdit->cased(QString(key)));
        FIncEdit->end(false);
        key = QChar();
    }
}

bool TAdDBGrid::SearchShown() const
{
    return FIncEdit && FIncEdit->isVisible();
}

bool TAdDBGrid::ShowIncSearch(int x)
{
    TDataSet* ds = DataSet();
    // Without a data source and dataset no box is shown, and false lets KeyPress keep the key.
    if (!DataSource() || !ds)
        return false;
    bool allow = true;
    if (OnShowSearch)
        OnShowSearch(this, SelectedField(), allow);
    if (!allow)
        return false;
    // The box lives in the grid's parent so it can lie over the grid; it is made once and moved to
    // the current parent if the grid was reparented.
    QWidget* host = parentWidget() ? parentWidget() : this;
    if (!FIncEdit) {
        FIncEdit = new TAdIncEdit(host);
        FIncEdit->setObjectName(objectName() + QStringLiteral("IncEdit"));
    }
    if (FIncEdit->parentWidget() != host)
        FIncEdit->setParent(host);
    FIncEdit->FGrid = this;
    QPalette pal = FIncEdit->palette();
    pal.setColor(QPalette::Base, toQColor(FIncSearch->EditColor(), palette()));
    FIncEdit->setPalette(pal);
    FIncEdit->setFont(FIncSearch->Font()->font());
    FIncEdit->SetDataSource(DataSource());

    // The column under x in the first row becomes current.
    int col = -1, row = -1;
    MouseCoord(x, CellRect(0, 0).center().y(), col, row);
    // x is taken in the title row; hitting the indicator column or the current column changes
    // nothing.
    if (col >= IndicatorOffset() && col != Col())
        SetCol(col);
    // A selected index outside the columns leaves the field name empty, so the box locates
    // nothing.
    TColumn* column =
        SelectedIndex() < Columns()->Count() ? Columns()->Items(SelectedIndex()) : nullptr;
    FIncEdit->SetDataField(column ? column->FieldName() : QString());

    // Over the search strip under the column, below the footer lines.
    const QRect r = CellRect(Col(), 0);
    QRect b;
    GetBottomRect(b);
    const int height = FIncSearch->EditHeight();
    // The box gets the column's width and the band's lower EditHeight pixels, mapped from viewport
    // to host coordinates.
    const QPoint topLeft = viewport()->mapTo(host, QPoint(r.left(), b.top() + b.height() - height));
    FIncEdit->setGeometry(topLeft.x(), topLeft.y(), r.width(), height);

    // The start record is kept for Escape; an inactive dataset gives a null bookmark, which
    // EndIncSearch skips.
    FSearchBookmark = ds->Active() ? ds->GetBookmark() : TBookmark();
    // Cleared with signals blocked, so emptying the box runs no locate.
    FIncEdit->blockSignals(true);
    FIncEdit->clear();
    FIncEdit->blockSignals(false);
    FIncEdit->SetCharCase(FIncSearch->CharCase());
    FIncEdit->show();
    FIncEdit->raise();
    FIncEdit->setFocus(Qt::OtherFocusReason);
    return true;
}

void TAdDBGrid::EndIncSearch(bool escape)
{
    TDataSet* ds = DataSet();
    if (!FSearchBookmark.isNull()) {
        // Only Escape goes back, and only to a bookmark the dataset still holds valid; the
        // bookmark is freed either way.
        if (ds && ds->BookmarkValid(FSearchBookmark) && escape)
            ds->GotoBookmark(FSearchBookmark);
        if (ds)
            ds->FreeBookmark(FSearchBookmark);
        FSearchBookmark = TBookmark();
    }
    if (FIncEdit) {
        FIncEdit->hide();
        FIncEdit->blockSignals(true);
        FIncEdit->clear();
        FIncEdit->blockSignals(false);
    }
    // With the box hidden, the repaint draws the found row without the search look.
    Repaint();
    setFocus(Qt::OtherFocusReason);
}

void TAdDBGrid::drawSearchRow(QPainter& p, const QRect& rect, TColumn* column, TGridDrawState state)
{
    p.save();
    TFont font = column->Font();
    font.SetBold(true);
    p.setFont(font.font());
    const bool current = state & gdFocused || (state & gdSelected);
    QColor text = toQColor(clHighlight, palette());
    QColor back = toQColor(column->Color(), palette());
    // The found row's text is in the highlight colour on the column background; with row select,
    // or for a focused or selected cell under always-show-selection, selected cells get highlight
    // text on highlight and others the column's font colour.
    if ((Options() & dgRowSelect) || (current && (Options() & dgAlwaysShowSelection))) {
        text = (state & gdSelected) ? toQColor(clHighlightText, palette())
                                    : toQColor(column->Font().Color(), palette());
        back = (state & gdSelected) ? toQColor(clHighlight, palette()) : back;
    }
    p.fillRect(rect, back);
    p.setPen(text);
    DrawGridText(p, rect, 2, 2, shownText(column->Field()), column->Alignment(), FDrawingEllipse);
    // The selected column's cell, the one whose field the box matches, gets a dotted frame.
    if (column->Index() == SelectedIndex()) {
        p.setPen(QPen(text, 1, Qt::DotLine));
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

void TAdDBGrid::TitleClick(int dataCol, TField* field)
{
    TRxDBGrid::TitleClick(dataCol, field);
    bool allow = true;
    if (OnTitleBtnEnabled)
        OnTitleBtnEnabled(this, SelectedField(), allow);
    const TDataSet* ds = DataSet();
    // Nothing toggles or sorts while the hook vetoes or the dataset is being edited or inserted
    // into.
    if (!allow || (ds && (ds->State() == dsEdit || ds->State() == dsInsert)))
        return;
    if (FTitleBtnStyle == tbFix) {
        UpdateTitleDownArray();
        // Under tbFix each click flips the column's button between up and down.
        if (dataCol >= 0 && dataCol < int(FTitleDown.size()))
            FTitleDown[size_t(dataCol)] = !FTitleDown[size_t(dataCol)];
        InvalidateTitles();
    }
    SortByField(field);
    UpdateOrderFooter();
}

void TAdDBGrid::LinkActive(bool active)
{
    TRxDBGrid::LinkActive(active);
    SyncTitleButtons();
}

void TAdDBGrid::footersChanged(TAdSFooter* item)
{
    // A footer change can alter the band's height, so the layout is redone; with an item given,
    // the footers are also painted at once.
    LayoutChanged();
    if (item)
        PaintFooters();
}
