#include "data/paradox/StaffTables.h"

#include "data/PathResolver.h"
#include "data/paradox/ParadoxFile.h"

#include <QDir>

namespace StaffTables {

std::vector<TableFieldSpec> usersLayout()
{
    return {{QStringLiteral("Code"), '+', 0, 0}, {QStringLiteral("Name"), 'A', 50, 0}};
}

std::vector<TableFieldSpec> ipLayout()
{
    return {{QStringLiteral("Code"), '+', 0, 0},
            {QStringLiteral("IP"), 'A', 15, 0},
            {QStringLiteral("UserCode"), 'I', 0, 0}};
}

std::vector<TableFieldSpec> loginLayout()
{
    return {{QStringLiteral("Code"), '+', 0, 0},
            {QStringLiteral("Login"), 'A', kLoginWidth, 0},
            {QStringLiteral("UserCode"), 'I', 0, 0}};
}

} // namespace StaffTables

QStringList ensureStaffTables(const QString& dir)
{
    const std::pair<const char*, std::vector<TableFieldSpec>> tables[] = {
        {StaffTables::kUsersFile, StaffTables::usersLayout()},
        {StaffTables::kIpFile, StaffTables::ipLayout()},
        {StaffTables::kLoginFile, StaffTables::loginLayout()}};
    QStringList created;
    for (const auto& [name, layout] : tables) {
        const QString fileName = QString::fromLatin1(name);
        if (!resolvePath(dir, fileName).isEmpty())
            continue;
        const QString path = QDir(dir).filePath(fileName);
        ParadoxFile::create(path, layout);
        created << path;
    }
    return created;
}
