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

// The log query's statement over the log of `logDirectory` (history.dbf
// or a Squid log, see LogSource), and the raw table's.
QString logSql(const QString& logDirectory);
QString rawTableSql(const QString& logDirectory);

// Whether the open dataset reads a Squid log (which is never written).
bool readsSquidLog(const TDataSet& log);
// Why the pass does not run on a Squid log.
QString squidPassReason();

// The log's stored fields, in file order, declared on a closed dataset.
void addLogFields(TDataSet& dataSet);

// Fills CalcDate, CalcTime and CalcSite of the current record from its
// STARTTIME, TYPE and DESC; for a Squid log, from the DATE, TIME and SITE
// it derives when read.
void calcDerivedFields(TDataSet* dataSet);

// Throws EDatabaseError when the open log was opened for reading only (a
// read-only share, no write permission): the pass would write nothing.
void checkWritable(const TQuery& log);

// Whether the pass would change the record `row` (a record handle of the
// log query): its SITE is blank and its SITE, DATE and TIME do not already
// hold what the pass writes. A record whose address cannot be derived keeps
// a blank SITE after the pass; once its DATE and TIME are written it needs
// no further pass.
bool needsPass(const TDataSet& log, int row);

// Called after each record with the records scanned so far, the records in
// the view when the pass began and, for a record the pass wrote, the date
// derived for it (else a null date).
using Progress = std::function<void(int scanned, int total, const QDate& derived)>;

// How a pass went.
struct Outcome
{
    int scanned = 0; // records visited
    int total = 0;   // records in the view when the pass began
    int written = 0; // records written
};

// Runs the pass over the records of the open log's view, in its order:
// every record with a blank SITE whose fields do not already hold the values
// calcDerivedFields derives from it gets SITE, DATE and TIME (TIME in the
// long time format, at most 8 characters); a record that cannot be written
// is left as it was. Records that another program cut from the file
// during the pass are passed over. The cursor ends past the last record.
Outcome run(TDataSet& log, const Progress& progress = {});

// The pass as the command line runs it, over history.dbf of
// `logDirectory`: opens the log, refuses a read-only one, runs the pass and
// closes the log. Throws EDatabaseError when the log cannot be opened or
// written, and when another program shrank or replaced it during the pass
// (saying how far the pass got: its work then cannot be trusted).
Outcome processLog(const QString& logDirectory, const Progress& progress = {});

} // namespace LogPass
