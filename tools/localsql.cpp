// localsql DIR "STATEMENT": runs one local SQL statement with DIR as the
// database directory and prints the result as tab-separated text.

#include "data/sql/LocalSql.h"

#include "TsvWriter.h"
#include "data/DatabaseError.h"
#include "support/ProgramOptions.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

const char kHelp[] = "usage: localsql DIR \"STATEMENT\"\n"
                     "Runs one statement of the local SQL with DIR as the database directory\n"
                     "and prints the result as tab-separated text: field names, then one\n"
                     "line per row.\n"
                     "  --help     print this text and exit\n"
                     "  --version  print the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    if (answerStandardOption(argc, argv, "localsql", kHelp, stdout))
        return 0;
    QCoreApplication app(argc, argv);
    // arguments() includes the program name, so exactly three entries means DIR and one statement.
    // A statement with spaces must be quoted as a single argument.
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: localsql DIR \"STATEMENT\"\n";
        return 2;
    }
    QTextStream out(stdout);
    try {
        const LocalSqlResult result = runLocalSql(args[1], args[2], false);
        // The result's rows print in the order runLocalSql lists them, under a header of every
        // field of its table.
        TsvWriter(out).writeTable(*result.table, &result.rows);
    } catch (const std::exception& e) {
        // Rows already written reach stdout before the error message goes to stderr. The exit
        // codes are 2 for usage, 1 for a failed statement and 0 for success.
        out.flush();
        err << "localsql: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}
