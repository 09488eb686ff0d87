// How the program scales with the log: 1,000,000 and 5,000,000 records
// (the arguments change the two sizes), each in a RAM-backed folder. For
// each size the main window (offscreen, shown) opens the log, goes to its
// last record, builds the traffic report over the whole period and runs the
// post-processing pass over the half of the log not yet processed. Prints
// per step the two times and the ratio of their per-record costs (1.0 is
// linear growth):
//   scale_open: <small> s, <large> s, per-record ratio <x>
// and the heap the window holds beyond the mapped file, per record of the
// log, after the last step:
//   scale_memory: <small> B/record, <large> B/record
#include "BenchSupport.h"
#include "MainWindowBench.h"
#include "SampleLog.h"
#include "app/MainWindow.h"
#include "data/sql/Query.h"
#include "settings/SettingsFile.h"
#include "support/Environment.h"
#include "support/FreedMemory.h"

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

namespace {

struct Figures
{
    std::map<QByteArray, double> seconds;
    double bytesPerRecord = 0;
};

Figures measure(int records, const QString& folder)
{
    Figures out;
    QTemporaryDir dir(folder + QStringLiteral("/bench_scale-XXXXXX"));
    if (!dir.isValid())
        return out;
    SampleLogOptions options;
    options.records = records;
    const QString logDir = dir.filePath(QStringLiteral("log")) + QLatin1Char('/');
    const double generated = bench::seconds([&] { writeSampleLog(logDir, dir.path(), options); });
    std::printf("generate: %.3f s (%d records)\n", generated, records);
    std::fflush(stdout);
    QDir::setCurrent(dir.path());
    SettingsFile(true, SettingsFile::defaultName(true))
        .writeString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"), logDir);

    const qint64 before = bench::heapInUse();
    std::unique_ptr<TForm1> form;
    out.seconds["scale_open"] = bench::seconds([&] {
        const bench::Profiled profiled;
        form = std::make_unique<TForm1>();
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        form->show();
        QApplication::processEvents();
    });
    out.seconds["scale_last"] = bench::seconds([&] {
        form->Query1->Last();
        QApplication::processEvents();
    });
    bench::chooseSamplePeriod(*form);
    QApplication::processEvents();
    out.seconds["scale_report"] = bench::clickReport(*form);
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    QApplication::processEvents();
    out.seconds["scale_pass"] = bench::seconds([&] {
        form->Button3Click();
        QApplication::processEvents();
    });
    out.bytesPerRecord = double(bench::heapInUse() - before) / records;
    form.reset();
    QDir::setCurrent(QDir::rootPath());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("config")).toUtf8());
    returnLargeBlocksAtOnce(); // as the program does
    QApplication app(argc, argv);
    SystemEnvironment environment(russianFormatSettings());
    ScopedEnvironment installed(environment);
    const int small = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const int large = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000000;
    const QString folder = bench::writePlaces().front().folder;

    const Figures a = measure(small, folder);
    const Figures b = measure(large, folder);
    for (const auto& [name, smallSeconds] : a.seconds) {
        const double largeSeconds = b.seconds.at(name);
        std::printf("%s: %.3f s, %.3f s, per-record ratio %.2f\n", name.constData(), smallSeconds,
                    largeSeconds, (largeSeconds / large) / (smallSeconds / small));
    }
    std::printf("scale_memory: %.1f B/record, %.1f B/record\n", a.bytesPerRecord, b.bytesPerRecord);
    return bench::exitCode();
}
