// gensample DIR [--records N] [--seed S] [--hosts H]
// Writes a sample log folder: DIR/log/history.dbf and DIR/users.db, DIR/ip.db.
// gensample DIR --settings FILE
// Writes instead the window's settings for the sample in DIR: its log folder
// and a report period that covers the sample's days.
#include "SampleLog.h"
#include "data/DatabaseError.h"
#include "support/Environment.h"
#include "support/ProgramOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

// This short form goes to stderr on any bad argument. kHelp is printed only for --help.
const char kUsage[] = "usage: gensample DIR [--records N] [--seed S] [--hosts H] [--squid]\n"
                      "       gensample DIR --settings FILE\n";

const char kHelp[] =
    "usage: gensample DIR [--records N] [--seed S] [--hosts H] [--squid]\n"
    "       gensample DIR --settings FILE\n"
    "Writes a sample log folder: DIR/log/history.dbf, DIR/users.db and DIR/ip.db.\n"
    "With --squid, DIR/log holds instead a Squid log of the same traffic:\n"
    "access.log, access.log.1 and older days gzipped (access.log.N.gz).\n"
    "With --settings, writes instead the window's settings file FILE for the\n"
    "sample in DIR: its log folder and a report period covering its days.\n"
    "  --records N  number of log records (default 20000)\n"
    "  --seed S     seed of the pseudo-random records\n"
    "  --hosts H    number of web servers the records go to (default 10000)\n"
    "  --squid      write a Squid log folder instead of history.dbf\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n";

} // namespace

int main(int argc, char* argv[])
{
    // When answerStandardOption reports that it has answered, the program exits 0 before any Qt
    // application object is made.
    if (answerStandardOption(argc, argv, "gensample", kHelp, stdout))
        return 0;
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's own name.
    const QStringList args = app.arguments().mid(1);
    SampleLogOptions options;
    QString dir;
    QString settings;
    // An option that takes a value consumes the next argument only when one follows. A trailing
    // "--records" with nothing after it falls to the last else and fails. The first argument not
    // starting with "--" is DIR; a second such argument, or an unknown option, is an error.
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--squid"))
            options.squid = true;
        else if (args[i] == QLatin1String("--settings") && i + 1 < args.size())
            settings = args[++i];
        else if (args[i] == QLatin1String("--records") && i + 1 < args.size())
            options.records = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            options.seed = args[++i].toUInt(&ok);
        else if (args[i] == QLatin1String("--hosts") && i + 1 < args.size())
            options.hosts = args[++i].toInt(&ok);
        else if (dir.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            dir = args[i];
        else
            ok = false;
        // The check runs after each argument, so "--records abc" (toInt fails), "--records -5" or
        // "--hosts 0" stops at once with exit code 2.
        if (!ok || options.records < 0 || options.hosts < 1) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // DIR is required even with --settings.
    if (dir.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // With --settings, only the settings file is written. --records, --seed, --hosts and --squid
    // are still parsed and checked, but they change nothing.
    if (!settings.isEmpty()) {
        if (!writeSampleSettings(dir, settings)) {
            std::fprintf(stderr, "gensample: cannot write %s\n", qPrintable(settings));
            return 1;
        }
        return 0;
    }
    // The sample's TIME texts are written as the program writes them.
    SystemEnvironment environment(russianFormatSettings());
    ScopedEnvironment installed(environment);
    try {
        // The log goes into DIR/log, and users.db and ip.db go into DIR itself.
        writeSampleLog(QDir(dir).filePath(QStringLiteral("log")), dir, options);
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "gensample: %s\n", e.what());
        return 1;
    }
    // Prints the requested count with the written path, for example "out/log/history.dbf: 20000
    // records", or the access.log* pattern for a Squid folder.
    std::printf("%s: %d records\n",
                qPrintable(QDir(dir).filePath(options.squid ? QStringLiteral("log/access.log*")
                                                            : QStringLiteral("log/history.dbf"))),
                options.records);
    return 0;
}
