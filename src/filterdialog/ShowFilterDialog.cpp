// The dialog's entry point and its place in the grids' command menu.
#include "filterdialog/FilterDialog.h"
#include "grid/GridCommands.h"

#include <memory>

void ShowFilterDialog(TDataSet* DataSet)
{
    // Freed on every way out, an error while opening included.
    auto form = std::make_unique<TFormFltr>();
    form->FDataSet = DataSet;
    form->SetFields();
    form->SetFilterString();
    form->exec();
}

void installFilterDialog()
{
    GridCommands::registerFilterDialog(ShowFilterDialog);
}
