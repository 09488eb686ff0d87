/*
 * Gives the grid's command menu its standard behaviour: the menu runs modally, and each dialog
 * command calls a hook registered by its module, doing nothing while none is.
 */
#include "grid/GridCommands.h"

#include <QMenu>

namespace {
// Null until registered, and shared by every user of the standard part.
void (*setupDialog)(TAdDBGrid*) = nullptr;
void (*filterDialog)(TDataSet*) = nullptr;
} // namespace

GridCommands::~GridCommands() = default;

QAction* GridCommands::popupMenu(QMenu* menu, const QPoint& pos)
{
    return menu->exec(pos);
}

void GridCommands::openSetup(TAdDBGrid* grid)
{
    if (setupDialog)
        setupDialog(grid);
}

void GridCommands::openFilterDialog(TDataSet* dataSet)
{
    if (filterDialog)
        filterDialog(dataSet);
}

GridCommands& GridCommands::standard()
{
    static GridCommands commands;
    return commands;
}

void GridCommands::registerSetupDialog(void (*open)(TAdDBGrid*))
{
    setupDialog = open;
}

void GridCommands::registerFilterDialog(void (*open)(TDataSet*))
{
    filterDialog = open;
}
