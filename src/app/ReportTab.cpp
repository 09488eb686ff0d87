// The report tab's period presets, totals, saving and printing.
#include "app/MainWindow.h"
#include "app/ReportDataLink.h"
#include "app/ReportPrinting.h"
#include "app/SaveFileTypes.h"
#include "app/WindowDialogs.h"
#include "charts/TrafficCharts.h"
#include "controls/DateTimePicker.h"
#include "controls/ErrorReport.h"
#include "controls/SpinEdit.h"
#include "controls/WaitCursor.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "grid/GridFooters.h"
#include "report/ReportExport.h"
#include "support/Clock.h"
#include "support/Environment.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>

int TForm1::RadioGroup1ItemIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (RadioItems[i]->isChecked())
            return i;
    return -1;
}

void TForm1::SetRadioGroup1ItemIndex(int index)
{
    if (index >= 0 && index < 3 && !RadioItems[index]->isChecked())
        RadioItems[index]->click();
}

void TForm1::RadioGroup1Click()
{
    const int item = RadioGroup1ItemIndex();
    if (item != 0 && item != 1)
        return; // the period of the two date pickers
    if (m_settingPeriod)
        return;
    m_settingPeriod = true;
    // With no month chosen yet, the current month is used, and shown.
    if (ComboBox1->currentIndex() < 0) {
        const QDate today = Clock::today();
        ComboBox1->setCurrentIndex(today.month() - 1);
        SpinEdit3->SetValue(today.year());
    }
    const int year = SpinEdit3->Value();
    const int month = ComboBox1->currentIndex() + 1;
    const ReportPeriod period =
        item == 0 ? decadePeriod(year, month, SpinEdit2->Value()) : monthPeriod(year, month);
    DateTimePicker1->SetDate(period.from);
    DateTimePicker2->SetDate(period.to);
    m_settingPeriod = false;
}

ReportTable TForm1::reportTableOf(std::vector<ReportColumn> columns) const
{
    ReportTable table;
    table.period = m_reportPeriod;
    table.thresholds = reportThresholds();
    table.filter = Query2->Filter();
    table.columns = std::move(columns);
    table.rows = readReportRows(*Query2, table.columns);
    return table;
}

ReportTable TForm1::shownReport() const
{
    std::vector<ReportColumn> columns;
    for (int i = 0; i < AdDBGrid2->Columns()->Count(); ++i) {
        const TColumn* column = AdDBGrid2->Columns()->Items(i);
        if (!column->Visible() || !Query2->FindField(column->FieldName()))
            continue;
        columns.push_back({column->FieldName(), column->Title()->Caption(),
                           reportColumnKind(column->FieldName())});
    }
    return reportTableOf(std::move(columns));
}

void TForm1::setSizeUnit(SizeUnit unit)
{
    m_sizeUnit = unit;
    const int index = int(unit);
    if (SizeUnits && index < SizeUnits->actions().size())
        SizeUnits->actions().at(index)->setChecked(true);
    AdDBGrid2->Repaint();
    updateReportSummary();
}

void TForm1::updateReportSummary()
{
    TAdSFooter* totals =
        AdDBGrid2->Footers()->Count() > 0 ? AdDBGrid2->Footers()->GetFooter(0) : nullptr;
    if (!Query2->Active()) {
        if (totals)
            totals->SetCaption(QString());
        ReportStatus->clear();
        return;
    }
    const ReportTable table = shownReport();
    if (totals)
        totals->SetCaption(QLatin1Char(' ') + totalsText(table, m_sizeUnit));
    const QString filter = Query2->Filter();
    ReportStatus->setText(
        QStringLiteral("Строк: %1; период %2; фильтр: %3")
            .arg(table.rows.size())
            .arg(periodText(m_reportPeriod), filter.isEmpty() ? QStringLiteral("нет") : filter));
}

void TForm1::BitBtn3Click()
{
    if (!Query2->Active())
        throw EDatabaseError(QStringLiteral("Отчёт не сформирован: нечего записывать"));
    const ReportTable table = shownReport();
    const QString proposed =
        QDir::current().filePath(QStringLiteral("Трафик %1_%2.csv")
                                     .arg(table.period.from.toString(QStringLiteral("yyyy-MM-dd")),
                                          table.period.to.toString(QStringLiteral("yyyy-MM-dd"))));
    int type = 0;
    const QString path = askSaveFileName(
        this, QStringLiteral("Записать отчёт"), proposed,
        {{QStringLiteral("Текст CSV для электронных таблиц (*.csv)"), {QStringLiteral("csv")}},
         {QStringLiteral("Страница HTML (*.html)"),
          {QStringLiteral("html"), QStringLiteral("htm")}}},
        &type);
    if (path.isEmpty())
        return;
    const bool asHtml = type == 1;
    WaitCursor wait;
    if (asHtml)
        writeReportHtml(table, path, m_sizeUnit);
    else
        writeReportCsv(table, path);
}

void TForm1::BitBtn1Click()
{
    if (!Query2->Active())
        throw EDatabaseError(QStringLiteral("Отчёт не сформирован: нечего печатать"));
    const ReportTable table = shownReport();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(reportHeading(table).first());
    // Without a printer the preview still shows, and prints to a PDF file.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    const SizeUnit unit = m_sizeUnit;
    // The charts follow the table, each on a page of its own. What they are
    // drawn from is read here, where a failure is reported; the preview
    // draws them inside Qt's own calls, where nothing may be thrown.
    std::vector<ReportFigure> figures;
    Charts->prepare();
    if (Charts->hasCharts())
        for (TrafficChartKind kind :
             {TrafficChartKind::People, TrafficChartKind::Sites, TrafficChartKind::Daily})
            figures.push_back([this, kind](QPainter& painter, const QRectF& target) {
                try {
                    Charts->renderChart(kind, painter, target);
                } catch (const std::exception& e) {
                    painter.drawText(target, Qt::AlignCenter | Qt::TextWordWrap, errorMessage(e));
                }
            });
    Environment::current().part<WindowDialogs>().printPreview(
        this, printer,
        [&table, unit, &figures](QPrinter* target) { printReport(table, unit, *target, figures); });
}

QString reportOrderOf(const TQuery& query)
{
    const QString sql = query.SQLText().toUpper();
    const qsizetype at = sql.lastIndexOf(QLatin1String("ORDER BY"));
    if (at < 0)
        return QString();
    return validReportOrder(sql.mid(at + 8));
}

QString validReportOrder(const QString& order)
{
    QStringList columns;
    for (const ReportColumn& column : reportColumns())
        columns << column.field.toUpper();
    QStringList words;
    for (const QString& word : order.split(QLatin1Char(','))) {
        const QString name = word.trimmed().toUpper();
        if (!columns.contains(name) || words.contains(name))
            return QString();
        words << name;
    }
    return words.join(QLatin1Char(','));
}
