/*
 * Converts the component layer's colour codes to and from QColor and keeps a font's signed pixel
 * height beside a QFont. It also draws edges and text into rectangles whose right and bottom are
 * exclusive. DrawText and TextHeight share one line layout, so the height measured equals the
 * height drawn. DrawEdge draws the outer line at the border and the inner line one pixel inside on
 * each drawn side.
 */
#include "controls/Graphics.h"

#include "controls/DesignFont.h"

#include <QFontMetrics>
#include <QPainter>

bool isSystemColor(TColor color)
{
    // Top byte 0x80 marks a system colour: systemColor(5) passes, 0x00FF0000 does not.
    return (quint32(color) & 0xFF000000u) == 0x80000000u;
}

QColor toQColor(TColor color, const QPalette& palette)
{
    if (!isSystemColor(color)) {
        const quint32 c = quint32(color) & 0xFFFFFFu;
        // Byte order is BBGGRR, so clRed 0x0000FF gives red 255, green 0, blue 0.
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    // The low byte picks the palette role; numbers not listed, including 0, fall to Window.
    switch (quint32(color) & 0xFFu) {
    case 1:
        return palette.color(QPalette::Window);
    case 2:
    case 13:
        return palette.color(QPalette::Highlight);
    case 5:
        return palette.color(QPalette::Base);
    case 6:
    case 8:
        return palette.color(QPalette::Text);
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 15:
        return palette.color(QPalette::Button);
    case 16:
        return palette.color(QPalette::Dark);
    case 17:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return palette.color(QPalette::ButtonText);
    case 20:
        return palette.color(QPalette::Light);
    case 21:
        return palette.color(QPalette::Shadow);
    case 22:
        return palette.color(QPalette::Midlight);
    case 23:
        return palette.color(QPalette::ToolTipText);
    case 24:
        return palette.color(QPalette::ToolTipBase);
    default:
        return palette.color(QPalette::Window);
    }
}

TColor fromQColor(const QColor& color)
{
    // Alpha is dropped; QColor(255, 0, 0) gives 0x0000FF, the inverse of the plain-colour branch
    // above.
    return TColor(quint32(color.red()) | (quint32(color.green()) << 8) |
                  (quint32(color.blue()) << 16));
}

TFont::TFont()
{
    substituteDesignFont();
    m_font.setFamily(designFontFamily());
    // An 11-pixel character height, which Size reports as 8 points.
    SetHeight(-11);
}

void TFont::SetName(const QString& name)
{
    m_font.setFamily(name);
}

int TFont::Size() const
{
    // Points from the character height, rounded as the platform does.
    const int h = m_height < 0 ? -m_height : m_height;
    // Rounds half up: height -11 gives (792 + 48) / 96 = 8.
    return (h * 72 + kPixelsPerInch / 2) / kPixelsPerInch;
}

void TFont::SetSize(int points)
{
    // Rounds to nearest: 8 points gives (768 + 36) / 72 = 11, so Height -11; 10 points gives -13,
    // which Size turns back into 10.
    SetHeight(-((points * kPixelsPerInch + 36) / 72));
}

void TFont::SetHeight(int height)
{
    m_height = height;
    const int px = height < 0 ? -height : height;
    // Both signs set the same pixel size; height 0 is recorded but keeps the previous QFont size.
    if (px > 0)
        m_font.setPixelSize(px);
}

void TFont::SetBold(bool on)
{
    m_font.setBold(on);
}

void TFont::SetItalic(bool on)
{
    m_font.setItalic(on);
}

void TFont::SetUnderline(bool on)
{
    m_font.setUnderline(on);
}

void TFont::SetStrikeOut(bool on)
{
    m_font.setStrikeOut(on);
}

bool TFont::operator==(const TFont& other) const
{
    // Compares the QFont, the stored signed height and the colour.
    return m_font == other.m_font && m_height == other.m_height && m_color == other.m_color;
}

namespace {

void line(QPainter& p, const QColor& c, int x1, int y1, int x2, int y2)
{
    p.setPen(c);
    p.drawLine(x1, y1, x2, y2);
}

// One line of an edge at the border of r (right/bottom exclusive).
void edgeLine(QPainter& p, const QRect& r, int borders, const QColor& topLeft,
              const QColor& bottomRight)
{
    // QRect's right() and bottom() are the last pixels inside, so the lines lie within the
    // rectangle.
    const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    if (borders & BF_BOTTOM)
        line(p, bottomRight, l, b, rr, b);
    if (borders & BF_RIGHT)
        line(p, bottomRight, rr, t, rr, b);
    // The top line stops one pixel short when the right is drawn, and the left line likewise at
    // the bottom, so those corners keep the bottom-right colour.
    if (borders & BF_TOP)
        line(p, topLeft, l, t, (borders & BF_RIGHT) ? rr - 1 : rr, t);
    if (borders & BF_LEFT)
        line(p, topLeft, l, t, l, (borders & BF_BOTTOM) ? b - 1 : b);
}

} // namespace

void DrawEdge(QPainter& p, const QRect& r, int edge, int borders, const QPalette& palette)
{
    p.save();
    QRect rr = r;
    const QColor light = palette.color(QPalette::Light);
    const QColor midlight = palette.color(QPalette::Midlight);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor shadow = palette.color(QPalette::Shadow);
    // If both raised and sunken outer bits are set, raised wins; the rectangle shrinks only on
    // drawn sides before the inner line.
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (edge & BDR_RAISEDOUTER)
            edgeLine(p, rr, borders, midlight, shadow);
        else
            edgeLine(p, rr, borders, dark, light);
        rr.adjust((borders & BF_LEFT) ? 1 : 0, (borders & BF_TOP) ? 1 : 0,
                  (borders & BF_RIGHT) ? -1 : 0, (borders & BF_BOTTOM) ? -1 : 0);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (edge & BDR_RAISEDINNER)
            edgeLine(p, rr, borders, light, dark);
        else
            edgeLine(p, rr, borders, shadow, midlight);
    }
    p.restore();
}

