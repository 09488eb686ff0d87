#pragma once

#include <QString>

// How the report finds the staff member of a log record.
enum class StaffMatch {
    // By address alone: the record's IP_NUMBER is the IP of an IP map entry
    // (ip.db) naming the staff member.
    ByAddress,
    // By login first: a record whose USERNAME is the Login of a login map
    // entry (login.db) belongs to that entry's staff member, whatever its
    // address; any other record goes by address.
    ByLoginFirst,
};

// The match the staff tables of `workDirectory` ("" for the current folder)
// call for: ByLoginFirst when its login map holds an entry; ByAddress when
// the map is empty or there is none (a folder from before the login map).
// Throws EDatabaseError when the login map is there but cannot be read.
StaffMatch staffMatchIn(const QString& workDirectory);
