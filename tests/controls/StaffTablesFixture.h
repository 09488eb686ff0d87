#pragma once

// The program's staff list and IP map as test fixtures: users.db (Code '+',
// Name 'A' 50) and ip.db (Code '+', IP 'A' 15, UserCode 'I'), Paradox tables
// in a temporary folder, opened as TTables with data sources. IP has the
// lookup field UserName (Name of the Users record whose Code is UserCode).

#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "data/TableFile.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

struct IpEntry
{
    QString ip;
    QVariant userCode;
};

class StaffTables
{
public:
    // Creates both tables with the given rows; Code is numbered from 1.
    StaffTables(const QStringList& names, const QList<IpEntry>& entries)
    {
        {
            auto users = createTableFile(
                m_dir.filePath(QStringLiteral("users.db")),
                {{QStringLiteral("Code"), '+', 0, 0}, {QStringLiteral("Name"), 'A', 50, 0}});
            for (const QString& n : names)
                users->appendRecord({QVariant(), n});
        }
        {
            auto ip = createTableFile(m_dir.filePath(QStringLiteral("ip.db")),
                                      {{QStringLiteral("Code"), '+', 0, 0},
                                       {QStringLiteral("IP"), 'A', 15, 0},
                                       {QStringLiteral("UserCode"), 'I', 4, 0}});
            for (const IpEntry& e : entries)
                ip->appendRecord({QVariant(), e.ip, e.userCode});
        }

        users = new TTable(&m_owner);
        users->setObjectName(QStringLiteral("Table2"));
        users->SetDatabaseName(m_dir.path());
        users->SetTableName(QStringLiteral("users.db"));
        users->SetIndexFieldNames(QStringLiteral("Code"));
        usersSource = new TDataSource(&m_owner);
        usersSource->SetDataSet(users);

        ip = new TTable(&m_owner);
        ip->setObjectName(QStringLiteral("Table3"));
        ip->SetDatabaseName(m_dir.path());
        ip->SetTableName(QStringLiteral("ip.db"));
        TField* userName = ip->AddField(QStringLiteral("UserName"), ftString, 50, fkLookup);
        userName->SetLookupDataSet(users);
        userName->SetKeyFields(QStringLiteral("UserCode"));
        userName->SetLookupKeyFields(QStringLiteral("Code"));
        userName->SetLookupResultField(QStringLiteral("Name"));
        ipSource = new TDataSource(&m_owner);
        ipSource->SetDataSet(ip);

        users->Open();
        ip->Open();
    }

    QString path() const { return m_dir.path(); }

    TTable* users = nullptr;
    TTable* ip = nullptr;
    TDataSource* usersSource = nullptr;
    TDataSource* ipSource = nullptr;

private:
    QTemporaryDir m_dir;
    QObject m_owner; // the datasets and sources, closed before the folder goes
};
