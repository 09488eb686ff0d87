#pragma once

#include "controls/Graphics.h"
#include "data/Field.h"

#include <QString>
#include <memory>
#include <vector>

class TDataSet;
class TDBGridColumns;

// What a grid's columns need of the grid that shows them: its dataset, its
// fonts and colour, whether it shows titles; and a call when they change.
class TColumnsGrid
{
public:
    virtual TDataSet* ColumnsDataSet() const = 0;
    virtual const TFont& ColumnsFont() const = 0;
    virtual const TFont& ColumnsTitleFont() const = 0;
    virtual TColor ColumnsColor() const = 0;
    virtual bool ColumnsShowTitles() const = 0;
    virtual void ColumnsChanged() = 0;

protected:
    ~TColumnsGrid() = default;
};

// The title of a grid column: caption, alignment, font and colour. Values
// not assigned follow their defaults (the field's display label, the grid's
// title font, left alignment, the button face).
class TColumnTitle
{
public:
    explicit TColumnTitle(class TColumn* column) : m_column(column) {}

    QString Caption() const;
    void SetCaption(const QString& caption);
    bool CaptionAssigned() const { return m_captionAssigned; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    const TFont& Font() const;
    void SetFont(const TFont& font);
    // Whether the title's font was set for this column alone.
    bool FontAssigned() const { return m_fontAssigned; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // Back to the defaults.
    void RestoreDefaults();

private:
    TColumn* m_column;
    QString m_caption;
    bool m_captionAssigned = false;
    TAlignment m_alignment = taLeftJustify;
    TFont m_font;
    bool m_fontAssigned = false;
    TColor m_color = clBtnFace;
};

// A grid column bound to a dataset field by name.
class TColumn
{
public:
    explicit TColumn(TDBGridColumns* owner);

    TDBGridColumns* Collection() const { return m_owner; }
    TColumnsGrid* Grid() const;
    int Index() const;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // The field of the grid's dataset with that name (a closed dataset has
    // only its declared fields), or null.
    TField* Field() const;

    TColumnTitle* Title() { return &m_title; }
    const TColumnTitle* Title() const { return &m_title; }

    // Width in pixels; the default follows the field's display width.
    int Width() const;
    void SetWidth(int width);
    bool WidthAssigned() const { return m_widthAssigned; }
    int DefaultWidth() const;
    const TFont& Font() const;
    void SetFont(const TFont& font);
    bool FontAssigned() const { return m_fontAssigned; }
    // Alignment of the cells; the default is the field's.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment alignment);
    bool AlignmentAssigned() const { return m_alignmentAssigned; }
    TColor Color() const;
    void SetColor(TColor color);
    bool ColorAssigned() const { return m_colorAssigned; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Every value back to its default.
    void RestoreDefaults();

    void changed();

private:
    TDBGridColumns* m_owner;
    QString m_fieldName;
    TColumnTitle m_title;
    int m_width = 64;
    bool m_widthAssigned = false;
    TFont m_font;
    bool m_fontAssigned = false;
    TAlignment m_alignment = taLeftJustify;
    bool m_alignmentAssigned = false;
    TColor m_color = clWindow;
    bool m_colorAssigned = false;
    bool m_visible = true;
    bool m_readOnly = false;
};

enum TDBGridColumnsState { csDefault, csCustomized };

// The columns of a grid. In the default state they are built from the
// dataset's visible fields whenever it opens; customised columns are kept
// and re-bound to fields by name.
class TDBGridColumns
{
public:
    explicit TDBGridColumns(TColumnsGrid* grid) : m_grid(grid) {}

    TColumnsGrid* Grid() const { return m_grid; }
    int Count() const { return int(m_items.size()); }
    TColumn* Items(int index) const { return m_items.at(size_t(index)).get(); }
    TColumn* operator[](int index) const { return Items(index); }
    int IndexOf(const TColumn* column) const;

    // Adds a column; the columns become customised.
    TColumn* Add();
    void Clear();
    void Delete(int index);
    void Move(int from, int to);

    TDBGridColumnsState State() const { return m_state; }
    void SetState(TDBGridColumnsState state);
    // Rebuilds default columns from the dataset's fields.
    void RebuildColumns();
    // Every column back to its default values.
    void RestoreDefaults();

    void changed();

private:
    TColumnsGrid* m_grid;
    std::vector<std::unique_ptr<TColumn>> m_items;
    TDBGridColumnsState m_state = csDefault;
    bool m_updating = false;
};
