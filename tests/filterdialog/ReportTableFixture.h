#pragma once

// A small traffic report as a dBase table, opened with the field names and
// labels the application gives its report query's fields.

#include "data/Table.h"
#include "data/dbase/DbfFile.h"

#include <QDate>
#include <QStringList>
#include <memory>

struct ReportRow
{
    const char* name;
    const char* site; // empty: a blank text, read as null
    int bytesAll;
    int timeAll;
    QDate day;
    bool paid;
    const char* desc;
};

inline const ReportRow kReportRows[] = {
    {"Иванов", "mail.ru", 20480, 120, QDate(2024, 2, 1), true, "rock and roll"},
    {"Петров", "ya.ru", 5000, 30, QDate(2024, 2, 2), false, "jazz"},
    {"Сидоров", "", 15000, 90, QDate(2024, 2, 1), false, ""},
    {"Козлов", "abc", 10240, 60, QDate(2024, 2, 3), true, "pop"},
    {"Орлов", "ABC", 30000, 61, QDate(2024, 2, 1), true, "x"},
    {"Зайцев", "x", 100, 5, QDate(), false, "it's"},
};

// Creates report.dbf in dir and opens it as the dataset "Report": the data
// fields Name, Site, BytesAll, TimeAll, Day, Paid, Desc with Russian labels,
// an invisible Kod and a calculated Kb (neither offered by the dialog).
inline std::unique_ptr<TTable> openReportTable(const QString& dir)
{
    const QString path = dir + QStringLiteral("/report.dbf");
    auto file = DbfFile::create(path, {{"NAME", 'C', 30, 0},
                                       {"SITE", 'C', 40, 0},
                                       {"BYTESALL", 'N', 12, 0},
                                       {"TIMEALL", 'N', 8, 0},
                                       {"DAY", 'D', 8, 0},
                                       {"PAID", 'L', 1, 0},
                                       {"DESC", 'C', 40, 0},
                                       {"KOD", 'N', 4, 0}});
    int kod = 0;
    for (const ReportRow& r : kReportRows)
        file->appendRecord({QString::fromUtf8(r.name), QString::fromUtf8(r.site), r.bytesAll,
                            r.timeAll, r.day.isValid() ? QVariant(r.day) : QVariant(), r.paid,
                            QString::fromUtf8(r.desc), ++kod});
    file.reset();

    auto table = std::make_unique<TTable>();
    table->setObjectName(QStringLiteral("Report"));
    table->SetDatabaseName(dir);
    table->SetTableName(QStringLiteral("report.dbf"));
    const struct
    {
        const char* name;
        const char* label;
    } fields[] = {{"Name", "Сотрудник"}, {"Site", "Сервер"}, {"BytesAll", "Байт"},
                  {"TimeAll", "Время"},  {"Day", "Дата"},    {"Paid", "Оплачено"},
                  {"Desc", "Описание"},  {"Kod", "Код"}};
    for (const auto& f : fields)
        table->AddField(QLatin1String(f.name), ftUnknown)
            ->SetDisplayLabel(QString::fromUtf8(f.label));
    table->FindField(QStringLiteral("Kod"))->SetVisible(false);
    table->AddField(QStringLiteral("Kb"), ftFloat, 0, fkCalculated)
        ->SetDisplayLabel(QStringLiteral("Кбайт"));
    table->OnCalcFields = [](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("Kb"))
            ->SetAsFloat(ds->FieldByName(QStringLiteral("BytesAll"))->AsFloat() / 1024);
    };
    table->Open();
    return table;
}

// The labels the dialog offers for the report's fields, in field order.
inline QStringList reportFieldLabels()
{
    return {"Сотрудник", "Сервер", "Байт", "Время", "Дата", "Оплачено", "Описание"};
}

// The Name values of the records the dataset shows.
inline QStringList shownNames(TDataSet& ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(QStringLiteral("Name"))->AsString();
    return out;
}
