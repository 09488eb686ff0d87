#pragma once

#include "data/TableFile.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

// Writes a realistic sample of the proxy's log folder: history.dbf with
// `records` records in `logDir`, and the program's staff list and IP map
// (users.db, ip.db) in `workDir`. The traffic is an office's: requests to
// `hosts` servers whose popularity falls as 1/rank, mostly on working days
// from 8:00 to 19:00 local time. The same seed gives the same files.
struct SampleLogOptions
{
    int records = 20000;
    uint32_t seed = 1;
    int workstations = 60;
    // The number of web servers the requests choose from, the well-known first.
    int hosts = 10000;
    // The share of records the program has already post-processed, from the start.
    double processedShare = 0.5;
    // Writes a Squid log folder (access.log and its daily rotations, the
    // older ones gzipped) of the same traffic instead of history.dbf.
    bool squid = false;
};

void writeSampleLog(const QString& logDir, const QString& workDir, const SampleLogOptions& options);

// The days the sample's records fall on, first and last, in the log's local
// time (LogDerivation::localTime).
QDate sampleFirstDay();
QDate sampleLastDay();

// Writes the window's settings file for the sample in `dir` (its log folder
// in log/): that log folder, and a report period over the sample's days.
// False when the file cannot be written.
bool writeSampleSettings(const QString& dir, const QString& file);

// The field layout of the proxy's history.dbf as the program reads it.
std::vector<TableFieldSpec> historyLayout();
