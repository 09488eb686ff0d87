#pragma once

// Setting up the main window's benchmarks: the window runs offscreen over a
// generated log, with its settings and staff tables in a temporary folder.

#include "BenchSupport.h"
#include "SampleLog.h"
#include "app/MainWindow.h"
#include "controls/DateTimePicker.h"
#include "settings/SettingsFile.h"
#include "support/Environment.h"
#include "support/FreedMemory.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace bench {

// The environment, the application and the log of one benchmark run: built
// in this order, the platform and the settings folder being chosen before
// the application object exists. `options.records` comes from the first
// argument (1,000,000 by default).
class MainWindowBench
{
public:
    MainWindowBench(int& argc, char** argv, SampleLogOptions options)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        returnLargeBlocksAtOnce(); // as the program does
        app = std::make_unique<QApplication>(argc, argv);
        options.records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
        records = options.records;

        logDir = dir.filePath(QStringLiteral("log")) + QLatin1Char('/');
        const double generated = seconds([&] { writeSampleLog(logDir, dir.path(), options); });
        std::printf("generate: %.3f s (%d records)\n", generated, records);
        QDir::setCurrent(dir.path());
        setLogDirectory(logDir);
    }

    // Points the window's settings at another log folder (with a trailing
    // separator): windows made from now on open the log there.
    void setLogDirectory(const QString& folder)
    {
        SettingsFile(true, SettingsFile::defaultName(true))
            .writeString(QStringLiteral("TForm1"), QStringLiteral("LogDirectory"), folder);
    }

    bool valid() const { return dir.isValid(); }

    // The program's environment with the Russian format settings.
    SystemEnvironment environment{russianFormatSettings()};
    ScopedEnvironment installed{environment};
    QTemporaryDir dir;
    std::unique_ptr<QApplication> app;
    int records = 0;
    // The log folder, with a trailing separator.
    QString logDir;
};

// Puts the window on its report tab with the sample's whole period chosen.
inline void chooseSamplePeriod(TForm1& form)
{
    form.DateTimePicker1->SetDate(sampleFirstDay());
    form.DateTimePicker2->SetDate(sampleLastDay());
    form.PageControl1->setCurrentWidget(form.TabSheet2);
}

// Seconds from a click on "Сформировать" until the report grid is painted.
inline double clickReport(TForm1& form)
{
    return seconds([&] {
        form.BitBtn2->click();
        QApplication::processEvents(); // the grid's repaint
    });
}

} // namespace bench
