#include "controls/DBGridColumns.h"

#include "data/DataSet.h"

#include <QFontMetrics>
#include <algorithm>

// --- title -------------------------------------------------------------------------

QString TColumnTitle::Caption() const
{
    if (m_captionAssigned)
        return m_caption;
    if (const TField* f = m_column->Field())
        return f->DisplayLabel();
    return m_column->FieldName();
}

void TColumnTitle::SetCaption(const QString& caption)
{
    m_caption = caption;
    m_captionAssigned = true;
    m_column->changed();
}

void TColumnTitle::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    m_column->changed();
}

const TFont& TColumnTitle::Font() const
{
    if (m_fontAssigned)
        return m_font;
    const TColumnsGrid* grid = m_column->Grid();
    return grid ? grid->ColumnsTitleFont() : m_font;
}

void TColumnTitle::SetFont(const TFont& font)
{
    m_font = font;
    m_fontAssigned = true;
    m_column->changed();
}

void TColumnTitle::SetColor(TColor color)
{
    m_color = color;
    m_column->changed();
}

void TColumnTitle::RestoreDefaults()
{
    m_caption.clear();
    m_captionAssigned = false;
    m_alignment = taLeftJustify;
    m_fontAssigned = false;
    m_color = clBtnFace;
}

// --- column ------------------------------------------------------------------------

TColumn::TColumn(TDBGridColumns* owner) : m_owner(owner), m_title(this) {}

TColumnsGrid* TColumn::Grid() const
{
    return m_owner ? m_owner->Grid() : nullptr;
}

int TColumn::Index() const
{
    return m_owner ? m_owner->IndexOf(this) : -1;
}

void TColumn::SetFieldName(const QString& name)
{
    m_fieldName = name;
    changed();
}

TField* TColumn::Field() const
{
    const TColumnsGrid* grid = Grid();
    TDataSet* ds = grid ? grid->ColumnsDataSet() : nullptr;
    if (!ds || m_fieldName.isEmpty())
        return nullptr;
    // A closed dataset still has its declared fields (their labels show).
    return ds->FindField(m_fieldName);
}

int TColumn::DefaultWidth() const
{
    const TField* f = Field();
    const TColumnsGrid* grid = Grid();
    if (!f || !grid)
        return 64;
    const QFontMetrics fm(Font().font());
    int w = f->DisplayWidth() * fm.horizontalAdvance(QLatin1Char('0')) + 4;
    if (grid->ColumnsShowTitles()) {
        const QFontMetrics tm(m_title.Font().font());
        w = std::max(w, tm.horizontalAdvance(m_title.Caption()) + 4);
    }
    return w;
}

int TColumn::Width() const
{
    return m_widthAssigned ? m_width : DefaultWidth();
}

void TColumn::SetWidth(int width)
{
    m_width = std::max(0, width);
    m_widthAssigned = true;
    changed();
}

const TFont& TColumn::Font() const
{
    if (m_fontAssigned)
        return m_font;
    const TColumnsGrid* grid = Grid();
    return grid ? grid->ColumnsFont() : m_font;
}

void TColumn::SetFont(const TFont& font)
{
    m_font = font;
    m_fontAssigned = true;
    changed();
}

TAlignment TColumn::Alignment() const
{
    if (m_alignmentAssigned)
        return m_alignment;
    const TField* f = Field();
    return f ? f->Alignment() : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    m_alignmentAssigned = true;
    changed();
}

TColor TColumn::Color() const
{
    if (m_colorAssigned)
        return m_color;
    const TColumnsGrid* grid = Grid();
    return grid ? grid->ColumnsColor() : m_color;
}

void TColumn::SetColor(TColor color)
{
    m_color = color;
    m_colorAssigned = true;
    changed();
}

void TColumn::SetVisible(bool visible)
{
    m_visible = visible;
    changed();
}

void TColumn::RestoreDefaults()
{
    m_title.RestoreDefaults();
    m_widthAssigned = false;
    m_fontAssigned = false;
    m_alignmentAssigned = false;
    m_colorAssigned = false;
    m_visible = true;
    m_readOnly = false;
    changed();
}

void TColumn::changed()
{
    if (m_owner)
        m_owner->changed();
}

// --- collection --------------------------------------------------------------------

int TDBGridColumns::IndexOf(const TColumn* column) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == column)
            return int(i);
    }
    return -1;
}

TColumn* TDBGridColumns::Add()
{
    if (m_state == csDefault && !m_updating) {
        m_items.clear();
        m_state = csCustomized;
    }
    m_items.push_back(std::make_unique<TColumn>(this));
    changed();
    return m_items.back().get();
}

void TDBGridColumns::Clear()
{
    m_items.clear();
    changed();
}

void TDBGridColumns::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    changed();
}

void TDBGridColumns::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    auto item = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    changed();
}

void TDBGridColumns::SetState(TDBGridColumnsState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (state == csDefault)
        RebuildColumns();
}

void TDBGridColumns::RebuildColumns()
{
    if (m_state != csDefault)
        return;
    m_updating = true;
    m_items.clear();
    TDataSet* ds = m_grid ? m_grid->ColumnsDataSet() : nullptr;
    if (ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Field(i);
            if (!f->Visible())
                continue;
            m_items.push_back(std::make_unique<TColumn>(this));
            m_items.back()->SetFieldName(f->FieldName());
        }
    }
    m_updating = false;
    changed();
}

void TDBGridColumns::RestoreDefaults()
{
    m_updating = true;
    for (auto& c : m_items)
        c->RestoreDefaults();
    m_updating = false;
    changed();
}

void TDBGridColumns::changed()
{
    if (!m_updating && m_grid)
        m_grid->ColumnsChanged();
}
