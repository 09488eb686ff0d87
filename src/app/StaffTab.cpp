/*
 * Builds the settings tab in code: three Paradox tables with their data sources, then the staff
 * grid, the IP map and the login map that show them. createTables runs first, since every widget
 * binds to one of its data sources and each map's owner lookup reads Table2. Both map grids use
 * the same enter and exit handlers, which hold and release the staff table's controls. Each
 * table's BeforePost and BeforeDelete hooks stop a write to a file that has vanished unless the
 * user agrees to it.
 */
#include "app/StaffTab.h"

#include "app/FormDesign.h"
#include "controls/DBCtrlGrid.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBNavigator.h"
#include "controls/ErrorReport.h"
#include "controls/Panel.h"
#include "controls/UserMessages.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Table.h"
#include "data/TableFile.h"
#include "data/paradox/StaffTables.h"
#include "support/Environment.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>

StaffTab::StaffTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    createTables();
    createStaffList();
    createAddressMap();
    createLoginMap();
}

void StaffTab::createTables()
{
    DataSource2 = named(new TDataSource(this), "DataSource2");
    DataSource3 = named(new TDataSource(this), "DataSource3");
    LoginSource = named(new TDataSource(this), "LoginSource");

    Table2 = named(new TTable(this), "Table2");
    // One check serves both hooks, so a vanished file is caught whether a row is saved or deleted.
    Table2->BeforePost = Table2->BeforeDelete = [this](TDataSet* t) { confirmStaffTableFile(t); };
    Table2->SetTableName(QStringLiteral("users.db"));
    Table2->SetIndexFieldNames(QStringLiteral("Code"));
    Table2->AddField(QStringLiteral("Code"), ftAutoInc)->SetDisplayWidth(6);
    Table2->AddField(QStringLiteral("Name"), ftString, 50)->SetDisplayWidth(60);
    DataSource2->SetDataSet(Table2);

    Table3 = createMapTable("Table3", QString::fromLatin1(StaffTables::kIpFile),
                            QStringLiteral("IP"), 15);
    DataSource3->SetDataSet(Table3);
    LoginTable = createMapTable("LoginTable", QString::fromLatin1(StaffTables::kLoginFile),
                                QStringLiteral("Login"), StaffTables::kLoginWidth);
    LoginSource->SetDataSet(LoginTable);
}

TTable* StaffTab::createMapTable(const char* name, const QString& file, const QString& keyField,
                                 int keyWidth)
{
    auto* table = named(new TTable(this), name);
    table->BeforePost = table->BeforeDelete = [this](TDataSet* t) { confirmStaffTableFile(t); };
    table->SetTableName(file);
    table->AddField(QStringLiteral("Code"), ftAutoInc);
    table->AddField(keyField, ftString, keyWidth);
    // UserCode holds the Code of a staff member in Table2.
    table->AddField(QStringLiteral("UserCode"), ftInteger);
    // UserName is not stored. As a lookup field, it takes the Name of the Table2 row whose Code
    // equals this row's UserCode, so Table2 must exist before any map table is made.
    TField* userName = table->AddField(QStringLiteral("UserName"), ftString, 50, fkLookup);
    userName->SetLookupDataSet(Table2);
    userName->SetKeyFields(QStringLiteral("UserCode"));
    userName->SetLookupKeyFields(QStringLiteral("Code"));
    userName->SetLookupResultField(QStringLiteral("Name"));
    return table;
}

void StaffTab::createStaffList()
{
    GroupBox1 = named(new QGroupBox(QStringLiteral(" Список сотрудников "), this), "GroupBox1");
    GroupBox1->setGeometry(8, 8, 232, 240);
    DBGrid1 = named(new TDBGrid(GroupBox1), "DBGrid1");
    DBGrid1->setGeometry(8, 18, 216, 180);
    DBGrid1->SetDataSource(DataSource2);
    addColumns(DBGrid1, {{"Name", "Фамилия, имя сотрудника", 207}});
    DBNavigator1 = named(new TDBNavigator(GroupBox1), "DBNavigator1");
    // Only the editing buttons are shown, with no buttons for moving between records.
    DBNavigator1->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel});
    DBNavigator1->SetDataSource(DataSource2);
    DBNavigator1->setGeometry(8, 204, 120, 25);
}

