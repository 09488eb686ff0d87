#include "grid/GridText.h"

#include "controls/Graphics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace {

// One image for all grids: painting never re-enters, so one drawing uses it at a time.
QImage& sharedBuffer()
{
    static QImage image;
    return image;
}

} // namespace

QSize gridTextBufferSize()
{
    return sharedBuffer().size();
}

void DrawGridText(QPainter& canvas, const QRect& r, int mx, int my, const QString& text,
                  TAlignment alignment, bool shorten)
{
    const int w = r.width(), h = r.height();
    if (w <= 0 || h <= 0)
        return;
    QImage& buffer = sharedBuffer();
    if (buffer.width() < w || buffer.height() < h) {
        QImage grown(std::max(buffer.width(), w), std::max(buffer.height(), h),
                     QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::transparent);
        buffer = grown;
    }

    // Draw into the cleared image and lay it over the rectangle: the text
    // is transparent over what the cell shows and clipped to it.
    {
        QPainter bp(&buffer);
        bp.setCompositionMode(QPainter::CompositionMode_Source);
        bp.fillRect(QRect(0, 0, w, h), Qt::transparent);
        bp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        bp.setFont(canvas.font());
        bp.setPen(canvas.pen());

        const QFontMetrics fm(bp.font());
        TAlignment align = alignment;
        if (!text.contains(QLatin1Char(' ')) && fm.horizontalAdvance(text) > w)
            align = taLeftJustify;
        QString t = text;
        if (shorten) {
            // Each line that is wider than the room inside the margins drops
            // characters from its end, then gets "...", until it fits.
            const int room = w - 1 - mx;
            QStringList lines = text.split(QLatin1Char('\n'));
            for (QString& line : lines) {
                const QString whole = line;
                for (int keep = int(whole.size()) - 2;
                     fm.horizontalAdvance(line) > room && keep >= -1; --keep)
                    line = whole.left(std::max(0, keep)) + QStringLiteral("...");
            }
            t = lines.join(QLatin1Char('\n'));
        }
        const int flags = DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK |
                          (align == taCenter         ? DT_CENTER
                           : align == taRightJustify ? DT_RIGHT
                                                     : DT_LEFT);
        DrawText(bp, rectFromEdges(mx, my, w - 1, h - 1), t, flags);
    }
    canvas.drawImage(r.topLeft(), buffer, QRect(0, 0, w, h));
}
