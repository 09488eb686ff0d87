#pragma once

#include "data/TableFile.h"

#include <QString>
#include <QStringList>
#include <vector>

// The program's own Paradox tables in the working directory: the staff list,
// the map from workstation IP addresses to staff members, and the map from
// the logins a log names (Squid's user field) to staff members.
//
// All are created unkeyed (no .PX index file to keep up to date; every
// Paradox reader opens them): the staff grid orders Users by Code itself.
// Text is CP1251, and the header says so.
namespace StaffTables {

inline const char* const kUsersFile = "users.db";
inline const char* const kIpFile = "ip.db";
inline const char* const kLoginFile = "login.db";

// The width of a login: that of the log's USERNAME field as the Squid log
// gives it, so that every login the log can hold can be entered.
inline constexpr int kLoginWidth = 64;

// Users: Code auto-increment, Name string 50.
std::vector<TableFieldSpec> usersLayout();
// IP: Code auto-increment, IP string 15, UserCode integer.
std::vector<TableFieldSpec> ipLayout();
// Login: Code auto-increment, Login string kLoginWidth, UserCode integer.
std::vector<TableFieldSpec> loginLayout();

} // namespace StaffTables

// Creates users.db, ip.db and login.db in dir, each only when no file of that name
// exists there (names compared without regard to letter case); an existing
// table is left as it is. Returns the paths of the tables it created.
// Throws EDatabaseError when a table cannot be created.
QStringList ensureStaffTables(const QString& dir);
