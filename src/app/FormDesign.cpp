#include "app/FormDesign.h"

#include "controls/DBGrid.h"

TFont sansSerif8(bool bold)
{
    TFont f;
    f.SetName(QStringLiteral("MS Sans Serif"));
    f.SetSize(8);
    f.SetBold(bold);
    return f;
}

void addColumns(TDBGrid* grid, std::initializer_list<ColumnDesign> columns)
{
    for (const ColumnDesign& c : columns) {
        TColumn* column = grid->Columns()->Add();
        column->SetFieldName(QString::fromUtf8(c.field));
        if (c.title)
            column->Title()->SetCaption(QString::fromUtf8(c.title));
        if (c.width > 0)
            column->SetWidth(c.width);
        column->Title()->SetAlignment(c.titleAlignment);
    }
}
