#include "controls/Panel.h"

#include <QPainter>
#include <algorithm>
#include <qdrawutil.h>

TPanel::TPanel(QWidget* parent) : TPanel(QString(), parent) {}

TPanel::TPanel(const QString& caption, QWidget* parent) : QFrame(parent), m_caption(caption)
{
    setFrameShape(QFrame::NoFrame); // the edges are ours
    setAutoFillBackground(true);
    updateMargins();
}

void TPanel::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    updateGeometry();
    update();
}

void TPanel::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TPanel::SetBevelOuter(TPanelBevel bevel)
{
    m_bevelOuter = bevel;
    updateMargins();
}

void TPanel::SetBevelInner(TPanelBevel bevel)
{
    m_bevelInner = bevel;
    updateMargins();
}

void TPanel::SetBevelWidth(int width)
{
    m_bevelWidth = std::max(1, width);
    updateMargins();
}

int TPanel::edgeWidth() const
{
    return (m_bevelOuter != bvNone ? m_bevelWidth : 0) +
           (m_bevelInner != bvNone ? m_bevelWidth : 0);
}

void TPanel::updateMargins()
{
    const int e = edgeWidth();
    setContentsMargins(e, e, e, e);
    updateGeometry();
    update();
}

QSize TPanel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int e = 2 * edgeWidth();
    return QSize(fm.horizontalAdvance(m_caption) + e + 8, fm.height() + e + 4);
}

void TPanel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    QRect r = rect();
    auto drawBevel = [&](TPanelBevel bevel) {
        if (bevel == bvNone)
            return;
        qDrawShadePanel(&p, r, palette(), bevel == bvLowered, m_bevelWidth);
        r.adjust(m_bevelWidth, m_bevelWidth, -m_bevelWidth, -m_bevelWidth);
    };
    drawBevel(m_bevelOuter);
    drawBevel(m_bevelInner);
    if (m_caption.isEmpty())
        return;
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(r.adjusted(2, 0, -2, 0), int(m_alignment) | Qt::TextSingleLine, m_caption);
}
