#pragma once

#include "controls/DBGrid.h"

// Follows the dataset for the grid. Shared by the grid's source files only.
class TDBGrid::Link : public TDataLink
{
public:
    explicit Link(TDBGrid* grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override { m_grid->LinkActive(Active()); }
    void DataSetChanged() override { m_grid->DataChanged(); }
    void DataSetScrolled(int distance) override { m_grid->Scrolled(distance); }
    void RecordChanged(TField*) override { m_grid->viewport()->update(); }
    void EditingChanged() override { m_grid->EditingChanged(); }
    void UpdateData() override { m_grid->commitEditor(); }

private:
    TDBGrid* m_grid;
};
