#pragma once

#include "data/sql/TableCache.h"
#include "report/ReportFormat.h"

#include <QMainWindow>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class TAdDBGrid;
class TDBCtrlGrid;
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;
class TDBNavigator;
class TDataSet;
class TDataSource;
class TDateTimePicker;
class TFormStorage;
class TPanel;
class TQuery;
class TSpinEdit;
class TTable;
class TrafficCharts;
class ReportDataLink;

// The main window: the proxy's log with its post-processing, the traffic
// report, and the staff list with the IP-address map, on three tabs.
// It owns its datasets, data sources and controls.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The directory of the proxy's history.dbf, with a trailing separator.
    QString LogDirectory() const { return m_logDirectory; }

    // --- handlers -------------------------------------------------------------
    void FormCreate();
    void N4Click();
    void Button2Click();
    void Button3Click();
    void CheckBox1Click();
    void CheckBox4Click();
    void BitBtn2Click();
    void CheckBox2Click();
    void ApplyReportThresholds();
    // The threshold controls' state.
    ReportThresholds reportThresholds() const;

    // --- report tab: period presets, totals, saving, printing (ReportTab.cpp)
    // A period item was chosen, or the decade, month or year of the chosen
    // one changed: the date pickers take the decade's or month's days.
    void RadioGroup1Click();
    // The chosen period item, 0 to 2.
    int RadioGroup1ItemIndex() const;
    void SetRadioGroup1ItemIndex(int index);
    void BitBtn3Click();
    void BitBtn1Click();
    // The report as the grid shows it: the rows after the filter in the
    // grid's order, the shown columns in the grid's order with their titles.
    ReportTable shownReport() const;
    // The unit of the report grid's byte columns.
    SizeUnit sizeUnit() const { return m_sizeUnit; }
    void setSizeUnit(SizeUnit unit);
    // Rewrites the report grid's totals line and the status line.
    void updateReportSummary();

    // --- charts tab (ChartsTab.cpp) ----------------------------------------------
    // The report's rows as the grid holds them (after the filter, in its
    // order) with every report column, shown or not; none while no report.
    std::optional<ReportTable> chartRows() const;
    // The report's rows changed as a whole: totals, status line and charts.
    void reportRowsChanged();
    // "Сохранить как картинку...": the current chart as PNG or SVG.
    void ChartsSaveClick();
    // A chart's bar was clicked: the report rows whose `field` holds `value`
    // are selected in the report grid, the first made current, and the
    // report tab shown.
    void selectReportRows(const QString& field, const QString& value);

    // --- menus and the log folder (MainWindowMenu.cpp) --------------------------------
    // "Папка журнала прокси-сервера...": a folder dialog; the chosen folder
    // is stored at once and the log reopened from it.
    void N5Click();
    // Sets the log folder, stores it and reopens the log.
    void setLogDirectory(const QString& directory);
    // "О программе".
    void N6Click();
    // The settings file in use.
    QString settingsFileName() const;
    // Shows or hides the log tab's notice of a missing log.
    void updateLogNotice();
    void DBCtrlGrid1Enter();
    void DBCtrlGrid1Exit();
    void Query1CalcFields(TDataSet* dataSet);

    // --- components, by their design names --------------------------------------
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr; // "Диаграммы"
    QStatusBar* StatusBar1 = nullptr;
    QMenu* N1 = nullptr;
    QAction* N4 = nullptr;
    QAction* N3 = nullptr;
    QAction* N2 = nullptr;
    QAction* N5 = nullptr; // "Папка журнала прокси-сервера..."
    QAction* N6 = nullptr; // "О программе"

    // Log tab
    TPanel* LogNotice = nullptr; // shown while the log is not open
    QLabel* LogNoticeLabel = nullptr;
    QPushButton* LogNoticeButton = nullptr;
    TPanel* Panel4 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    TAdDBGrid* AdDBGrid1 = nullptr;
    TPanel* Panel5 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    TDBGrid* DBGrid2 = nullptr;

    // Report tab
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
    QLabel* ReportStatus = nullptr; // in the status bar: rows, period, filter
    QMenu* SizeMenu = nullptr;      // in the report grid's command menu
    QActionGroup* SizeUnits = nullptr;

    // Charts tab
    TrafficCharts* Charts = nullptr;

    // Settings tab
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TDBNavigator* DBNavigator1 = nullptr;
    TPanel* HeaderIP = nullptr;
    TPanel* HeaderOwner = nullptr;
    TDBCtrlGrid* DBCtrlGrid1 = nullptr;
    TDBEdit* DBEdit1 = nullptr;
    TDBLookupComboBox* DBLookupComboBox2 = nullptr;
    TDBNavigator* DBNavigator2 = nullptr;

    // Datasets and their sources
    TQuery* Query1 = nullptr;
    TQuery* Query2 = nullptr;
    TQuery* Query3 = nullptr;
    TTable* Table2 = nullptr;
    TTable* Table3 = nullptr;
    TDataSource* DataSource1 = nullptr;
    TDataSource* DataSource2 = nullptr;
    TDataSource* DataSource3 = nullptr;
    TDataSource* DataSource4 = nullptr;
    TDataSource* DataSource5 = nullptr;

    TFormStorage* FormStorage1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Building the window from its design values (LogTab.cpp).
    void createDataSets();
    void createMenu();
    void createLogTab();
    void createReportTab();
    void createSettingsTab();
    void createChartsTab();
    void createStorage();
    void createLogNotice();
    void createReportSummary();
    // The report's rows in the grid's view order, with the given columns,
    // and the period, thresholds and filter they were made for.
    ReportTable reportTableOf(std::vector<ReportColumn> columns) const;
    void FormClose();
    // Another program shrank or replaced the log: says so once, after the
    // handler that noticed it has ended.
    void logShrunk(const QString& fileName, int records);
    // Shows the pass's progress or result in Label4 at once.
    void showPassProgress(const QString& caption);
    // Asks before a staff table's file that is gone is written anew
    // (BeforePost and BeforeDelete of Table2 and Table3).
    void confirmStaffTableFile(TDataSet* table);

    QString m_logDirectory;
    bool m_logShrinkPending = false;
    // Where CheckBox1 stood before Label4 first pushed it aside (-1: not yet).
    int m_checkBox1Left = -1;
    // The period and the log folder of the report last built.
    ReportPeriod m_reportPeriod;
    QString m_reportLogDirectory;
    // The files the report last built read: re-sorting it and its charts'
    // per-day grouping read the same snapshot, the log mapped once.
    TableCache m_reportTables;
    SizeUnit m_sizeUnit = SizeUnit::Bytes;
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

// The log directory setting as a prefix of the log's file name: a folder
// written without its trailing separator gets one (an empty setting, the
// working folder, stays empty).
QString withTrailingSeparator(const QString& directory);
