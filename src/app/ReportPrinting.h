#pragma once

#include "report/ReportFormat.h"

#include <QRectF>
#include <functional>
#include <vector>

class QPainter;
class QPrinter;

// A picture printed after the table, on a page of its own (a chart): draws
// itself into the rectangle it is given.
using ReportFigure = std::function<void(QPainter&, const QRectF&)>;

// Prints a report on a printer (or its PDF file): the heading with the
// period and thresholds, the totals line, the table across pages with its
// heading row repeated on each and a totals row at its end, page numbers
// at the foot of each page; then each figure on a page of its own, as wide
// as the page.
void printReport(const ReportTable& table, SizeUnit unit, QPrinter& printer,
                 const std::vector<ReportFigure>& figures = {});
