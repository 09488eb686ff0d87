/*
 * Writes a three-record dBASE log table and builds TForm1, whose grid AdDBGrid1 shows Query1
 * through DataSource1. The query is linked and the columns are declared before the query opens.
 * logColumnFields gives the nine shown fields in order, and describeColumns flattens each column's
 * layout into one comparable string per column.
 */
#pragma once

// A window of class TForm1 that holds the grid AdDBGrid1 over the query
// Query1 on a small proxy log, laid out as the main window's log grid is:
// nine columns, "Запрошенный адрес" (DESC) at position 8.

#include "data/DataSource.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"

#include <QVBoxLayout>
#include <QWidget>

inline void createLogTable(const QString& dir)
{
    // The table also holds USERNAME, which is not among the grid's columns.
    auto t = DbfFile::create(dir + QStringLiteral("/history.dbf"), {{"ID", 'B', 8, 0},
                                                                    {"TYPE", 'N', 4, 0},
                                                                    {"IP_NUMBER", 'C', 15, 0},
                                                                    {"DURATION", 'N', 10, 0},
                                                                    {"BYTESOUT", 'N', 10, 0},
                                                                    {"BYTESIN", 'N', 10, 0},
                                                                    {"STARTTIME", 'N', 10, 0},
                                                                    {"SITE", 'C', 40, 0},
                                                                    {"DESC", 'C', 100, 0},
                                                                    {"USERNAME", 'C', 20, 0}});
    // IDs run 1 to 3, but SITE, IP_NUMBER and TYPE are out of order, so sorting by those fields
    // reorders the records.
    t->appendRecord({1.0, 5, "10.0.0.2", 3, 100, 2000, 1000000000, "b", "http://b/x", "ivanov"});
    t->appendRecord({2.0, 4, "10.0.0.1", 4, 200, 3000, 1000000100, "a", "http://a/y", "petrov"});
    t->appendRecord({3.0, 14, "10.0.0.3", 5, 300, 4000, 1000000200, "c", "http://c/z", "sidorov"});
}

// The names of the log grid's columns, in order.
inline QStringList logColumnFields()
{
    // DESC is the ninth name, at index 8, which TForm1 relies on for Items(8).
    return {"ID",      "TYPE",      "IP_NUMBER", "DURATION", "BYTESOUT",
            "BYTESIN", "STARTTIME", "SITE",      "DESC"};
}

// Each column as "field|title|width|font name|size|bold italic
// underline|alignment|font colour": what a layout restores of it (not
// the background colour).
inline QStringList describeColumns(const TAdDBGrid& grid)
{
    QStringList out;
    for (int i = 0; i < grid.Columns()->Count(); ++i) {
        const TColumn* c = grid.Columns()->Items(i);
        const TFont& f = c->Font();
        // The three font style flags run together with no separator between them.
        out << QStringLiteral("%1|%2|%3|%4|%5|%6%7%8|%9|%10")
                   .arg(c->FieldName(), c->Title()->Caption())
                   .arg(c->Width())
                   .arg(f.Name())
                   .arg(f.Size())
                   .arg(f.Bold())
                   .arg(f.Italic())
                   .arg(f.Underline())
                   .arg(int(c->Alignment()))
                   .arg(f.Color());
    }
    return out;
}

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // With columns false the grid shows automatic columns.
    explicit TForm1(const QString& dir, bool columns = true) : QWidget(nullptr)
    {
        Query1 = new TQuery(this);
        Query1->setObjectName(QStringLiteral("Query1"));
        Query1->SetDatabaseName(dir);
        Query1->SetSQL({QStringLiteral("select * from history.dbf")});
        DataSource1 = new TDataSource(this);
        DataSource1->SetDataSet(Query1);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        AdDBGrid1 = new TAdDBGrid(this);
        AdDBGrid1->setObjectName(QStringLiteral("AdDBGrid1"));
        AdDBGrid1->SetDataSource(DataSource1);
        layout->addWidget(AdDBGrid1);
        // With columns false nothing is added, so the grid builds its own columns when the query
        // opens.
        if (columns) {
            for (const QString& name : logColumnFields())
                AdDBGrid1->Columns()->Add()->SetFieldName(name);
            // Index 8 is DESC, given logColumnFields' order.
            TColumn* desc = AdDBGrid1->Columns()->Items(8);
            desc->Title()->SetCaption(QStringLiteral("Запрошенный адрес"));
            desc->SetWidth(460);
        }
        resize(900, 400);
        // The query opens last, after the grid is linked and any columns are declared.
        Query1->Open();
    }

    // Kept public so tests can reach the query, source and grid directly.
    TQuery* Query1 = nullptr;
    TDataSource* DataSource1 = nullptr;
    TAdDBGrid* AdDBGrid1 = nullptr;
};
