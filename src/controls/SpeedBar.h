#pragma once

#include "controls/Panel.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class StorageLink;
class TFormPlacement;
class TSpeedBar;

// A flat button of a toolbar: a picture and no text. Its caption names it
// in the toolbar's customisation window; its hint is "tooltip|long hint".
//
// Buttons of a group (GroupIndex not 0) stay down once pressed: pressing
// one releases the others of its group on the same toolbar; with AllowAllUp
// a press on a button that is down releases it. A click (mouse, or click())
// first changes the pressed state, then runs OnClick. SetDown changes the
// state without running OnClick.
class TSpeedItem : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TSpeedItem(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    QString Hint() const { return m_hint; }
    // The text before "|" becomes the tooltip.
    void SetHint(const QString& hint);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index) { m_groupIndex = index; }
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool on) { m_allowAllUp = on; }
    bool Down() const { return m_down; }
    void SetDown(bool down);
    QPixmap Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& glyph);
    // The section of the toolbar the button belongs to.
    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }

    std::function<void()> OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void handleClick();
    TSpeedBar* bar() const;

    QString m_caption;
    QString m_hint;
    int m_groupIndex = 0;
    bool m_allowAllUp = false;
    bool m_down = false;
    QPixmap m_glyph;
    int m_section = 0;
    bool m_hot = false;
};

// A toolbar panel: a lowered edge, separator lines along its top and bottom,
// flat buttons of one size placed at given positions (on a grid of the
// button offsets when arranged by the panel), grouped in named sections.
// Other controls may sit on it too.
//
// With a settings store (SetIniStorage) the panel keeps its buttons'
// arrangement there: in the section [IniSection\]<owner class><panel name>
// one value per button, named by the button, "visible,left,top". The owner
// class is the class of the window the panel was created in.
class TSpeedBar : public TPanel
{
    Q_OBJECT

public:
    explicit TSpeedBar(QWidget* parent = nullptr);
    ~TSpeedBar() override;

    int BtnWidth() const { return m_btnWidth; }
    int BtnHeight() const { return m_btnHeight; }
    void SetBtnSize(int width, int height);
    int BtnOffsetHorz() const { return m_btnOffsetHorz; }
    int BtnOffsetVert() const { return m_btnOffsetVert; }
    void SetBtnOffsets(int horizontal, int vertical);
    bool BoundLines() const { return m_boundLines; }
    void SetBoundLines(bool on);

    int AddSection(const QString& caption);
    QStringList Sections() const { return m_sections; }
    // Puts a button on the panel in a section, at a position (left, top).
    void AddItem(int section, TSpeedItem* item, int left, int top);
    // The buttons in the order they were added.
    std::vector<TSpeedItem*> Items() const;
    // The buttons of a section.
    std::vector<TSpeedItem*> SectionItems(int section) const;

    void SetPopupMenu(QMenu* menu) { m_popup = menu; }
    QMenu* PopupMenu() const { return m_popup; }

    // Docks the panel along the top edge of control's container, directly
    // above control: it spans the container's width and pushes control down.
    void DockAbove(QWidget* control);

    // Opens the customisation window (modeless, stays on top).
    void Customize();
    QWidget* CustomizeWindow() const { return m_customize; }

    TFormPlacement* IniStorage() const;
    void SetIniStorage(TFormPlacement* storage);
    QString StorageSection() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveArrangement();
    void loadArrangement();
    void placeInContainer();

    int m_btnWidth = 23;
    int m_btnHeight = 22;
    int m_btnOffsetHorz = 3;
    int m_btnOffsetVert = 8;
    bool m_boundLines = true;
    QStringList m_sections;
    std::vector<QPointer<TSpeedItem>> m_items;
    QPointer<QMenu> m_popup;
    QPointer<QWidget> m_customize;
    std::unique_ptr<StorageLink> m_storageLink;
    QString m_ownerClass;
    // Docking without a layout: the control pushed down.
    QPointer<QWidget> m_docked;
};