void StaffTab::createAddressMap()
{
    GroupBox2 = named(new QGroupBox(QStringLiteral(" Карта IP-адресов "), this), "GroupBox2");
    GroupBox2->setGeometry(248, 8, 345, 240);
    HeaderIP = named(new TPanel(QStringLiteral("IP-адрес"), GroupBox2), "Panel2");
    HeaderIP->setGeometry(8, 18, 89, 18);
    // The headers line up with the grid's columns: the grid sits at x 8 and the combo box at 89
    // within its panel, so the owner column starts at 8 + 89 = 97.
    HeaderOwner = named(new TPanel(QStringLiteral("Владелец"), GroupBox2), "Panel3");
    HeaderOwner->setGeometry(97, 18, 233, 18);

    DBCtrlGrid1 = named(new TDBCtrlGrid(GroupBox2), "DBCtrlGrid1");
    DBCtrlGrid1->SetRowCount(8);
    DBCtrlGrid1->SetPanelWidth(321);
    DBCtrlGrid1->SetPanelHeight(18);
    DBCtrlGrid1->SetDataSource(DataSource3);
    DBCtrlGrid1->move(8, 36);
    // Controls go on the grid's panel(), and their geometry is relative to it, so x 0 and 89 are
    // the two columns of a row.
    DBEdit1 = named(new TDBEdit(DBCtrlGrid1->panel()), "DBEdit1");
    DBEdit1->SetDataSource(DataSource3);
    DBEdit1->SetDataField(QStringLiteral("IP"));
    DBEdit1->setGeometry(0, 0, 89, 18);
    DBLookupComboBox2 = named(new TDBLookupComboBox(DBCtrlGrid1->panel()), "DBLookupComboBox2");
    DBLookupComboBox2->SetDataSource(DataSource3);
    DBLookupComboBox2->SetDataField(QStringLiteral("UserName"));
    DBLookupComboBox2->setGeometry(89, 0, 232, 18);
    // Entering the grid calls DisableControls on Table2 and leaving it calls EnableControls, so
    // the two calls come in pairs.
    DBCtrlGrid1->OnEnter = [this](QObject*) { guarded(this, [this] { DBCtrlGrid1Enter(); }); };
    DBCtrlGrid1->OnExit = [this](QObject*) { guarded(this, [this] { DBCtrlGrid1Exit(); }); };

    DBNavigator2 = named(new TDBNavigator(GroupBox2), "DBNavigator2");
    DBNavigator2->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel});
    DBNavigator2->SetDataSource(DataSource3);
    // The navigator's top follows the grid's size hint and sits 4 pixels under it, so it moves if
    // the row count or row height changes.
    DBNavigator2->setGeometry(8, 36 + DBCtrlGrid1->sizeHint().height() + 4, 120, 25);
}

