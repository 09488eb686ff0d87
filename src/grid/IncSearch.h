#pragma once

#include "controls/Graphics.h"

#include <QPointer>

class TAdDBGrid;

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// The look of a grid's incremental-search strip and box.
class TIncSearch
{
public:
    explicit TIncSearch(TAdDBGrid* grid);

    // The grid; none when it has gone (settings made apart may outlive it).
    TAdDBGrid* Grid() const;

    TColor EditColor() const { return m_editColor; }
    void SetEditColor(TColor color) { m_editColor = color; }
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase charCase) { m_charCase = charCase; }
    // The strip's colour; a change repaints the strip at once.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFont* Font() { return &m_font; }
    const TFont* Font() const { return &m_font; }
    void SetFont(const TFont& font) { m_font.Assign(font); }
    // The strip's height; a change lays the grid out anew.
    int Height() const { return m_height; }
    void SetHeight(int height);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    // Height of the strip the grid keeps free: Height while visible, else 0.
    int EditHeight() const { return m_visible ? m_height : 0; }

private:
    QPointer<TAdDBGrid> m_grid;
    TColor m_editColor = clAqua;
    TEditCharCase m_charCase = ecNormal;
    TColor m_color = clInfoBk;
    TFont m_font;
    int m_height = 19;
    bool m_visible = true;
};
