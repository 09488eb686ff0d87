#pragma once

#include "controls/Graphics.h"
#include "data/Field.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TAdDBGrid;
class TAdGridFooters;

// One footer line of a grid: a fixed text line under the data rows.
class TAdSFooter
{
public:
    explicit TAdSFooter(TAdGridFooters* collection = nullptr);

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    const TFont& Font() const { return m_font; }
    // Copies the font's attributes; the grid repaints its footers.
    void SetFont(const TFont& font);
    int Height() const { return m_height; }
    void SetHeight(int height);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    int VisibleHeight() const { return m_visible ? m_height : 0; }

    // Copying another line empties this line's caption and copies nothing
    // else: no setter records explicitly set values, so there is nothing to copy.
    void Assign(const TAdSFooter& source);

    // The grid of the collection; none when it has gone.
    TAdDBGrid* Grid() const;

private:
    friend class TAdGridFooters;
    void FontChanged();

    QPointer<TAdDBGrid> FGrid;
    TAdGridFooters* m_collection = nullptr;
    TAlignment m_alignment = taCenter;
    QString m_caption;
    TColor m_color = clWindow;
    TFont m_font;
    int m_height = 19;
    bool m_visible = true;
};

// The footer lines of a grid, owned by it. A collection made apart for a
// grid (to hand over with SetFooters) may outlive it: its grid is then none.
class TAdGridFooters
{
public:
    explicit TAdGridFooters(TAdDBGrid* grid);

    TAdDBGrid* Grid() const;
    int Count() const { return int(m_items.size()); }
    // The line at an index; null while the collection is empty. An index
    // outside a non-empty collection throws the list-index error.
    TAdSFooter* GetFooter(int index) const;
    TAdSFooter* operator[](int index) const { return GetFooter(index); }
    TAdSFooter* Add();
    void Clear();
    void Delete(int index);
    // The sum of the visible lines' heights.
    int TotalHeight() const;

    // Change notice: with a line, that line changed; without, lines were
    // added, removed or reordered.
    void Update(TAdSFooter* item);
    // While the grid is being set up, notices are held back.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

private:
    QPointer<TAdDBGrid> FGrid;
    std::vector<std::unique_ptr<TAdSFooter>> m_items;
    int m_updateCount = 0;
};
