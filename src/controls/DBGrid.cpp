// TDBGrid: construction, the data link and the grid's properties.
#include "controls/DBGrid.h"

#include "controls/DBGridLink.h"
#include "data/DataSet.h"

#include <QFontMetrics>
#include <algorithm>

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
