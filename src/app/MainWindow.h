#pragma once

#include <QMainWindow>

class ChartsTab;
class LogTab;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class LongWork;
class QStatusBar;
class QTabWidget;
class QWidget;
class ReportTab;
class StaffTab;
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

// The main window: the menus, the settings and the assembly of its four
// tabs, each a class of its own that owns its controls and datasets: the
// proxy's log (LogTab), the traffic report (ReportTab), its charts
// (ChartsTab) and the staff list with the IP-address and login maps
// (StaffTab).
// The components and handlers keep their design names here too, pointing
// at the tab that owns them.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    LogTab* logTab() const { return m_logTab; }
    ReportTab* reportTab() const { return m_reportTab; }
    ChartsTab* chartsTab() const { return m_chartsTab; }
    StaffTab* staffTab() const { return m_staffTab; }

    // The directory of the proxy's history.dbf, with a trailing separator.
    QString LogDirectory() const;

    // --- handlers -------------------------------------------------------------
    // Opens the staff tables and the log; a failure is said and skips the
    // remaining opens, and the window opens all the same.
    void FormCreate();
    void N4Click();
    // "Папка журнала прокси-сервера...": a folder dialog; the chosen folder
    // is stored at once and the log reopened from it.
    void N5Click();
    // "О программе".
    void N6Click();
    // Sets the log folder, stores it and reopens the log.
    void setLogDirectory(const QString& directory);
    // The settings file in use.
    QString settingsFileName() const;
    // A chart's bar was clicked: the report rows whose `field` holds `value`
    // are selected in the report grid, the first made current, and the
    // report tab shown.
    void selectReportRows(const QString& field, const QString& value);

    // The tabs' handlers under their design names.
    void Button2Click();
    void Button3Click();
    void CheckBox1Click();
    void CheckBox4Click();
    void Query1CalcFields(TDataSet* dataSet);
    void BitBtn2Click();
    void CheckBox2Click();
    void ApplyReportThresholds();
    void DBCtrlGrid1Enter();
    void DBCtrlGrid1Exit();

    // --- components, by their design names --------------------------------------
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // the log tab
    QWidget* TabSheet2 = nullptr; // the report tab
    QWidget* TabSheet3 = nullptr; // the staff tab, "Настройки"
    QWidget* TabSheet4 = nullptr; // the charts tab, "Диаграммы"
    QStatusBar* StatusBar1 = nullptr;
    LongWork* LongWork1 = nullptr; // progress and "Прервать" of a report or a pass
    QMenu* N1 = nullptr;
    QAction* N4 = nullptr;
    QAction* N3 = nullptr;
    QAction* N2 = nullptr;
    QAction* N5 = nullptr; // "Папка журнала прокси-сервера..."
    QAction* N6 = nullptr; // "О программе"
    TFormStorage* FormStorage1 = nullptr;

    // Log tab
    TPanel* LogNotice = nullptr;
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
    TQuery* Query1 = nullptr;
    TQuery* Query3 = nullptr;
    TDataSource* DataSource4 = nullptr;
    TDataSource* DataSource5 = nullptr;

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
    TQuery* Query2 = nullptr;
    TDataSource* DataSource1 = nullptr;

    // Charts tab
    TrafficCharts* Charts = nullptr;

    // Staff tab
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
    TTable* Table2 = nullptr;
    TTable* Table3 = nullptr;
    TDataSource* DataSource2 = nullptr;
    TDataSource* DataSource3 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenu();
    void createTabs(const QString& logDirectory);
    void createStatusBar();
    void createStorage();
    // The stored log folder, or the default one; settings that cannot be
    // read are said here.
    QString storedLogDirectory();
    // Points the design names at the tabs' components.
    void nameComponents();
    void FormClose();

    LogTab* m_logTab = nullptr;
    bool m_closeAfterWork = false; // the window was asked to close while work ran
    ReportTab* m_reportTab = nullptr;
    ChartsTab* m_chartsTab = nullptr;
    StaffTab* m_staffTab = nullptr;
};
