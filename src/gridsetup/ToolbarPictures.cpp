#include "gridsetup/ToolbarPictures.h"

#include <QFont>
#include <QPainter>

namespace {

const int kSize = 16;

QPixmap blank()
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

// A letter in a serif face: bold, italic or underlined.
QPixmap letter(QChar c, bool bold, bool italic, bool underline)
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(underline ? 12 : 14);
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(Qt::black);
    const QRect box = underline ? QRect(0, 0, kSize, 13) : QRect(0, 0, kSize, kSize);
    p.drawText(box, Qt::AlignCenter, QString(c));
    if (underline)
        p.fillRect(3, 14, 10, 1, Qt::black);
    return pm;
}

// Four text lines, alternately long and short, placed like aligned text.
QPixmap alignment(Qt::Alignment where)
{
    QPixmap pm = blank();
    QPainter p(&pm);
    const int lengths[] = {12, 8, 12, 6};
    for (int i = 0; i < 4; ++i) {
        const int len = lengths[i];
        int left = 2;
        if (where == Qt::AlignRight)
            left = 14 - len;
        else if (where == Qt::AlignHCenter)
            left = (kSize - len) / 2;
        p.fillRect(left, 3 + 3 * i, len, 2, Qt::black);
    }
    return pm;
}

// A table: a title row over columns, one of them picked out.
QPixmap setup()
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.fillRect(1, 2, 14, 12, Qt::white);
    p.fillRect(1, 2, 14, 3, QColor(0, 0, 128));
    p.fillRect(6, 5, 4, 9, QColor(255, 255, 160));
    p.setPen(Qt::black);
    p.drawRect(1, 2, 13, 11);
    p.drawLine(5, 5, 5, 13);
    p.drawLine(10, 5, 10, 13);
    p.drawLine(1, 8, 14, 8);
    p.drawLine(1, 11, 14, 11);
    return pm;
}

// A title cell with a text and a caret.
QPixmap header()
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.fillRect(1, 4, 14, 8, QColor(192, 192, 192));
    p.setPen(Qt::white);
    p.drawLine(1, 4, 14, 4);
    p.drawLine(1, 4, 1, 11);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(1, 11, 14, 11);
    p.drawLine(14, 4, 14, 11);
    p.fillRect(3, 7, 6, 2, Qt::black);
    p.fillRect(11, 2, 1, 12, QColor(0, 0, 128));
    p.fillRect(10, 2, 3, 1, QColor(0, 0, 128));
    p.fillRect(10, 13, 3, 1, QColor(0, 0, 128));
    return pm;
}

} // namespace

QPixmap toolbarPicture(ToolbarPicture picture)
{
    switch (picture) {
    case ToolbarPicture::Bold:
        return letter(QLatin1Char('B'), true, false, false);
    case ToolbarPicture::Italic:
        return letter(QLatin1Char('I'), false, true, false);
    case ToolbarPicture::Underline:
        return letter(QLatin1Char('U'), false, false, true);
    case ToolbarPicture::AlignLeft:
        return alignment(Qt::AlignLeft);
    case ToolbarPicture::AlignCenter:
        return alignment(Qt::AlignHCenter);
    case ToolbarPicture::AlignRight:
        return alignment(Qt::AlignRight);
    case ToolbarPicture::Setup:
        return setup();
    case ToolbarPicture::Header:
        return header();
    }
    return blank();
}
