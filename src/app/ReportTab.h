#pragma once

#include "app/ReportPrinting.h"
#include "data/sql/TableCache.h"
#include "report/ReportCharts.h"
#include "report/ReportFormat.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LongWork;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class TAdDBGrid;
class TDataSource;
class TDateTimePicker;
class TFormStorage;
class TPanel;
class TQuery;
class TSpinEdit;
class ReportDataLink;

// The tab "Отчёт по трафику" (TabSheet2): the period and thresholds, the
// report grid with its totals, saving and printing. It owns the report's
// query and its data source; the log folder is asked of the window.
class ReportTab : public QWidget
{
    Q_OBJECT

public:
    ReportTab(std::function<QString()> logDirectory, QWidget* parent = nullptr);
    ~ReportTab() override;

    // Where reports run: on a thread of their own with progress and
    // "Прервать" in the window's status bar. Without one, a report runs on
    // the calling thread.
    void setLongWork(LongWork* work);
    // What "Распечатать" prints after the table, one page each.
    void setPrintedFigures(std::function<std::vector<ReportFigure>()> figures);
    // Registers the period, the thresholds, the report grid's layout, order
    // and size unit with the window's settings.
    void storeSettings(TFormStorage& storage);
    // Closes the report and lets go of the files it read.
    void closeReport();

    // --- handlers -------------------------------------------------------------
    void BitBtn2Click();
    // "Записать...": the report as the grid shows it, as CSV, HTML or XLSX.
    void BitBtn3Click();
    // "Распечатать": a preview of the report and its charts.
    void BitBtn1Click();
    void CheckBox2Click();
    void ApplyReportThresholds();
    // The threshold controls' state.
    ReportThresholds reportThresholds() const;
    // A period item was chosen, or the decade, month or year of the chosen
    // one changed: the date pickers take the decade's or month's days.
    void RadioGroup1Click();
    // The chosen period item, 0 to 2.
    int RadioGroup1ItemIndex() const;
    void SetRadioGroup1ItemIndex(int index);

    // The report as the grid shows it: the rows after the filter in the
    // grid's order, the shown columns in the grid's order with their titles.
    ReportTable shownReport() const;
    // The report's rows as the grid holds them (after the filter, in its
    // order) with every report column, shown or not; none while no report.
    std::optional<ReportTable> chartRows() const;
    // The traffic per day of the report last built, from the files it read.
    DailyTraffic dailyTraffic();
    // The period of the report last built.
    ReportPeriod reportPeriod() const { return m_reportPeriod; }
    // The unit of the report grid's byte columns.
    SizeUnit sizeUnit() const { return m_sizeUnit; }
    void setSizeUnit(SizeUnit unit);
    // Rewrites the report grid's totals line and the status line.
    void updateReportSummary();
    // The totals under the rows, whole at the grid's width: on one line
    // when it fits, else broken between its parts onto as many lines as
    // they need, the footer as high as its lines.
    void layOutTotals();
    // The report's rows changed as a whole: totals, status line, then
    // rowsChanged().
    void reportRowsChanged();
    // Selects the rows whose `field` holds `value`, makes the first current
    // and scrolls it to the top. Returns how many there are.
    int selectRows(const QString& field, const QString& value);

    // --- components, by their design names --------------------------------------
    TPanel* Panel1 = nullptr;
    TDateTimePicker* DateTimePicker1 = nullptr;
    TDateTimePicker* DateTimePicker2 = nullptr;
    TDateTimePicker* DateTimePicker3 = nullptr;
    TDateTimePicker* DateTimePicker4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    TSpinEdit* SpinEdit1 = nullptr;
    TSpinEdit* SpinEdit2 = nullptr;
    TSpinEdit* SpinEdit3 = nullptr;
    TSpinEdit* SpinEdit4 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* RadioItems[3] = {nullptr, nullptr, nullptr};
    QComboBox* ComboBox1 = nullptr;
    TAdDBGrid* AdDBGrid2 = nullptr;
    QLabel* ReportStatus = nullptr; // for the window's status bar: rows, period, filter
    QMenu* SizeMenu = nullptr;      // in the report grid's command menu
    QActionGroup* SizeUnits = nullptr;
    TQuery* Query2 = nullptr; // the report; its text is built by "Сформировать"
    TDataSource* DataSource1 = nullptr;

signals:
    // A report is about to be built: what showed the last one starts anew.
    void reportChanged();
    // The report's rows changed as a whole (built, closed, filtered, re-sorted).
    void rowsChanged();

protected:
    // A new width of the report grid's rows lays the totals out again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The totals footer's margins and its height for one line.
    static constexpr int kTotalsMargin = 2;
    static constexpr int kTotalsLineHeight = 19;
    // Room kept right of the panel's controls.
    static constexpr int kPanelMargin = 3;

    // Building the tab from its design values (ReportTabDesign.cpp).
    void createPeriodGroup();
    void placePeriodControls();
    void createCommands();
    void createThresholds();
    void fitPanelWidth();
    // The grid's shown columns of the report, in its order with their
    // titles; without the text columns unless `withText`.
    std::vector<ReportColumn> shownColumns(bool withText) const;
    // Runs the report's statement as a long work (see setLongWork).
    LocalSqlResult runReport(const QString& directory, const QString& sql,
                             const TableOpener& opener);
    void createReportGrid();
    void createReportSummary();
    void createSizeMenu();
    void connectHandlers();

    // The report's rows in the grid's view order, with the given columns,
    // and the period, thresholds and filter they were made for.
    ReportTable reportTableOf(std::vector<ReportColumn> columns) const;

    std::function<QString()> m_logDirectory;
    std::function<std::vector<ReportFigure>()> m_printedFigures;
    // The period and the log folder of the report last built.
    ReportPeriod m_reportPeriod;
    QString m_reportLogDirectory;
    // The files the report last built read: re-sorting it and its charts'
    // per-day grouping read the same snapshot, the log mapped once.
    TableCache m_reportTables;
    LongWork* m_longWork = nullptr;
    SizeUnit m_sizeUnit = SizeUnit::Bytes;
    QString m_totalsText; // the totals on one line; "" while no report
    // Set while the period controls are set from code.
    bool m_settingPeriod = false;
    std::unique_ptr<ReportDataLink> m_reportLink;
};

// The report query's property that keeps the sort order restored from the
// settings until the report is first built.
inline const char* const kRestoredReportOrder = "restoredOrder";

// The report columns a query's ORDER BY names, as "TIMEALL,SITE"; "" when
// it has none.
QString reportOrderOf(const TQuery& query);
// The order text when it names report columns only, separated by ","; ""
// otherwise (the report's own order is used then).
QString validReportOrder(const QString& order);
