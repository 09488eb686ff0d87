#include "controls/SpeedBar.h"

#include "controls/FormPlacement.h"
#include "controls/Graphics.h"
#include "controls/SpeedBarSetup.h"
#include "controls/StorageLink.h"
#include "settings/SettingsFile.h"
#include "settings/StoredValueText.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>

// --- button ------------------------------------------------------------------------------------

TSpeedItem::TSpeedItem(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { handleClick(); });
}

void TSpeedItem::SetHint(const QString& hint)
{
    m_hint = hint;
    setToolTip(hint.section(QLatin1Char('|'), 0, 0));
}

TSpeedBar* TSpeedItem::bar() const
{
    return qobject_cast<TSpeedBar*>(parentWidget());
}

void TSpeedItem::SetDown(bool down)
{
    if (m_groupIndex == 0)
        down = false;
    if (down == m_down)
        return;
    m_down = down;
    if (down && parentWidget()) {
        // The other buttons of the group go up.
        for (TSpeedItem* other :
             parentWidget()->findChildren<TSpeedItem*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != this && other->m_groupIndex == m_groupIndex && other->m_down) {
                other->m_down = false;
                other->update();
            }
        }
    }
    update();
}

void TSpeedItem::handleClick()
{
    if (m_groupIndex != 0) {
        if (!m_down)
            SetDown(true);
        else if (m_allowAllUp)
            SetDown(false);
    }
    if (OnClick)
        OnClick();
}

void TSpeedItem::SetGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    update();
}

QSize TSpeedItem::sizeHint() const
{
    const TSpeedBar* b = bar();
    return b ? QSize(b->BtnWidth(), b->BtnHeight()) : QSize(23, 22);
}

void TSpeedItem::enterEvent(QEnterEvent* event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TSpeedItem::leaveEvent(QEvent* event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TSpeedItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const bool sunken = m_down || isDown();
    if (m_down && !isDown()) {
        // A button that stays down shows a lighter, checked face.
        p.fillRect(r.adjusted(1, 1, -1, -1), palette().color(QPalette::Light));
        QBrush dither(palette().color(QPalette::Button), Qt::Dense4Pattern);
        p.fillRect(r.adjusted(1, 1, -1, -1), dither);
    }
    // Flat: edges only while the mouse is over it or while it is down.
    if (sunken)
        DrawEdge(p, r, BDR_SUNKENOUTER, BF_RECT, palette());
    else if (m_hot && isEnabled())
        DrawEdge(p, r, BDR_RAISEDINNER, BF_RECT, palette());
    if (!m_glyph.isNull()) {
        QPoint at((r.width() - m_glyph.width()) / 2, (r.height() - m_glyph.height()) / 2);
        if (sunken)
            at += QPoint(1, 1);
        if (isEnabled()) {
            p.drawPixmap(at, m_glyph);
        } else {
            QIcon icon(m_glyph);
            p.drawPixmap(at, icon.pixmap(m_glyph.size(), QIcon::Disabled));
        }
    }
}

// --- panel -------------------------------------------------------------------------------------

TSpeedBar::TSpeedBar(QWidget* parent) : TPanel(parent), m_storageLink(new StorageLink)
{
    SetBevelOuter(bvLowered);
    if (parent)
        m_ownerClass = QString::fromLatin1(parent->window()->metaObject()->className());
    m_storageLink->onSave = [this] { saveArrangement(); };
    m_storageLink->onLoad = [this] { loadArrangement(); };
}

TSpeedBar::~TSpeedBar() = default;

void TSpeedBar::SetBtnSize(int width, int height)
{
    m_btnWidth = width;
    m_btnHeight = height;
    for (TSpeedItem* item : Items())
        item->resize(width, height);
}

void TSpeedBar::SetBtnOffsets(int horizontal, int vertical)
{
    m_btnOffsetHorz = horizontal;
    m_btnOffsetVert = vertical;
}

void TSpeedBar::SetBoundLines(bool on)
{
    m_boundLines = on;
    update();
}

int TSpeedBar::AddSection(const QString& caption)
{
    m_sections << caption;
    return int(m_sections.size()) - 1;
}

void TSpeedBar::AddItem(int section, TSpeedItem* item, int left, int top)
{
    item->setParent(this);
    item->SetSection(section);
    item->setGeometry(left, top, m_btnWidth, m_btnHeight);
    item->show();
    m_items.emplace_back(item);
}

std::vector<TSpeedItem*> TSpeedBar::Items() const
{
    std::vector<TSpeedItem*> out;
    for (const QPointer<TSpeedItem>& item : m_items) {
        if (item)
            out.push_back(item);
    }
    return out;
}

std::vector<TSpeedItem*> TSpeedBar::SectionItems(int section) const
{
    std::vector<TSpeedItem*> out;
    for (TSpeedItem* item : Items()) {
        if (item->Section() == section)
            out.push_back(item);
    }
    return out;
}

void TSpeedBar::paintEvent(QPaintEvent* event)
{
    TPanel::paintEvent(event);
    if (!m_boundLines)
        return;
    // Etched lines: a dark line with a light one under it.
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, h - 2, w - 1, h - 2);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 1, w - 1, 1);
    p.drawLine(0, h - 1, w - 1, h - 1);
}

