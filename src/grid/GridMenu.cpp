/*
 * Builds the corner button's command menu and runs its commands. Each item's handler is recorded
 * beside its action, so the action the menu returns maps back to a member function. Setup and
 * filter go through the environment's GridCommands part, so tests can answer them. Restore and
 * default read or write the default layout snapshot.
 */
#include "controls/FormPlacement.h"
#include "grid/AdDBGrid.h"
#include "grid/GridCommands.h"
#include "settings/SettingsFile.h"
#include "support/Environment.h"

#include <QMenu>

void TAdDBGrid::BuildCornerMenu()
{
    FMenu->addAction(NewMenuItem(QStringLiteral("Настройка"), &TAdDBGrid::MenuSetupClick));
    FMenu->addAction(NewMenuItem(QStringLiteral("-"), nullptr));
    FMenu->addAction(NewMenuItem(QStringLiteral("Восстановить"), &TAdDBGrid::MenuRestoreClick));
    FMenu->addAction(NewMenuItem(QStringLiteral("По умолчанию"), &TAdDBGrid::MenuDefaultClick));
    FMenu->addAction(NewMenuItem(QStringLiteral("Заголовки"), &TAdDBGrid::MenuTitlesClick));
    FMenu->addAction(NewMenuItem(QStringLiteral("-"), nullptr));
    FMenu->addAction(NewMenuItem(QStringLiteral("Фильтр"), &TAdDBGrid::MenuFilterClick));
}

QAction* TAdDBGrid::NewMenuItem(const QString& caption, void (TAdDBGrid::*handler)())
{
    // The menu owns the action.
    auto* item = new QAction(FMenu);
    // A "-" caption makes a separator, and separators get no handler.
    if (caption == QLatin1String("-"))
        item->setSeparator(true);
    else
        item->setText(caption);
    if (handler)
        m_menuHandlers.emplace_back(item, handler);
    return item;
}

void TAdDBGrid::runMenuCommand(QAction* action)
{
    // An action with no recorded handler runs nothing; this includes null when the menu was
    // dismissed.
    for (const auto& [item, handler] : m_menuHandlers) {
        if (item == action) {
            guarded(this, [&] { (this->*handler)(); });
            return;
        }
    }
}

void TAdDBGrid::MenuSetupClick()
{
    // A docked setup toolbar, when there is one, is shown instead of the dialog.
    if (FSetupBar) {
        FSetupBar->show();
        return;
    }
    Environment::current().part<GridCommands>().openSetup(this);
}

// The default snapshot is read and written on a settings object of its own,
// outside the store's passes; the object closes when the command ends.
void TAdDBGrid::MenuRestoreClick()
{
    // Layouts are kept only for a grid linked to a settings store.
    if (!IniAdStorage())
        return;
    const std::unique_ptr<SettingsFile> settings = IniAdStorage()->openSettings();
    // Restores the snapshot that MenuDefaultClick wrote; with nothing stored, LoadLayout leaves
    // the columns as they are.
    LoadLayout(*settings, DefaultLayoutSection());
}

void TAdDBGrid::MenuDefaultClick()
{
    if (!IniAdStorage())
        return;
    const std::unique_ptr<SettingsFile> settings = IniAdStorage()->openSettings();
    SaveLayout(*settings, DefaultLayoutSection());
}

void TAdDBGrid::MenuTitlesClick()
{
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumn* column = Columns()->Items(i);
        // A column without a field keeps its caption.
        if (const TField* f = column->Field())
            column->Title()->SetCaption(f->DisplayLabel());
    }
    Repaint();
}

void TAdDBGrid::MenuFilterClick()
{
    TDataSet* ds = DataSet();
    if (ds)
        Environment::current().part<GridCommands>().openFilterDialog(ds);
}
