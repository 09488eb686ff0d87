#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

// Colours as the component layer stores them: 0x00BBGGRR for a plain
// colour, 0x80000000 + n for system colour n (drawn from the palette).
using TColor = qint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor systemColor(int n)
{
    return TColor(0x80000000u | unsigned(n));
}
constexpr TColor clScrollBar = systemColor(0);
constexpr TColor clBackground = systemColor(1);
constexpr TColor clActiveCaption = systemColor(2);
constexpr TColor clWindow = systemColor(5);
constexpr TColor clWindowFrame = systemColor(6);
constexpr TColor clWindowText = systemColor(8);
constexpr TColor clHighlight = systemColor(13);
constexpr TColor clHighlightText = systemColor(14);
constexpr TColor clBtnFace = systemColor(15);
constexpr TColor clBtnShadow = systemColor(16);
constexpr TColor clGrayText = systemColor(17);
constexpr TColor clBtnText = systemColor(18);
constexpr TColor clBtnHighlight = systemColor(20);
constexpr TColor cl3DDkShadow = systemColor(21);
constexpr TColor cl3DLight = systemColor(22);
constexpr TColor clInfoText = systemColor(23);
constexpr TColor clInfoBk = systemColor(24);

bool isSystemColor(TColor color);
// The colour to paint with; system colours come from the palette.
QColor toQColor(TColor color, const QPalette& palette = QPalette());
TColor fromQColor(const QColor& color);

// A font with its colour, as the components keep them. Height follows the
// platform's sign rule: negative is the character height in pixels,
// positive the cell height; Size is in points.
class TFont
{
public:
    TFont();

    QString Name() const { return m_font.family(); }
    void SetName(const QString& name);
    int Size() const;
    void SetSize(int points);
    int Height() const { return m_height; }
    void SetHeight(int height);
    bool Bold() const { return m_font.bold(); }
    void SetBold(bool on);
    bool Italic() const { return m_font.italic(); }
    void SetItalic(bool on);
    bool Underline() const { return m_font.underline(); }
    void SetUnderline(bool on);
    bool StrikeOut() const { return m_font.strikeOut(); }
    void SetStrikeOut(bool on);
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }

    // Copies every attribute.
    void Assign(const TFont& other) { *this = other; }
    bool operator==(const TFont& other) const;
    bool operator!=(const TFont& other) const { return !(*this == other); }

    const QFont& font() const { return m_font; }

private:
    QFont m_font;
    int m_height = -11;
    TColor m_color = clWindowText;
};

// Pixels per inch the font sizes are related to.
constexpr int kPixelsPerInch = 96;

// Edges of DrawEdge: outer and inner lines, raised or sunken.
enum EdgeFlags {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
};
enum BorderFlags {
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_TOPLEFT = BF_TOP | BF_LEFT,
    BF_TOPRIGHT = BF_TOP | BF_RIGHT,
    BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT,
    BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT,
    BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
};

// Draws the edges of a rectangle (right and bottom exclusive, as the
// platform's rectangles are): each line of the edge one pixel further in,
// light above and left for raised lines, dark for sunken ones.
void DrawEdge(QPainter& p, const QRect& r, int edge, int borders, const QPalette& palette);

// Text placement flags of DrawText.
enum TextFlags {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_WORDBREAK = 0x10,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_EXPANDTABS = 0x40,
};

// Draws text into a rectangle (right and bottom exclusive): lines broken at
// line breaks and, with DT_WORDBREAK, between words at blanks; each line
// placed left, centred or right; clipped to the rectangle. Returns the
// height of the text laid out.
int DrawText(QPainter& p, const QRect& r, const QString& text, int flags);
// The height DrawText would use for the text in a rectangle of that width.
int TextHeight(const QFont& font, int width, const QString& text, int flags);

// A platform rectangle (right/bottom exclusive) from left, top, right, bottom.
inline QRect rectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