namespace {

QStringList layoutLines(const QFontMetrics& fm, int width, const QString& text, int flags)
{
    QString t = text;
    if (flags & DT_EXPANDTABS)
        t.replace(QLatin1Char('\t'), QStringLiteral("        "));
    // CRLF is folded first, so splitting on newlines leaves no carriage returns.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList out;
    for (const QString& para : t.split(QLatin1Char('\n'))) {
        if (!(flags & DT_WORDBREAK)) {
            out << para;
            continue;
        }
        // Break between words at blanks; a word wider than the line stays whole.
        QString current;
        int i = 0;
        const int n = int(para.size());
        bool any = false;
        while (i < n) {
            int j = i;
            while (j < n && para[j] == QLatin1Char(' '))
                ++j;
            const QString spaces = para.mid(i, j - i);
            int k = j;
            while (k < n && para[k] != QLatin1Char(' '))
                ++k;
            const QString word = para.mid(j, k - j);
            const QString candidate = current + spaces + word;
            // Wraps only once the line holds a word; the blanks before the wrapped word are
            // dropped. With room for "aa" alone, "aa bb" gives "aa" then "bb".
            if (any && !word.isEmpty() && fm.horizontalAdvance(candidate) > width) {
                out << current;
                current = word;
            } else {
                current = candidate;
            }
            any = any || !word.isEmpty();
            i = k;
        }
        out << current;
    }
    return out;
}

} // namespace

int DrawText(QPainter& p, const QRect& r, const QString& text, int flags)
{
    const QFontMetrics fm(p.font());
    const QStringList lines = layoutLines(fm, r.width(), text, flags);
    const int lineHeight = fm.height();
    // Measures only: nothing is drawn, and the height is lines times font height.
    if (flags & DT_CALCRECT)
        return lineHeight * int(lines.size());
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    int y = r.top();
    for (const QString& l : lines) {
        const int w = fm.horizontalAdvance(l);
        int x = r.left();
        // The low two bits pick alignment; a value of 3 falls through to left.
        if ((flags & 0x3) == DT_CENTER)
            x = r.left() + (r.width() - w) / 2;
        else if ((flags & 0x3) == DT_RIGHT)
            x = r.left() + r.width() - w;
        // Text is drawn on its baseline, ascent below the line's top.
        p.drawText(x, y + fm.ascent(), l);
        y += lineHeight;
        // Drawing stops below the rectangle, but the returned height still counts every line.
        if (y > r.bottom())
            break;
    }
    p.restore();
    return lineHeight * int(lines.size());
}

int TextHeight(const QFont& font, int width, const QString& text, int flags)
{
    const QFontMetrics fm(font);
    return fm.height() * int(layoutLines(fm, width, text, flags).size());
}
