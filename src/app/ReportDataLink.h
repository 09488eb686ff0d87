#pragma once

#include "app/MainWindow.h"
#include "data/DataSource.h"

// Tells the window when the report's rows change as a whole (built, closed,
// filtered, re-sorted): its totals, status line and charts follow.
class ReportDataLink : public TDataLink
{
public:
    explicit ReportDataLink(TForm1* form) : m_form(form) {}

protected:
    void ActiveChanged() override { m_form->reportRowsChanged(); }
    void DataSetChanged() override { m_form->reportRowsChanged(); }

private:
    TForm1* m_form;
};
