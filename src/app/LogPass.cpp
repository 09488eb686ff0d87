#include "app/LogPass.h"

#include "app/LogDerivation.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "support/FormatSettings.h"

#include <QDir>

namespace LogPass {

void defineLogQuery(TQuery& query, const QString& logDirectory)
{
    query.SetDatabaseName(logDirectory);
    query.SetSQL({QStringLiteral("select * from history.dbf where (Type=4 or Type=5 or Type=14)")});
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
    if (log.Active() && log.Table() && log.Table()->isReadOnly())
        throw EDatabaseError(
            formatMessage("Файл журнала %s открыт только для чтения: значения полей не записаны",
                          QDir::toNativeSeparators(log.Table()->fileName())));
}

void run(TDataSet& log, const Progress& progress)
{
    log.First();
    TField* site = log.FieldByName(QStringLiteral("SITE"));
    TField* date = log.FieldByName(QStringLiteral("DATE"));
    TField* time = log.FieldByName(QStringLiteral("TIME"));
    TField* calcSite = log.FieldByName(QStringLiteral("CalcSite"));
    TField* calcDate = log.FieldByName(QStringLiteral("CalcDate"));
    TField* calcTime = log.FieldByName(QStringLiteral("CalcTime"));
    int scanned = 0;
    while (!log.Eof()) {
        QDate derived;
        if (site->AsString().trimmed().isEmpty()) {
            log.Edit();
            // The derived values are read before any field is set: each
            // change of the record computes them anew.
            const QString newSite = calcSite->AsString();
            const QVariant newDate = calcDate->Value();
            const QTime newTime = calcTime->Value().toTime();
            site->SetAsString(newSite);
            date->SetValue(newDate);
            time->SetAsString(formatSettings().formatTime(newTime).left(8));
            derived = newDate.toDate();
            try {
                log.Post();
            } catch (const std::exception&) {
                // A record that cannot be written stays unprocessed.
                log.Cancel();
            }
        }
        ++scanned;
        if (progress)
            progress(scanned, derived);
        log.Next();
    }
}

} // namespace LogPass
