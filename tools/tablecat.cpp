// tablecat FILE: prints a dBase or Paradox table as tab-separated text,
// all records but the deleted ones.

#include "TsvWriter.h"
#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "support/ProgramOptions.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const char kHelp[] = "usage: tablecat FILE\n"
                     "Prints a dBase (.dbf) or Paradox (.db) table as tab-separated text:\n"
                     "field names with their types as read, then one line per record\n"
                     "(deleted records left out).\n"
                     "  --help     print this text and exit\n"
                     "  --version  print the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    if (answerStandardOption(argc, argv, "tablecat", kHelp, stdout))
        return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: tablecat FILE\n";
        return 2;
    }
    QTextStream out(stdout);
    try {
        const auto table = openTableFile(args[1], true);
        TsvWriter(out).writeTable(*table);
    } catch (const std::exception& e) {
        out.flush();
        err << "tablecat: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}
