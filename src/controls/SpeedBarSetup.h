#pragma once

#include <QPointer>
#include <QWidget>

class QListWidget;
class TSpeedBar;

// The customisation window of a toolbar panel: modeless and on top of the
// other windows, it lists the panel's sections and, for the chosen section,
// its buttons with their pictures and captions. A ticked button is on the
// panel, an unticked one is taken off it (hidden) until it is ticked again.
class TSpeedBarSetupWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TSpeedBarSetupWindow(TSpeedBar* bar);

    QListWidget* sectionList() const { return m_sections; }
    QListWidget* buttonList() const { return m_buttons; }

private:
    void showSection(int section);

    QPointer<TSpeedBar> m_bar;
    QListWidget* m_sections;
    QListWidget* m_buttons;
};
