#pragma once

#include "app/ReportTab.h"
#include "data/DataSource.h"

// Tells the report tab when the report's rows change as a whole (built,
// closed, filtered, re-sorted): its totals, status line and charts follow.
class ReportDataLink : public TDataLink
{
public:
    explicit ReportDataLink(ReportTab* tab) : m_tab(tab) {}

protected:
    void ActiveChanged() override { m_tab->reportRowsChanged(); }
    void DataSetChanged() override { m_tab->reportRowsChanged(); }

private:
    ReportTab* m_tab;
};
