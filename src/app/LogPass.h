#pragma once

#include <QDate>
#include <QString>
#include <functional>

class TDataSet;
class TQuery;

// The post-processing pass over the proxy's log, without widgets: the
// window's "Обработать" and the command line run the same code.
namespace LogPass {

// Sets up a closed query as the log the pass works on: history.dbf of
// `logDirectory`, types 4, 5 and 14, live, filtered (no filter yet), with
// the log's stored fields and the derived CalcDate, CalcTime and CalcSite,
// computed by calcDerivedFields unless the caller installs its own.
void defineLogQuery(TQuery& query, const QString& logDirectory);

// The log's stored fields, in file order, declared on a closed dataset.
void addLogFields(TDataSet& dataSet);

// Fills CalcDate, CalcTime and CalcSite of the current record from its
// STARTTIME, TYPE and DESC.
void calcDerivedFields(TDataSet* dataSet);

// Throws EDatabaseError when the open log was opened for reading only (a
// read-only share, no write permission): the pass would write nothing.
void checkWritable(const TQuery& log);

// Called after each record with the records scanned so far and, for a
// record whose SITE was blank, the date derived for it (else a null date).
using Progress = std::function<void(int scanned, const QDate& derived)>;

// Runs the pass from the first record of the open log to its end: every
// record with a blank SITE gets SITE, DATE and TIME from its derived
// values; a record that cannot be written is left as it was. The cursor
// ends past the last record.
void run(TDataSet& log, const Progress& progress = {});

} // namespace LogPass
