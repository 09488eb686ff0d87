#pragma once

#include <QString>

class TDBGrid;

// A grid's column layout as one stored text: its columns in order, each
// "FIELD:width:shown" (shown 1 or 0), separated by ",".
QString columnLayoutText(const TDBGrid& grid);

// Puts the columns in the stored order with their widths and visibility.
// A text that does not name exactly the grid's columns (a column added,
// dropped or renamed since it was stored), or that does not read, is
// ignored: nothing changes and false is returned.
bool applyColumnLayout(TDBGrid& grid, const QString& text);

class TFormStorage;

// Keeps the grid's layout in the window's settings as "<grid's name>.Layout",
// restored through applyColumnLayout.
void storeColumnLayout(TFormStorage& storage, TDBGrid* grid);
