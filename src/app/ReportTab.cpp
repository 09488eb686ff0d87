#include "app/ReportTab.h"

#include "app/ReportDataLink.h"
#include "app/ReportPrinting.h"
#include "app/SaveFileTypes.h"
#include "app/WindowDialogs.h"
#include "controls/DateTimePicker.h"
#include "controls/LongWork.h"
#include "controls/SpinEdit.h"
#include "controls/WaitCursor.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "grid/GridFooters.h"
#include "report/LogSource.h"
#include "report/ReportExport.h"
#include "report/ReportQuery.h"
#include "report/ReportXlsx.h"
#include "report/StaffMatch.h"
#include "support/Clock.h"
#include "support/Environment.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>

int ReportTab::RadioGroup1ItemIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (RadioItems[i]->isChecked())
            return i;
    return -1;
}

void ReportTab::SetRadioGroup1ItemIndex(int index)
{
    if (index >= 0 && index < 3 && !RadioItems[index]->isChecked())
        RadioItems[index]->click();
}

void ReportTab::RadioGroup1Click()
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

ReportTable ReportTab::reportTableOf(std::vector<ReportColumn> columns) const
{
    ReportTable table;
    table.period = m_reportPeriod;
    table.thresholds = reportThresholds();
    table.filter = Query2->Filter();
    table.columns = std::move(columns);
    table.rows = readReportRows(*Query2, table.columns);
    return table;
}

std::vector<ReportColumn> ReportTab::shownColumns(bool withText) const
{
    std::vector<ReportColumn> columns;
    for (int i = 0; i < AdDBGrid2->Columns()->Count(); ++i) {
        const TColumn* column = AdDBGrid2->Columns()->Items(i);
        if (!column->Visible() || !Query2->FindField(column->FieldName()))
            continue;
        const ReportColumnKind kind = reportColumnKind(column->FieldName());
        if (withText || kind != ReportColumnKind::Text)
            columns.push_back({column->FieldName(), column->Title()->Caption(), kind});
    }
    return columns;
}

ReportTable ReportTab::shownReport() const
{
    return reportTableOf(shownColumns(true));
}

void ReportTab::setSizeUnit(SizeUnit unit)
{
    m_sizeUnit = unit;
    const int index = int(unit);
    if (SizeUnits && index < SizeUnits->actions().size())
        SizeUnits->actions().at(index)->setChecked(true);
    AdDBGrid2->Repaint();
    updateReportSummary();
}

void ReportTab::updateReportSummary()
{
    if (!Query2->Active()) {
        m_totalsText.clear();
        layOutTotals();
        ReportStatus->clear();
        return;
    }
    // The totals read the shown numeric columns only, summed as they are
    // read: a large log's report has hundreds of thousands of rows, and
    // copying them would hold the window up.
    const std::vector<ReportColumn> columns = shownColumns(false);
    m_totalsText =
        QLatin1Char(' ') + totalsText(columns, reportColumnTotals(*Query2, columns), m_sizeUnit);
    layOutTotals();
    const QString filter = Query2->Filter();
    ReportStatus->setText(
        QStringLiteral("Строк: %1; период %2; фильтр: %3")
            .arg(Query2->ViewCount())
            .arg(periodText(m_reportPeriod), filter.isEmpty() ? QStringLiteral("нет") : filter));
}

void ReportTab::layOutTotals()
{
    TAdSFooter* totals =
        AdDBGrid2->Footers()->Count() > 0 ? AdDBGrid2->Footers()->GetFooter(0) : nullptr;
    if (!totals)
        return;
    // The room the footer's text has: the grid's width inside its margins.
    const QFontMetrics fm(totals->Font().font());
    const int room = AdDBGrid2->viewport()->width() - 1 - kTotalsMargin;
    // Whole parts ("Входящий трафик 1 234") on as many lines as they need.
    QStringList lines;
    for (const QString& part : m_totalsText.split(QStringLiteral("; "))) {
        const QString joined = lines.isEmpty() ? part : lines.last() + QStringLiteral("; ") + part;
        if (lines.isEmpty())
            lines << part;
        else if (fm.horizontalAdvance(joined) <= room)
            lines.last() = joined;
        else {
            lines.last() += QLatin1Char(';');
            lines << QLatin1Char(' ') + part;
        }
    }
    totals->SetCaption(lines.join(QLatin1Char('\n')));
    totals->SetHeight(
        std::max<int>(kTotalsLineHeight, int(lines.size()) * fm.height() + 2 * kTotalsMargin));
}

bool ReportTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == AdDBGrid2->viewport() && event->type() == QEvent::Resize &&
        !m_totalsText.isEmpty())
        layOutTotals();
    return QWidget::eventFilter(watched, event);
}

void ReportTab::BitBtn3Click()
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
          {QStringLiteral("html"), QStringLiteral("htm")}},
         {QStringLiteral("Книга Excel (*.xlsx)"), {QStringLiteral("xlsx")}}},
        &type);
    if (path.isEmpty())
        return;
    WaitCursor wait;
    switch (type) {
    case 1:
        writeReportHtml(table, path, m_sizeUnit);
        break;
    case 2:
        writeReportXlsx(table, path);
        break;
    default:
        writeReportCsv(table, path);
        break;
    }
}

