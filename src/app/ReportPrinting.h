#pragma once

#include "report/ReportFormat.h"

class QPrinter;

// Prints a report on a printer (or its PDF file): the heading with the
// period and thresholds, the totals line, the table across pages with its
// heading row repeated on each and a totals row at its end, page numbers
// at the foot of each page.
void printReport(const ReportTable& table, SizeUnit unit, QPrinter& printer);
