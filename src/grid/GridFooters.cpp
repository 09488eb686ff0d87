/*
 * Keeps a grid's footer lines and tells the grid when they change. Each line reports to its
 * collection, which passes the notice on to the grid. Changes of look (alignment, caption, colour,
 * font) repaint the footers directly. Changes of height or visibility go through the collection's
 * Update, because they change the size of the bottom area. BeginUpdate and EndUpdate hold notices
 * back and send one whole-collection notice at the end.
 */
#include "grid/GridFooters.h"

#include "data/DatabaseError.h"
#include "grid/AdDBGrid.h"

TAdSFooter::TAdSFooter(TAdGridFooters* collection) : m_collection(collection)
{
    // The grid is taken once, here; a line made without a collection never repaints.
    FGrid = collection ? collection->Grid() : nullptr;
    m_font.SetBold(true);
    m_font.SetColor(clNavy);
}

TAdDBGrid* TAdSFooter::Grid() const
{
    return FGrid;
}

void TAdSFooter::SetAlignment(TAlignment alignment)
{
    // An equal value sends no notice.
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    if (FGrid)
        FGrid->PaintFooters();
}

void TAdSFooter::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (FGrid)
        FGrid->PaintFooters();
}

void TAdSFooter::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (FGrid)
        FGrid->PaintFooters();
}

void TAdSFooter::SetFont(const TFont& font)
{
    // There is no equality test here, so every call repaints.
    m_font.Assign(font);
    FontChanged();
}

void TAdSFooter::FontChanged()
{
    if (FGrid)
        FGrid->PaintFooters();
}

void TAdSFooter::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    if (m_collection)
        m_collection->Update(this);
}

void TAdSFooter::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (m_collection)
        m_collection->Update(this);
}

void TAdSFooter::Assign(const TAdSFooter& source)
{
    if (m_collection)
        m_collection->BeginUpdate();
    m_caption.clear();
    if (m_collection) {
        m_collection->Update(this);
        m_collection->EndUpdate();
    }
    Q_UNUSED(source);
}

TAdGridFooters::TAdGridFooters(TAdDBGrid* grid) : FGrid(grid) {}

TAdDBGrid* TAdGridFooters::Grid() const
{
    return FGrid;
}

TAdSFooter* TAdGridFooters::GetFooter(int index) const
{
    if (m_items.empty())
        return nullptr;
    if (index < 0 || index >= Count())
        throw EDatabaseError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
    return m_items[size_t(index)].get();
}

TAdSFooter* TAdGridFooters::Add()
{
    m_items.push_back(std::make_unique<TAdSFooter>(this));
    Update(nullptr);
    return m_items.back().get();
}

void TAdGridFooters::Clear()
{
    m_items.clear();
    Update(nullptr);
}

void TAdGridFooters::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    Update(nullptr);
}

int TAdGridFooters::TotalHeight() const
{
    int total = 0;
    for (const auto& f : m_items)
        total += f->VisibleHeight();
    return total;
}

void TAdGridFooters::EndUpdate()
{
    // A surplus EndUpdate is ignored. Notices dropped while held are covered by the single
    // whole-collection notice sent when the count falls from one to zero.
    if (m_updateCount > 0 && --m_updateCount == 0)
        Update(nullptr);
}

void TAdGridFooters::Update(TAdSFooter* item)
{
    // Dropped while held back, or once the grid is gone.
    if (!FGrid || m_updateCount > 0)
        return;
    FGrid->footersChanged(item);
}
