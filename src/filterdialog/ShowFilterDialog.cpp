// The dialog's entry point and its place in the grids' command menu.
#include "filterdialog/FilterDialog.h"
#include "grid/GridCommands.h"

#include <memory>

QPointer<TFormFltr> FormFltr;

void ShowFilterDialog(TDataSet* DataSet)
{
    // Freed on every way out, an error while opening included.
    auto form = std::make_unique<TFormFltr>();
    FormFltr = form.get();
    form->FDataSet = DataSet;
    form->SetFields();
    form->SetFilterString();
    form->exec();
}

void installFilterDialog()
{
    GridCommands::registerFilterDialog(ShowFilterDialog);
}
