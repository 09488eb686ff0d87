#include "app/ReportPrinting.h"

#include "report/ReportExport.h"

#include <QFont>
#include <QPrinter>
#include <QTextDocument>

void printReport(const ReportTable& table, SizeUnit unit, QPrinter& printer)
{
    QTextDocument document;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(9);
    document.setDefaultFont(font);
    document.setHtml(reportPrintHtml(table, unit));
    // The document is laid out on the printer's pages, numbered at their foot.
    document.print(&printer);
}
