#include "app/LogPass.h"

#include "app/LogDerivation.h"
#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "data/sql/Query.h"
#include "data/squid/SquidLog.h"
#include "report/LogSizeWatch.h"
#include "report/LogSource.h"
#include "support/FormatSettings.h"

#include <QDir>

namespace LogPass {

QString logSql(const QString& logDirectory)
{
    return QStringLiteral("select * from ") + LogSource::tableNameInFolder(logDirectory) +
           QStringLiteral(" where (Type=4 or Type=5 or Type=14)");
}

QString rawTableSql(const QString& logDirectory)
{
    return QStringLiteral("select * from ") + LogSource::tableNameInFolder(logDirectory);
}

bool readsSquidLog(const TDataSet& log)
{
    return dynamic_cast<const SquidLogTable*>(log.Table()) != nullptr;
}

QString squidPassReason()
{
    return QStringLiteral("Журнал Squid не изменяется: адрес сервера, дата и время "
                          "вычисляются при чтении.");
}

void defineLogQuery(TQuery& query, const QString& logDirectory)
{
    query.SetDatabaseName(logDirectory);
    query.SetSQL({logSql(logDirectory)});
    query.SetRequestLive(true);
    query.SetFiltered(true);
    query.SetFilter(QString());
    addLogFields(query);
    query.AddField(QStringLiteral("CalcDate"), ftDate, 0, fkCalculated);
    query.AddField(QStringLiteral("CalcTime"), ftTime, 0, fkCalculated);
    query.AddField(QStringLiteral("CalcSite"), ftString, LogDerivation::kSiteWidth, fkCalculated);
    query.OnCalcFields = calcDerivedFields;
}

void addLogFields(TDataSet& dataSet)
{
    const struct
    {
        const char* name;
        TFieldType type;
        int size;
    } logFields[] = {
        {"ID", ftFloat, 0},           {"COMPNAME", ftString, 20},  {"USERNAME", ftString, 20},
        {"WGUSERNAME", ftString, 20}, {"IP_NUMBER", ftString, 15}, {"APPNAME", ftString, 15},
        {"TYPE", ftSmallint, 0},      {"DESC", ftString, 100},     {"STARTTIME", ftFloat, 0},
        {"DURATION", ftFloat, 0},     {"BYTESIN", ftFloat, 0},     {"BYTESOUT", ftFloat, 0},
        {"DATE", ftDate, 0},          {"TIME", ftString, 8},       {"SITE", ftString, 40}};
    for (const auto& f : logFields)
        dataSet.AddField(QString::fromLatin1(f.name), f.type, f.size);
}

void calcDerivedFields(TDataSet* ds)
{
    if (readsSquidLog(*ds)) {
        ds->FieldByName(QStringLiteral("CalcDate"))
            ->SetValue(ds->FieldByName(QStringLiteral("DATE"))->Value());
        ds->FieldByName(QStringLiteral("CalcTime"))
            ->SetValue(QTime::fromString(ds->FieldByName(QStringLiteral("TIME"))->AsString(),
                                         QStringLiteral("HH:mm:ss")));
        ds->FieldByName(QStringLiteral("CalcSite"))
            ->SetValue(ds->FieldByName(QStringLiteral("SITE"))->AsString());
        return;
    }
    const LogDerivation::LocalTime local =
        LogDerivation::localTime(ds->FieldByName(QStringLiteral("STARTTIME"))->Value());
    ds->FieldByName(QStringLiteral("CalcDate"))->SetValue(local.date);
    ds->FieldByName(QStringLiteral("CalcTime"))->SetValue(local.time);
    const QVariant type = ds->FieldByName(QStringLiteral("TYPE"))->Value();
    ds->FieldByName(QStringLiteral("CalcSite"))
        ->SetValue(
            LogDerivation::serverAddress(type.isValid() ? type.toInt() : 0,
                                         ds->FieldByName(QStringLiteral("DESC"))->AsString()));
}

void checkWritable(const TQuery& log)
{
    if (log.Active() && readsSquidLog(log))
        throw EDatabaseError(squidPassReason());
    if (log.Active() && log.Table() && log.Table()->isReadOnly())
        throw EDatabaseError(
            formatMessage("Файл журнала %s открыт только для чтения: значения полей не записаны",
                          QDir::toNativeSeparators(log.Table()->fileName())));
}

namespace {

// The stored fields the pass reads and writes.
struct PassFields
{
    explicit PassFields(const TDataSet& log)
        : type(log.FieldByName(QStringLiteral("TYPE"))),
          desc(log.FieldByName(QStringLiteral("DESC"))),
          startTime(log.FieldByName(QStringLiteral("STARTTIME"))),
          site(log.FieldByName(QStringLiteral("SITE"))),
          date(log.FieldByName(QStringLiteral("DATE"))),
          time(log.FieldByName(QStringLiteral("TIME")))
    {
    }
    TField* type;
    TField* desc;
    TField* startTime;
    TField* site;
    TField* date;
    TField* time;
};

// What the pass writes into a record: the values calcDerivedFields derives,
// TIME in the long time format cut to the field's 8 characters.
struct Derived
{
    QString site;
    QDate date;
    QString time;
};

Derived derive(const TDataSet& log, const PassFields& f, int row)
{
    const QVariant type = log.ViewValueOfRow(row, f.type);
    const LogDerivation::LocalTime local =
        LogDerivation::localTime(log.ViewValueOfRow(row, f.startTime));
    return {LogDerivation::serverAddress(type.isValid() ? type.toInt() : 0,
                                         log.ViewValueOfRow(row, f.desc).toString()),
            local.date, formatSettings().formatTime(local.time).left(8)};
}

bool blank(const QVariant& text)
{
    return text.toString().trimmed().isEmpty();
}

// Whether the pass would write the record `row` whose SITE is blank: it
// gets an address, or its DATE or TIME differ from the derived ones. Stored
// DATE and TIME are read only for a record without an address, so the usual
// record costs no decoding.
bool changes(const TDataSet& log, const PassFields& f, int row, const Derived& derived)
{
    if (!derived.site.trimmed().isEmpty())
        return true;
    return log.ViewValueOfRow(row, f.date).toDate() != derived.date ||
           log.ViewValueOfRow(row, f.time).toString().trimmed() != derived.time;
}

} // namespace

bool needsPass(const TDataSet& log, int row)
{
    const PassFields f(log);
    return blank(log.ViewValueOfRow(row, f.site)) && changes(log, f, row, derive(log, f, row));
}

Outcome run(TDataSet& log, const Progress& progress)
{
    Outcome outcome;
    log.First(); // posts a pending edit
    // The records of the view as the pass began: each is written where it
    // lies in the file, and the view may lose records that another program
    // cut away or that a filter no longer passes once written.
    const std::vector<int> rows = log.ViewRows();
    outcome.total = int(rows.size());
    const PassFields f(log);
    for (const int row : rows) {
        QDate written;
        if (blank(log.ViewValueOfRow(row, f.site))) {
            const Derived derived = derive(log, f, row);
            if (changes(log, f, row, derived)) {
                try {
                    if (log.WriteRow(row, {{f.site, derived.site},
                                           {f.date, derived.date},
                                           {f.time, derived.time}})) {
                        written = derived.date;
                        ++outcome.written;
                    }
                } catch (const std::exception&) {
                    // A record that cannot be written stays unprocessed.
                }
            }
        }
        ++outcome.scanned;
        if (progress)
            progress(outcome.scanned, outcome.total, written);
    }
    log.Last();
    log.Next();
    return outcome;
}

Outcome processLog(const QString& logDirectory, const Progress& progress)
{
    TQuery log;
    defineLogQuery(log, logDirectory);
    LogSizeWatch watch;
    log.SetTableOpener(watch.opener());
    log.Open();
    checkWritable(log);
    Outcome outcome;
    outcome.total = log.ViewCount();
    const auto counted = [&outcome, &progress](int scanned, int total, const QDate& derived) {
        outcome.scanned = scanned;
        outcome.total = total;
        if (!derived.isNull())
            ++outcome.written;
        if (progress)
            progress(scanned, total, derived);
    };
    // A log cut under the pass may also fail a read: the cut is what is said.
    std::exception_ptr failure;
    try {
        outcome = run(log, counted);
    } catch (const EDatabaseError&) {
        failure = std::current_exception();
    }
    const QString shrunk = watch.shrunkFile();
    log.Close();
    if (!shrunk.isEmpty())
        throw EDatabaseError(logChangedText(shrunk) +
                             QStringLiteral(" Обработка прервана: просмотрено записей %1 из %2, "
                                            "записано %3; запустите её снова.")
                                 .arg(outcome.scanned)
                                 .arg(outcome.total)
                                 .arg(outcome.written));
    if (failure)
        std::rethrow_exception(failure);
    return outcome;
}

} // namespace LogPass
