#pragma once

// What the window's tabs share when they build their controls from their
// design values: the design font, named objects, grid columns.

#include "controls/Graphics.h"
#include "data/Field.h"

#include <QString>
#include <initializer_list>

class TDBGrid;

// MS Sans Serif 8, the grids' design font.
TFont sansSerif8(bool bold = false);

// `object` under its design name, which the stored settings and layouts use.
template <class W> W* named(W* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A grid column's design values.
struct ColumnDesign
{
    const char* field;
    const char* title; // null: the field's label
    int width;         // 0: the field's default width
    TAlignment titleAlignment = taLeftJustify;
};

void addColumns(TDBGrid* grid, std::initializer_list<ColumnDesign> columns);
