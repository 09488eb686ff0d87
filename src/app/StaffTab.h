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

// The tab "Настройки" (TabSheet3): the staff list (users.db), the map of
// IP addresses to staff members (ip.db) and the map of logins to staff
// members (login.db, for logs that name their users' logins), the
// program's own Paradox tables in the working folder. It owns the tables
// and their data sources.
class StaffTab : public QWidget
{
    Q_OBJECT

public:
    explicit StaffTab(QWidget* parent = nullptr);

    // Makes the tables when they do not exist yet (a fresh install) and
    // opens those that are closed. Throws on the first failure.
    void openTables();
    // Keeps a row being typed (an untouched new row is dropped) and closes
    // the tables; a failed write is reported and the table closes all the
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

    // The login map, below the staff list, built as the IP map is.
    QGroupBox* LoginMapBox = nullptr;
    TPanel* HeaderLogin = nullptr;
    TPanel* HeaderLoginOwner = nullptr;
    TDBCtrlGrid* LoginGrid = nullptr;
    TDBEdit* LoginEdit = nullptr;
    TDBLookupComboBox* LoginOwnerBox = nullptr;
    TDBNavigator* LoginNavigator = nullptr;
    TTable* LoginTable = nullptr;
    TDataSource* LoginSource = nullptr;

private:
    // The login map's columns and rows: a login is often longer than an
    // address; the owner box is the IP map's.
    static constexpr int kLoginColumn = 121;
    static constexpr int kOwnerColumn = 232;
    static constexpr int kLoginRows = 6;

    void createTables();
    // A map of a key (an address, a login) to staff members: the table with
    // its owner lookup on the staff list.
    TTable* createMapTable(const char* name, const QString& file, const QString& keyField,
                           int keyWidth);
    void createStaffList();
    void createAddressMap();
    void createLoginMap();
    // Asks before a staff table's file that is gone is written anew
    // (BeforePost and BeforeDelete of each table).
    void confirmStaffTableFile(TDataSet* table);
};
