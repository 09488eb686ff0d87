#pragma once

class QAction;
class QMenu;
class QPoint;
class TAdDBGrid;
class TDataSet;

// The environment's part behind the grid's command menu
// (support/Environment.h): the menu itself and the dialogs its commands
// open. The dialogs live in modules above the grid (the setup toolbar, the
// filter dialog); they register themselves here, so that the grid knows
// neither. Tests give a part of their own (GridCommandReceivers).
class GridCommands
{
public:
    virtual ~GridCommands();

    // Shows the command menu at pos (global) and returns the chosen item,
    // null when none. Standard: the menu, modally.
    virtual QAction* popupMenu(QMenu* menu, const QPoint& pos);
    // "Настройка" on a grid without its toolbar. Standard: the registered
    // setup dialog; nothing when none is registered.
    virtual void openSetup(TAdDBGrid* grid);
    // "Фильтр" on the grid's dataset. Standard: the registered filter
    // dialog; nothing when none is registered.
    virtual void openFilterDialog(TDataSet* dataSet);

    static GridCommands& standard();

    // The dialogs of the standard part, registered by their modules
    // (installGridSetup(), installFilterDialog()). Registering again
    // replaces the function.
    static void registerSetupDialog(void (*open)(TAdDBGrid* grid));
    static void registerFilterDialog(void (*open)(TDataSet* dataSet));
};
