#pragma once

#include "grid/GridCommands.h"
#include "support/TestEnvironment.h"

#include <functional>

// The grid commands part of tests: hands the menu and the dialogs to
// functions. A function left empty keeps the standard behaviour.
class GridCommandReceivers : public GridCommands
{
public:
    std::function<QAction*(QMenu* menu, const QPoint& pos)> onPopup;
    std::function<void(TAdDBGrid* grid)> onSetup;
    std::function<void(TDataSet* dataSet)> onFilterDialog;

    QAction* popupMenu(QMenu* menu, const QPoint& pos) override
    {
        return onPopup ? onPopup(menu, pos) : GridCommands::popupMenu(menu, pos);
    }
    void openSetup(TAdDBGrid* grid) override
    {
        if (onSetup)
            onSetup(grid);
        else
            GridCommands::openSetup(grid);
    }
    void openFilterDialog(TDataSet* dataSet) override
    {
        if (onFilterDialog)
            onFilterDialog(dataSet);
        else
            GridCommands::openFilterDialog(dataSet);
    }
};

// A test environment (inside the one in force) whose grid command menu is
// answered by a function instead of being shown, for the guard's lifetime.
class ScopedMenuPopup
{
public:
    explicit ScopedMenuPopup(std::function<QAction*(QMenu* menu, const QPoint& pos)> popup)
    {
        m_commands.onPopup = std::move(popup);
        m_env.setPart<GridCommands>(&m_commands);
    }
    ScopedMenuPopup(const ScopedMenuPopup&) = delete;
    ScopedMenuPopup& operator=(const ScopedMenuPopup&) = delete;

private:
    GridCommandReceivers m_commands;
    TestEnvironment m_env;
};
