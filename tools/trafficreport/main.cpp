// trafficreport: the traffic report of the window's "Сформировать" without a
// window, for scheduled runs. See usageText() or trafficreport --help.
#include "CommandLine.h"
#include "ProgressMeter.h"
#include "app/LogPass.h"
#include "app/WindowSettings.h"
#include "data/TableFile.h"
#include "data/sql/LocalSql.h"
#include "report/LogSource.h"
#include "report/ReportExport.h"
#include "report/ReportTsv.h"
#include "report/ReportXlsx.h"
#include "support/Environment.h"
#include "support/FreedMemory.h"
#include "support/ProgramOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

void printTo(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The post-processing pass of "Обработать" over the log folder's history.dbf.
void processLog(const QString& logDirectory, ProgressMeter& meter)
{
    try {
        LogPass::processLog(logDirectory, [&meter](int scanned, int total, const QDate&) {
            meter.update(QStringLiteral("Обработка журнала"), scanned, total);
        });
    } catch (...) {
        meter.finish();
        throw;
    }
    meter.finish();
}

QByteArray outputOf(const ReportCommand& command, const ReportTable& table)
{
    switch (command.format) {
    case OutputFormat::Csv:
        return reportCsv(table);
    case OutputFormat::Html:
        return reportHtml(table, command.unit).toUtf8();
    case OutputFormat::Xlsx:
        return reportXlsx(table);
    case OutputFormat::Tsv:
        break;
    }
    return reportTsv(table);
}

void writeOutput(const ReportCommand& command, const ReportTable& table)
{
    if (!command.output.isEmpty()) {
        switch (command.format) {
        case OutputFormat::Csv:
            writeReportCsv(table, command.output);
            return;
        case OutputFormat::Html:
            writeReportHtml(table, command.output, command.unit);
            return;
        case OutputFormat::Xlsx:
            writeReportXlsx(table, command.output);
            return;
        case OutputFormat::Tsv:
            writeReportTsv(table, command.output);
            return;
        }
    }
    const QByteArray bytes = outputOf(command, table);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        throw std::runtime_error("Не удалось записать отчёт в стандартный вывод");
}

} // namespace

int main(int argc, char* argv[])
{
    returnLargeBlocksAtOnce();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trafficreport"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRAFFIC_VERSION));
    SystemEnvironment environment;
    ScopedEnvironment installed(environment);

    try {
        const ParsedCommandLine parsed =
            parseCommandLine(QCoreApplication::arguments(), readWindowSettings);
        switch (parsed.action) {
        case ParsedCommandLine::Action::Help:
            printTo(stdout, usageText());
            return 0;
        case ParsedCommandLine::Action::Version:
            printTo(stdout, QString::fromStdString(versionText("trafficreport")));
            return 0;
        case ParsedCommandLine::Action::Error:
            printTo(stderr,
                    QStringLiteral("trafficreport: %1\n\n").arg(parsed.error) + usageText());
            return 2;
        case ParsedCommandLine::Action::Run:
            break;
        }
        const ReportCommand& command = parsed.command;
        ProgressMeter meter = ProgressMeter::forStandardError();
        if (command.process) {
            // The log the report reads: a relative folder is taken from the
            // work folder, as the report's SQL text takes it.
            const QDir work(command.request.workDirectory.isEmpty()
                                ? QDir::currentPath()
                                : command.request.workDirectory);
            processLog(work.filePath(command.request.logDirectory), meter);
        }
        applyLogSettings(command.logSettings, command.request.workDirectory);
        // The log tables the report opens, to say what lines of them were skipped.
        std::vector<std::shared_ptr<TableFile>> opened;
        ReportRequest request = command.request;
        const TableOpener open = LogSource::reportOpener(request.period);
        request.opener = [&opened, open](const QString& path, bool forWriting) {
            std::shared_ptr<TableFile> table = open(path, forWriting);
            opened.push_back(table);
            return table;
        };
        // The line counts the log's records as the report reads them.
        request.progress = [&meter](qint64 done, qint64 total) {
            meter.update(QStringLiteral("Построение отчёта"), std::min(done, total), total);
        };
        const ReportTable table = runReport(request);
        for (const std::shared_ptr<TableFile>& log : opened) {
            const QString skipped = LogSource::skippedLinesText(log.get());
            if (!skipped.isEmpty())
                printTo(stderr, QStringLiteral("trafficreport: %1\n").arg(skipped));
        }
        meter.finish();
        writeOutput(command, table);
        return 0;
    } catch (const std::exception& error) {
        printTo(stderr, QStringLiteral("trafficreport: %1\n").arg(QString::fromUtf8(error.what())));
        return 1;
    }
}
