// The filter dialog's typical conditions on a large log.
//
// Generates a log of 1,000,000 records (the first argument changes it),
// opens the main window on it (offscreen) and applies filter texts to the
// log query as the filter dialog's OK does (SetFiltered, then SetFilter):
// a range of the calculated date, a text equality, and an "or" of three
// conditions. The floor is a plain loop over the mapped records of types 4,
// 5 and 14 that evaluates the same condition on the record's bytes and gives
// the count and the first and last record. Prints
// "filter_date_range: <seconds> s, floor <seconds> s, ratio <x>" and the
// like, medians of three, and exits non-zero when the answers differ.
#include "LogFloor.h"
#include "MainWindowBench.h"
#include "app/LogDerivation.h"
#include "app/MainWindow.h"
#include "data/Field.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/Query.h"

#include <QApplication>
#include <cstring>
#include <functional>

namespace {

// The records a filter lets through: how many, and the ID of the first and
// the last (0 when none).
struct Answer
{
    int count = 0;
    double first = 0;
    double last = 0;
    bool operator==(const Answer& o) const
    {
        return count == o.count && first == o.first && last == o.last;
    }
};

double binaryField(const char* rec, int offset)
{
    double v = 0;
    std::memcpy(&v, rec + offset, sizeof v);
    return v;
}

// Whether the text field's bytes, without trailing blanks, are `text` (ASCII).
bool textIs(const char* p, int width, const QByteArray& text)
{
    int n = width;
    while (n > 0 && quint8(p[n - 1]) <= 32)
        --n;
    return n == text.size() && std::memcmp(p, text.constData(), size_t(n)) == 0;
}

// The floor: the view's records (types 4, 5, 14 in file order) that `passes`.
Answer floorFilter(const DbfFile& log, const std::function<bool(const char*, qint64)>& passes)
{
    const int type = log.fieldIndex("TYPE");
    const int oType = log.fieldOffset(type), wType = log.fieldWidth(type);
    const int oId = log.fieldOffset(log.fieldIndex("ID"));
    Answer a;
    for (int r = 0; r < log.recordCount(); ++r) {
        const char* rec = log.recordData(r);
        const qint64 kind = bench::logQueryType(rec, oType, wType);
        if (kind == 0 || !passes(rec, kind))
            continue;
        const double id = binaryField(rec, oId);
        if (a.count++ == 0)
            a.first = id;
        a.last = id;
    }
    return a;
}

Answer viewAnswer(TQuery* query)
{
    Answer a;
    a.count = query->ViewCount();
    if (a.count > 0) {
        const TField* id = query->FieldByName("ID");
        a.first = query->ViewValue(0, id).toDouble();
        a.last = query->ViewValue(a.count - 1, id).toDouble();
    }
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    bench::MainWindowBench run(argc, argv, SampleLogOptions());
    if (!run.valid())
        return 1;
    auto log = DbfFile::open(run.logDir + "history.dbf", true);
    const int oStart = log->fieldOffset(log->fieldIndex("STARTTIME"));
    const int ip = log->fieldIndex("IP_NUMBER");
    const int oIp = log->fieldOffset(ip), wIp = log->fieldWidth(ip);
    const int user = log->fieldIndex("USERNAME");
    const int oUser = log->fieldOffset(user), wUser = log->fieldWidth(user);

    TForm1 form;
    form.PageControl1->setCurrentIndex(0);
    form.show();
    QApplication::processEvents();
    TQuery* query = form.Query1;

    // Ten days in the second month of the sample.
    const QDate from = sampleFirstDay().addMonths(1), to = from.addDays(9);
    const QString fromText = from.toString("dd.MM.yyyy"), toText = to.toString("dd.MM.yyyy");
    struct Case
    {
        const char* name;
        QString filter;
        std::function<bool(const char*, qint64)> passes;
    };
    const Case cases[] = {
        {"filter_date_range",
         QStringLiteral(" CalcDate >= '%1'  and CalcDate <= '%2' ").arg(fromText, toText),
         [&](const char* rec, qint64) {
             const QDate d = LogDerivation::localTime(binaryField(rec, oStart)).date;
             return d >= from && d <= to;
         }},
        {"filter_text_eq", QStringLiteral(" IP_NUMBER = '192.168.1.42' "),
         [&](const char* rec, qint64) { return textIs(rec + oIp, wIp, "192.168.1.42"); }},
        {"filter_or3", QStringLiteral(" TYPE = 4  or TYPE = 14  or USERNAME = 'user02' "),
         [&](const char* rec, qint64 type) {
             return type == 4 || type == 14 || textIs(rec + oUser, wUser, "user02");
         }},
    };
    bool same = true;
    for (const Case& c : cases) {
        std::vector<double> impl, floor;
        Answer got, want;
        for (int i = 0; i < 3; ++i) {
            query->SetFilter(QString());
            QApplication::processEvents();
            impl.push_back(bench::seconds([&] {
                query->SetFiltered(true);
                query->SetFilter(c.filter);
                QApplication::processEvents(); // the repaint that follows
            }));
            got = viewAnswer(query);
            floor.push_back(bench::seconds([&] { want = floorFilter(*log, c.passes); }));
        }
        bench::report(c.name, bench::median(impl), bench::median(floor));
        if (!(got == want) || want.count == 0) {
            std::printf("  %s: %d records %.0f..%.0f, the floor %d records %.0f..%.0f\n", c.name,
                        got.count, got.first, got.last, want.count, want.first, want.last);
            same = false;
        }
    }
    query->SetFilter(QString());
    return same ? 0 : 1;
}
