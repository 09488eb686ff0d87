#pragma once

#include <QWidget>

class QGroupBox;
class TDBCtrlGrid;
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;
class TDBNavigator;
class TDataSet;
class TDataSource;
class TPanel;
class TTable;

// The tab "Настройки" (TabSheet3): the staff list (users.db) and the map of
// IP addresses to staff members (ip.db), the program's own Paradox tables
// in the working folder. It owns both tables and their data sources.
class StaffTab : public QWidget
{
    Q_OBJECT

public:
    explicit StaffTab(QWidget* parent = nullptr);

    // Makes the tables when they do not exist yet (a fresh install) and
    // opens those that are closed. Throws on the first failure.
    void openTables();
    // Keeps a row being typed (an untouched new row is dropped) and closes
    // both tables; a failed write is reported and the table closes all the
    // same.
    void closeTables();

    void DBCtrlGrid1Enter();
    void DBCtrlGrid1Exit();

    // --- components, by their design names --------------------------------------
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
    TTable* Table2 = nullptr; // the staff list, ordered by Code
    TTable* Table3 = nullptr; // the IP-address map
    TDataSource* DataSource2 = nullptr;
    TDataSource* DataSource3 = nullptr;

private:
    void createTables();
    void createStaffList();
    void createAddressMap();
    // Asks before a staff table's file that is gone is written anew
    // (BeforePost and BeforeDelete of Table2 and Table3).
    void confirmStaffTableFile(TDataSet* table);
};
