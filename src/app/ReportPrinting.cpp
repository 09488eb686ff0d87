/*
 * Lays a report table out on a QPrinter's pages with one painter. The constructor measures the
 * printable area, the line height and the column widths once; print() then draws the heading
 * lines, the totals text, a header row, each data row and a bold totals row, and after that each
 * figure on a page of its own. All drawing helpers share a running y position and page counter.
 * Whenever a row would cross bottom(), nextPage() writes the page number, starts a new page and
 * repeats the header row.
 */
#include "app/ReportPrinting.h"

#include "report/ReportExport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace {

// The report laid out row by row on the printer's pages: a table layout of
// the whole document would cost more than the rest of the report for a
// report of thousands of rows.
class ReportPages
{
public:
    ReportPages(const ReportTable& table, SizeUnit unit, QPrinter& printer,
                const std::vector<ReportFigure>& figures)
        : m_table(table), m_figures(figures), m_unit(unit), m_printer(printer), m_painter(&printer),
          m_font(QStringLiteral("Liberation Sans"), 8), m_bold(m_font), m_metrics(m_font, &printer)
    {
        m_bold.setBold(true);
        // The printable area in device pixels at the printer's resolution is the painter's
        // coordinate space, so every width and height below is in those pixels.
        const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
        m_width = paper.width();
        m_height = paper.height();
        // Rows are 1.35 font heights tall, and cells are padded by half an average character width
        // on each side.
        m_line = m_metrics.height() * 1.35;
        m_pad = m_metrics.averageCharWidth() / 2;
        // The widths need m_pad and m_width, so this must come after they are set.
        measureColumns();
    }

    void print()
    {
        // If the painter could not begin on the printer, nothing is drawn.
        if (!m_painter.isActive())
            return;
        // The first heading line is the title, drawn bold at 1.5 times the point size; the rest
        // follow as plain lines.
        const QStringList heading = reportHeading(m_table);
        QFont title = m_bold;
        title.setPointSizeF(m_font.pointSizeF() * 1.5);
        m_painter.setFont(title);
        const qreal titleHeight = QFontMetricsF(title, &m_printer).height() * 1.4;
        m_painter.drawText(QRectF(0, m_y, m_width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           heading.first());
        m_y += titleHeight;
        m_painter.setFont(m_font);
        for (qsizetype i = 1; i < heading.size(); ++i)
            textLine(heading.at(i));
        textLine(totalsText(m_table, m_unit));
        m_y += m_line / 2;
        headerRow();
        for (const auto& row : m_table.rows) {
            // The check comes before each row, so a row that would end past bottom() moves to a
            // fresh page under a repeated header.
            if (m_y + m_line > bottom())
                nextPage();
            QStringList cells;
            for (size_t c = 0; c < m_table.columns.size(); ++c)
                cells << reportCellText(m_table.columns[c], row[c], m_unit);
            drawRow(cells, false);
        }
        // The totals row gets the same check, so it never runs into the page-number strip.
        if (m_y + m_line > bottom())
            nextPage();
        QStringList totals;
        for (size_t c = 0; c < m_table.columns.size(); ++c)
            totals << (m_table.columns[c].kind == ReportColumnKind::Text
                           ? (c == 0 ? QStringLiteral("Итого") : QString())
                           : reportCellText(m_table.columns[c], m_table.total(int(c)), m_unit));
        drawRow(totals, true);
        for (const ReportFigure& figure : m_figures) {
            // Each figure first closes the current page with its number.
            pageNumber();
            m_printer.newPage();
            ++m_page;
            // A landscape-like picture across the page, above its number.
            const qreal height = std::min(bottom(), m_width * 0.7);
            // Saving and restoring the painter keeps a figure's pen, font or transform from
            // reaching the next figure or the page number.
            m_painter.save();
            figure(m_painter, QRectF(0, 0, m_width, height));
            m_painter.restore();
        }
        pageNumber();
    }

private:
    // Two lines are kept free at the foot, the last of which holds the page number.
    qreal bottom() const { return m_height - 2 * m_line; }

    // Widths from the texts, cut in proportion when they do not fit the page.
    void measureColumns()
    {
        const size_t n = m_table.columns.size();
        m_widths.assign(n, 0);
        QFontMetricsF bold(m_bold, &m_printer);
        for (size_t c = 0; c < n; ++c) {
            const ReportColumn& column = m_table.columns[c];
            // A column is as wide as its widest text (bold title, any cell, bold total) plus
            // padding on both sides.
            qreal w = bold.horizontalAdvance(column.title);
            for (const auto& row : m_table.rows)
                w = std::max(w,
                             m_metrics.horizontalAdvance(reportCellText(column, row[c], m_unit)));
            w = std::max(
                w, bold.horizontalAdvance(reportCellText(column, m_table.total(int(c)), m_unit)));
            m_widths[c] = w + 2 * m_pad;
        }
        qreal sum = 0;
        for (qreal w : m_widths)
            sum += w;
        // Too-wide columns all shrink by one factor: widths summing 6000 on a 4800 page become 0.8
        // of each, and drawRow elides what no longer fits.
        if (sum > m_width)
            for (qreal& w : m_widths)
                w *= m_width / sum;
    }

    void textLine(const QString& text)
    {
        m_painter.drawText(QRectF(0, m_y, m_width, m_line), Qt::AlignLeft | Qt::AlignVCenter,
                           m_metrics.elidedText(text, Qt::ElideRight, m_width));
        m_y += m_line;
    }

    void headerRow()
    {
        QStringList titles;
        for (const ReportColumn& column : m_table.columns)
            titles << column.title;
        drawRow(titles, true, true);
    }

    void drawRow(const QStringList& cells, bool bold, bool header = false)
    {
        m_painter.setFont(bold ? m_bold : m_font);
        const QFontMetricsF metrics(bold ? m_bold : m_font, &m_printer);
        qreal x = 0;
        for (size_t c = 0; c < m_widths.size(); ++c) {
            const QRectF cell(x, m_y, m_widths[c], m_line);
            if (header)
                m_painter.fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
            m_painter.drawRect(cell);
            // Numbers are right-aligned in data and totals rows; header titles are always
            // left-aligned.
            const bool number = !header && m_table.columns[c].kind != ReportColumnKind::Text;
            m_painter.drawText(cell.adjusted(m_pad, 0, -m_pad, 0),
                               (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                               metrics.elidedText(cells.at(qsizetype(c)), Qt::ElideRight,
                                                  m_widths[c] - 2 * m_pad));
            x += m_widths[c];
        }
        // This returns to the normal font for textLine and pageNumber.
        m_painter.setFont(m_font);
        m_y += m_line;
    }

    void nextPage()
    {
        pageNumber();
        m_printer.newPage();
        ++m_page;
        m_y = 0;
        headerRow();
    }

    void pageNumber()
    {
        m_painter.setFont(m_font);
        m_painter.drawText(QRectF(0, m_height - m_line, m_width, m_line), Qt::AlignCenter,
                           QStringLiteral("Страница %1").arg(m_page));
    }

    const ReportTable& m_table;
    const std::vector<ReportFigure>& m_figures;
    SizeUnit m_unit;
    QPrinter& m_printer;
    QPainter m_painter;
    QFont m_font;
    QFont m_bold;
    QFontMetricsF m_metrics;
    std::vector<qreal> m_widths;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_line = 0;
    qreal m_pad = 0;
    qreal m_y = 0;
    int m_page = 1;
};

} // namespace

void printReport(const ReportTable& table, SizeUnit unit, QPrinter& printer,
                 const std::vector<ReportFigure>& figures)
{
    ReportPages(table, unit, printer, figures).print();
}