void TSpeedBar::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_popup) {
        TPanel::contextMenuEvent(event);
        return;
    }
    m_popup->popup(event->globalPos());
    event->accept();
}

// --- docking -----------------------------------------------------------------------------------

void TSpeedBar::DockAbove(QWidget* control)
{
    QWidget* container = control->parentWidget();
    if (!container)
        return;
    setParent(container);
    if (auto* box = qobject_cast<QBoxLayout*>(container->layout())) {
        const int at = box->indexOf(control);
        box->insertWidget(std::max(0, at), this);
        show();
        return;
    }
    // No layout to do it: keep the top of the container, follow its width.
    m_docked = control;
    container->installEventFilter(this);
    installEventFilter(this);
    show();
    placeInContainer();
}

void TSpeedBar::placeInContainer()
{
    QWidget* container = parentWidget();
    if (!container || !m_docked)
        return;
    setGeometry(0, 0, container->width(), height());
    const int top = isHidden() ? 0 : height();
    QRect r = m_docked->geometry();
    if (r.top() != top) {
        const int bottom = r.bottom();
        r.setTop(top);
        r.setBottom(std::max(top, bottom));
        m_docked->setGeometry(r);
    }
}

bool TSpeedBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only the panel's own show and hide move the control, not its window's.
    const bool ours = watched == this && (event->type() == QEvent::ShowToParent ||
                                          event->type() == QEvent::HideToParent);
    const bool container = watched == parentWidget() && event->type() == QEvent::Resize;
    if (m_docked && (ours || container))
        placeInContainer();
    return TPanel::eventFilter(watched, event);
}

// --- customisation and storage -----------------------------------------------------------------

void TSpeedBar::Customize()
{
    if (!m_customize) {
        m_customize = new TSpeedBarSetupWindow(this);
        // It opens centred over the window that holds the toolbar.
        m_customize->adjustSize();
        m_customize->move(window()->frameGeometry().center() - m_customize->rect().center());
    }
    m_customize->show();
    m_customize->raise();
}

TFormPlacement* TSpeedBar::IniStorage() const
{
    return m_storageLink->storage();
}

void TSpeedBar::SetIniStorage(TFormPlacement* storage)
{
    m_storageLink->setStorage(storage);
}

QString TSpeedBar::StorageSection() const
{
    QString section = IniStorage() ? IniStorage()->IniSection() : QString();
    if (!section.isEmpty())
        section += QLatin1Char('\\');
    return section + m_ownerClass + objectName();
}

void TSpeedBar::saveArrangement()
{
    SettingsFile* settings = IniStorage() ? IniStorage()->settings() : nullptr;
    if (!settings)
        return;
    const QString section = StorageSection();
    settings->eraseSection(section);
    for (TSpeedItem* item : Items()) {
        if (item->objectName().isEmpty())
            continue;
        settings->writeString(
            section, item->objectName(),
            StoredValueText::formatIntegers({item->isHidden() ? 0 : 1, item->x(), item->y()}));
    }
}

void TSpeedBar::loadArrangement()
{
    SettingsFile* settings = IniStorage() ? IniStorage()->settings() : nullptr;
    if (!settings)
        return;
    const QString section = StorageSection();
    for (TSpeedItem* item : Items()) {
        if (item->objectName().isEmpty())
            continue;
        const std::optional<QString> text = settings->readValue(section, item->objectName());
        const auto values = text ? StoredValueText::parseIntegers(*text, 3) : std::nullopt;
        if (!values)
            continue;
        item->move((*values)[1], (*values)[2]);
        item->setVisible((*values)[0] != 0);
    }
}