void ReportTab::BitBtn1Click()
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
    // The charts follow the table, each on a page of its own.
    const std::vector<ReportFigure> figures =
        m_printedFigures ? m_printedFigures() : std::vector<ReportFigure>{};
    Environment::current().part<WindowDialogs>().printPreview(
        this, printer,
        [&table, unit, &figures](QPrinter* target) { printReport(table, unit, *target, figures); });
}

void ReportTab::setPrintedFigures(std::function<std::vector<ReportFigure>()> figures)
{
    m_printedFigures = std::move(figures);
}

void ReportTab::closeReport()
{
    Query2->Close();
    m_reportTables.reset({});
}

void ReportTab::BitBtn2Click()
{
    WaitCursor wait;
    const QDate d1 = DateTimePicker1->Date();
    const QDate d2 = DateTimePicker2->Date();
    // The order the grid shows (by title clicks, or restored at start) is
    // kept; without one, the report's own order, by time.
    QString order = Query2->SQL().isEmpty() ? Query2->property(kRestoredReportOrder).toString()
                                            : reportOrderOf(*Query2);
    if (order.isEmpty() || order.compare(QLatin1String("TimeAll"), Qt::CaseInsensitive) == 0)
        order = QStringLiteral("TimeAll");
    const QString logDirectory = m_logDirectory();
    const ReportPeriod period{d1, d2};
    // The files are read anew for the new report; its re-sorting and the
    // charts' per-day series read what it read. The report is built aside:
    // the grid keeps the last one until the new one is there, and keeps it
    // when the new one is stopped (EAbort goes on to the handler, which
    // says nothing). A missing or unreadable table, or a date the engine
    // cannot read, empties the grid and is said (by the button's handler):
    // the last report would pass for the new period's.
    TableCache tables(LogSource::reportOpener(period));
    tables.reset({LogSource::tablePath(logDirectory)});
    LocalSqlResult result;
    std::exception_ptr failure;
    QString sql;
    try {
        // The login map is joined only when it has entries: a log whose
        // logins nobody maps is reported by the text the report always had.
        // A login map that cannot be read is said, as a table of the report
        // would be.
        const StaffMatch match = staffMatchIn(Query2->DatabaseName());
        sql = reportSql(logDirectory, period, order, match);
        result = runReport(Query2->DatabaseName(), sql, tables.opener());
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }

    Query2->Close();
    Query2->ClearSQL();
    m_reportPeriod = period;
    m_reportLogDirectory = logDirectory;
    if (!sql.isEmpty())
        Query2->AddSQL(sql);
    m_reportTables = std::move(tables);
    Query2->SetTableOpener(m_reportTables.opener());
    emit reportChanged();
    if (failure)
        std::rethrow_exception(failure);
    Query2->OpenResult(std::move(result));
}

void ReportTab::setLongWork(LongWork* work)
{
    m_longWork = work;
    // A re-sort (a title click) runs the report again: as long, as stoppable.
    Query2->SetRunner(
        [this](const QString& directory, const QString& sql, bool, const TableOpener& opener) {
            return runReport(directory, sql, opener);
        });
}

LocalSqlResult ReportTab::runReport(const QString& directory, const QString& sql,
                                    const TableOpener& opener)
{
    LocalSqlResult result;
    auto work = [&](WorkProgress& progress) {
        LocalSqlWork how;
        how.progress = &progress;
        result = runLocalSql(directory, sql, false, opener, how);
    };
    if (m_longWork) {
        m_longWork->run(QStringLiteral("Отчёт:"), work);
    } else {
        WorkProgress progress;
        work(progress);
    }
    return result;
}

void ReportTab::CheckBox2Click()
{
    ApplyReportThresholds();
}

void ReportTab::ApplyReportThresholds()
{
    Query2->SetFilter(thresholdFilter(reportThresholds()));
}

ReportThresholds ReportTab::reportThresholds() const
{
    ReportThresholds thresholds;
    thresholds.trafficOn = CheckBox2->isChecked();
    thresholds.kilobytes = SpinEdit1->Value();
    thresholds.timeOn = CheckBox3->isChecked();
    thresholds.seconds = SpinEdit4->Value();
    return thresholds;
}

std::optional<ReportTable> ReportTab::chartRows() const
{
    if (!Query2->Active())
        return std::nullopt;
    return reportTableOf(reportColumns());
}

DailyTraffic ReportTab::dailyTraffic()
{
    return runDailyTraffic(m_reportLogDirectory, Query2->DatabaseName(), m_reportPeriod,
                           m_reportTables.opener());
}

void ReportTab::reportRowsChanged()
{
    updateReportSummary();
    emit rowsChanged();
}

int ReportTab::selectRows(const QString& field, const QString& value)
{
    if (!Query2->Active())
        return 0;
    const TField* key = Query2->FieldByName(field);
    std::vector<int> positions;
    for (int position = 0; position < Query2->ViewCount(); ++position)
        if (Query2->ViewValue(position, key).toString() == value)
            positions.push_back(position);
    if (positions.empty())
        return 0;
    Query2->SetRecNo(positions.front() + 1);
    AdDBGrid2->SelectRows(positions);
    // The first of them at the top: as many of them in view as can be.
    AdDBGrid2->SetTopRow(positions.front());
    return int(positions.size());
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