void StaffTab::createLoginMap()
{
    // Below the staff list: the window has no room for it beside the others.
    LoginMapBox = named(new QGroupBox(QStringLiteral(" Карта логинов "), this), "LoginMapBox");
    HeaderLogin = named(new TPanel(QStringLiteral("Логин"), LoginMapBox), "HeaderLogin");
    HeaderLogin->setGeometry(8, 18, kLoginColumn, 18);
    HeaderLoginOwner =
        named(new TPanel(QStringLiteral("Владелец"), LoginMapBox), "HeaderLoginOwner");
    // The owner header is one pixel wider than its column, as in the IP map, where a 233-wide
    // header tops a 232-wide box.
    HeaderLoginOwner->setGeometry(8 + kLoginColumn, 18, kOwnerColumn + 1, 18);

    LoginGrid = named(new TDBCtrlGrid(LoginMapBox), "LoginGrid");
    LoginGrid->SetRowCount(kLoginRows);
    // The panel is as wide as the two columns together: 121 + 232 = 353.
    LoginGrid->SetPanelWidth(kLoginColumn + kOwnerColumn);
    LoginGrid->SetPanelHeight(18);
    LoginGrid->SetDataSource(LoginSource);
    LoginGrid->move(8, 36);
    LoginEdit = named(new TDBEdit(LoginGrid->panel()), "LoginEdit");
    LoginEdit->SetDataSource(LoginSource);
    LoginEdit->SetDataField(QStringLiteral("Login"));
    LoginEdit->setGeometry(0, 0, kLoginColumn, 18);
    LoginOwnerBox = named(new TDBLookupComboBox(LoginGrid->panel()), "LoginOwnerBox");
    LoginOwnerBox->SetDataSource(LoginSource);
    LoginOwnerBox->SetDataField(QStringLiteral("UserName"));
    LoginOwnerBox->setGeometry(kLoginColumn, 0, kOwnerColumn, 18);
    // As with the IP map, the staff grid's display waits while the focus
    // is in the map.
    LoginGrid->OnEnter = [this](QObject*) { guarded(this, [this] { DBCtrlGrid1Enter(); }); };
    LoginGrid->OnExit = [this](QObject*) { guarded(this, [this] { DBCtrlGrid1Exit(); }); };

    LoginNavigator = named(new TDBNavigator(LoginMapBox), "LoginNavigator");
    LoginNavigator->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel});
    LoginNavigator->SetDataSource(LoginSource);
    // This uses the IP map's spacing: 36 for the grid's top, then the grid's height, then a
    // 4-pixel gap.
    const int navigatorTop = 36 + LoginGrid->sizeHint().height() + 4;
    LoginNavigator->setGeometry(8, navigatorTop, 120, 25);
    // This is set last because it needs the grid's size hint. The box starts 9 pixels below the
    // staff list, is 8 pixels wider than the grid on each side, and ends 11 pixels under the
    // 25-pixel navigator.
    LoginMapBox->setGeometry(8, GroupBox1->geometry().bottom() + 9,
                             8 + LoginGrid->sizeHint().width() + 8, navigatorTop + 25 + 11);
}

void StaffTab::openTables()
{
    // On a fresh install the staff list and both maps start empty.
    ensureStaffTables(QDir::currentPath());
    // Table2 comes first in the list, ahead of the maps whose UserName lookups read it.
    for (TTable* table : {Table2, Table3, LoginTable}) {
        // Tables that are already open are left alone, so a repeated call opens only what is
        // closed.
        if (!table->Active())
            table->Open();
    }
}

void StaffTab::closeTables()
{
    for (TTable* table : {Table2, Table3, LoginTable}) {
        // A failure in CheckBrowseMode stays inside guarded, so the Close below still runs and the
        // loop goes on to the next table.
        guarded(this, [table] {
            if (table->Active())
                table->CheckBrowseMode();
        });
        table->Close();
    }
}

void StaffTab::DBCtrlGrid1Enter()
{
    // Table2's linked controls stop refreshing while the focus is in either map, until the
    // matching exit handler runs.
    Table2->DisableControls();
}

void StaffTab::DBCtrlGrid1Exit()
{
    Table2->EnableControls();
}

void StaffTab::confirmStaffTableFile(TDataSet* table)
{
    // The table keeps the file open: a deleted users.db, ip.db or login.db would be
    // made again from the records in memory without a word.
    const TableFile* file = table->Table();
    // A table with no file, or whose file still exists, goes ahead without a question.
    if (!file || QFileInfo::exists(file->fileName()))
        return;
    const QString question =
        QStringLiteral("Файл %1 не найден: его удалили или переименовали, пока программа "
                       "работала.\n\nСоздать его заново из записей, показанных в окне, и "
                       "записать изменение?")
            .arg(QDir::toNativeSeparators(file->fileName()));
    // Declining throws EAbort from the hook, which stops the post or delete that called it.
    if (!Environment::current().part<UserMessages>().confirm(this, question))
        throw EAbort();
}
