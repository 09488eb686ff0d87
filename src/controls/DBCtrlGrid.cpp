#include "controls/DBCtrlGrid.h"

#include "controls/ErrorReport.h"
#include "controls/RecordPainter.h"
#include "data/DataSet.h"
#include "data/DataSource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>
#include <algorithm>
#include <qdrawutil.h>

// Follows the dataset: every notice may move the rows or change what they
// show.
class TDBCtrlGrid::Link : public TDataLink
{
public:
    explicit Link(TDBCtrlGrid* grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override { m_grid->followDataSet(); }
    void DataSetChanged() override { m_grid->followDataSet(); }
    void DataSetScrolled(int distance) override
    {
        Q_UNUSED(distance);
        m_grid->followDataSet();
    }
    void RecordChanged(TField* field) override
    {
        Q_UNUSED(field);
        m_grid->update();
    }
    void EditingChanged() override { m_grid->followDataSet(); }

private:
    TDBCtrlGrid* m_grid;
};

// The panel on the current record's row; the row's controls are its children.
class TDBCtrlGrid::LivePanel : public QWidget
{
public:
    explicit LivePanel(TDBCtrlGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("DBCtrlGridPanel"));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event);
        QPainter p(this);
        m_grid->drawPanelFrame(p, rect(), true);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A click beside the controls selects the row: the grid takes the focus.
        if (m_grid->focusPolicy() != Qt::NoFocus)
            m_grid->setFocus(Qt::MouseFocusReason);
        event->accept();
    }

private:
    TDBCtrlGrid* m_grid;
};

TDBCtrlGrid::TDBCtrlGrid(QWidget* parent) : QFrame(parent), m_link(std::make_unique<Link>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    m_panel = new LivePanel(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncing)
            guarded(this, [&] { scrollBarMoved(value); });
    });
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this] { focusChanged(); });
    followDataSet();
}

TDBCtrlGrid::~TDBCtrlGrid()
{
    // The focus leaves the children while the QWidget part goes: not ours to hear.
    disconnect(m_focusConnection);
}

TDataSource* TDBCtrlGrid::DataSource() const
{
    return m_link->DataSource();
}

void TDBCtrlGrid::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    followDataSet();
}

QWidget* TDBCtrlGrid::panel() const
{
    return m_panel;
}

void TDBCtrlGrid::SetRowCount(int rows)
{
    m_rowCount = std::max(1, rows);
    updateGeometry();
    followDataSet();
}

void TDBCtrlGrid::SetPanelWidth(int width)
{
    m_panelWidth = std::max(1, width);
    updateGeometry();
    followDataSet();
}

void TDBCtrlGrid::SetPanelHeight(int height)
{
    m_panelHeight = std::max(1, height);
    updateGeometry();
    followDataSet();
}

void TDBCtrlGrid::SetPanelBorder(TDBCtrlGridBorder border)
{
    m_panelBorder = border;
    update();
    m_panel->update();
}

void TDBCtrlGrid::SetShowFocus(bool show)
{
    m_showFocus = show;
    m_panel->update();
}

QSize TDBCtrlGrid::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(m_panelWidth + bar + frame, m_panelHeight * m_rowCount + frame);
}

QRect TDBCtrlGrid::rowRect(int row) const
{
    const QRect c = contentsRect();
    return QRect(c.left(), c.top() + row * m_panelHeight, m_panelWidth, m_panelHeight);
}

int TDBCtrlGrid::positionAt(const QPoint& point) const
{
    for (int row = 0; row < m_rowCount; ++row) {
        if (rowRect(row).contains(point)) {
            const int position = m_top + row;
            return position < recordCount() ? position : -1;
        }
    }
    return -1;
}

// --- following the dataset -----------------------------------------------------

int TDBCtrlGrid::recordCount() const
{
    if (!m_link->Active())
        return 0;
    const TDataSet* ds = m_link->DataSet();
    return ds->ViewCount() + (ds->State() == dsInsert ? 1 : 0);
}

int TDBCtrlGrid::currentPosition() const
{
    if (!m_link->Active())
        return -1;
    return m_link->DataSet()->CurrentPosition();
}

void TDBCtrlGrid::followDataSet()
{
    const int count = recordCount();
    const int current = currentPosition();
    if (current < 0) {
        m_top = 0;
    } else {
        // Scroll as little as keeps the current record in view, and keep the
        // rows filled when there are records enough.
        if (current < m_top)
            m_top = current;
        if (current >= m_top + m_rowCount)
            m_top = current - m_rowCount + 1;
        m_top = std::clamp(m_top, 0, std::max(0, count - m_rowCount));
    }
    m_panelRow = current < 0 ? 0 : current - m_top;
    placePanel();
    syncScrollBar();
    update();
    m_panel->update();
}

void TDBCtrlGrid::placePanel()
{
    m_panel->setGeometry(rowRect(m_panelRow));
    const QRect c = contentsRect();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_scrollBar->setGeometry(c.left() + m_panelWidth, c.top(), bar,
                             std::min(c.height(), m_panelHeight * m_rowCount));
}

void TDBCtrlGrid::syncScrollBar()
{
    const int count = recordCount();
    m_syncing = true;
    m_scrollBar->setRange(0, std::max(0, count - 1));
    m_scrollBar->setPageStep(m_rowCount);
    m_scrollBar->setValue(std::max(0, currentPosition()));
    m_scrollBar->setEnabled(count > 1);
    m_syncing = false;
}

