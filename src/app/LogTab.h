#pragma once

#include <QWidget>

class LongWork;
class QCheckBox;
class QLabel;
class QPushButton;
class TAdDBGrid;
class TDBGrid;
class TDataSet;
class TDataSource;
class TFormStorage;
class TPanel;
class TQuery;

// The tab "Log-файл Proxy-сервера" (TabSheet1): the proxy's log with its
// derived values, the post-processing pass over it, and the whole table as
// stored. It owns the log's queries and their data sources.
class LogTab : public QWidget
{
    Q_OBJECT

public:
    // The log is not opened here; see setLogDirectory and openLog.
    explicit LogTab(const QString& logDirectory, QWidget* parent = nullptr);

    // The folder of the log (history.dbf or Squid's access.log), with a
    // trailing separator.
    QString logDirectory() const { return m_logDirectory; }
    // Closes the log, points both queries at `directory` (already ending in
    // a separator) and opens the log again, and the stored table when it is
    // shown. Throws what the open throws; the notice is updated either way.
    void setLogDirectory(const QString& directory);
    // Opens the log query when it is closed.
    void openLog();
    void closeLog();
    // Shows or hides the notice of a log that is not open, and updates the
    // log's status (updateLogStatus).
    void updateLogNotice();
    // Which log the folder holds ("dBase (history.dbf)", "Squid (access.log)").
    QString logKindText() const;
    // Says which log is read and how many of its lines were skipped
    // (LogStatus); a Squid log disables the pass and says
    // why in SquidNote.
    void updateLogStatus();
    // Registers the grids' column layouts with the window's settings.
    void storeSettings(TFormStorage& storage);
    // Where a long pass shows its progress and can be stopped; without
    // one, the pass runs to its end.
    void setLongWork(LongWork* work);

    // --- handlers -------------------------------------------------------------
    void Button2Click();
    void Button3Click();
    void CheckBox1Click();
    void CheckBox4Click();
    void Query1CalcFields(TDataSet* dataSet);

    // --- components, by their design names --------------------------------------
    TPanel* LogNotice = nullptr; // shown while the log is not open
    QLabel* LogNoticeLabel = nullptr;
    QPushButton* LogNoticeButton = nullptr;
    TPanel* Panel4 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* SquidNote = nullptr; // why the pass does not run on a Squid log
    QLabel* LogStatus = nullptr; // the window's status bar shows it
    TAdDBGrid* AdDBGrid1 = nullptr;
    TPanel* Panel5 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    TDBGrid* DBGrid2 = nullptr;
    TQuery* Query1 = nullptr; // the log, types 4, 5 and 14, with the derived values
    TQuery* Query3 = nullptr; // the whole table as stored
    TDataSource* DataSource4 = nullptr;
    TDataSource* DataSource5 = nullptr;

signals:
    // "Указать папку журнала..." on the notice.
    void logFolderRequested();

private:
    void createQueries();
    // The queries' statements for the log the folder holds now (closed ones only).
    void chooseLogSql();
    void createNotice();
    void createCommands();
    void createLogGrid();
    void createTableView();
    void connectHandlers();
    // Another program shrank or replaced the log: says so once, after the
    // handler that noticed it has ended.
    void logShrunk(const QString& fileName, int records);
    // Shows the pass's progress or result in Label4 at once.
    void showPassProgress(const QString& caption);

    QString m_logDirectory;
    LongWork* m_longWork = nullptr;
    bool m_logShrinkPending = false;
    // Where CheckBox1 stood before Label4 first pushed it aside (-1: not yet).
    int m_checkBox1Left = -1;
};