void TDBCtrlGrid::scrollBarMoved(int value)
{
    moveTo(value);
    syncScrollBar(); // the dataset may not have gone all the way
}

void TDBCtrlGrid::moveTo(int position)
{
    if (!m_link->Active())
        return;
    TDataSet* ds = m_link->DataSet();
    // A record being added is posted first; the others keep their positions.
    ds->CheckBrowseMode();
    if (ds->IsEmpty())
        return;
    const int count = ds->ViewCount();
    ds->MoveBy(std::clamp(position, 0, count - 1) - ds->CurrentPosition());
}

void TDBCtrlGrid::moveBy(int distance)
{
    if (m_link->Active())
        m_link->DataSet()->MoveBy(distance);
}

// --- input ---------------------------------------------------------------------------

void TDBCtrlGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    // The click gave the grid the focus, unless a control kept it because it
    // could not write its edit (it reported why): then the row stays.
    if ((focusPolicy() & Qt::ClickFocus) && !hasFocus() && containsFocus()) {
        event->accept();
        return;
    }
    const QPoint point = event->position().toPoint();
    const int position = positionAt(point);
    QWidget* target = this;
    if (position >= 0 && position != currentPosition()) {
        if (guarded(this, [&] { moveTo(position); }) && m_panel->geometry().contains(point)) {
            // The row moved under the click: focus the control that is there.
            QWidget* child = m_panel->childAt(point - m_panel->pos());
            while (child && child->parentWidget() != m_panel &&
                   !(child->focusPolicy() & Qt::ClickFocus))
                child = child->parentWidget();
            if (child && (child->focusPolicy() & Qt::ClickFocus) && child->isEnabled())
                target = child;
        }
    }
    if (target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TDBCtrlGrid::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        guarded(this, [&] { moveBy(-steps); });
    event->accept();
}

void TDBCtrlGrid::keyPressEvent(QKeyEvent* event)
{
    // Keys the focused control left unused come here too.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool own = focusWidget() == this || hasFocus();
    bool handled = true;
    guarded(this, [&] {
        switch (event->key()) {
        case Qt::Key_Up:
            moveBy(-1);
            break;
        case Qt::Key_Down:
            moveBy(1);
            break;
        case Qt::Key_PageUp:
            moveBy(-m_rowCount);
            break;
        case Qt::Key_PageDown:
            moveBy(m_rowCount);
            break;
        case Qt::Key_Home:
            if (ctrl || own)
                moveTo(0);
            else
                handled = false;
            break;
        case Qt::Key_End:
            if (ctrl || own)
                moveTo(recordCount() - 1);
            else
                handled = false;
            break;
        case Qt::Key_Escape:
            if (m_link->Active() &&
                (m_link->DataSet()->State() == dsEdit || m_link->DataSet()->State() == dsInsert))
                m_link->DataSet()->Cancel();
            else
                handled = false;
            break;
        default:
            handled = false;
        }
    });
    if (handled)
        event->accept();
    else
        QFrame::keyPressEvent(event);
}

void TDBCtrlGrid::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placePanel();
}

void TDBCtrlGrid::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        placePanel();
}

// --- focus -------------------------------------------------------------------------

// The focus of the grid's window (kept while another window is active).
bool TDBCtrlGrid::containsFocus() const
{
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void TDBCtrlGrid::focusChanged()
{
    m_panel->update(); // the focus frame
    const bool inside = containsFocus();
    if (inside == m_focusInside)
        return;
    m_focusInside = inside;
    if (inside) {
        if (OnEnter)
            guarded(this, [this] { OnEnter(this); });
        emit entered();
    } else {
        if (OnExit)
            guarded(this, [this] { OnExit(this); });
        emit exited();
    }
}

// --- painting ----------------------------------------------------------------------

void TDBCtrlGrid::drawPanelFrame(QPainter& painter, const QRect& rect, bool current) const
{
    painter.fillRect(rect, palette().brush(QPalette::Window));
    if (m_panelBorder == gbRaised)
        qDrawShadePanel(&painter, rect, palette(), false, 1);
    if (current && m_showFocus && hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect.adjusted(2, 2, -2, -2);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TDBCtrlGrid::paintRowRecord(QPainter& painter, const QRect& row, int position) const
{
    for (QObject* object : m_panel->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(m_panel))
            continue;
        const QRect g = child->geometry();
        painter.save();
        painter.translate(row.topLeft() + g.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), g.size()), Qt::IntersectClip);
        if (const auto* recordPainter = dynamic_cast<const RecordPainter*>(child))
            recordPainter->paintRecord(painter, QRect(QPoint(0, 0), g.size()), position);
        else
            child->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
}

void TDBCtrlGrid::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const int count = recordCount();
    for (int row = 0; row < m_rowCount; ++row) {
        if (row == m_panelRow)
            continue; // the live panel draws itself
        const QRect r = rowRect(row);
        if (!r.intersects(event->rect()))
            continue;
        const int position = m_top + row;
        if (position >= count) {
            p.fillRect(r, palette().brush(QPalette::Window));
            continue;
        }
        p.save();
        p.setClipRect(r);
        drawPanelFrame(p, r, false);
        paintRowRecord(p, r, position);
        p.restore();
    }
}
