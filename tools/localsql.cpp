// localsql DIR "STATEMENT": runs one local SQL statement with DIR as the
// database directory and prints the result as tab-separated text.

#include "data/sql/LocalSql.h"

#include "TsvWriter.h"
#include "data/DatabaseError.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: localsql DIR \"STATEMENT\"\n";
        return 2;
    }
    QTextStream out(stdout);
    try {
        const LocalSqlResult result = runLocalSql(args[1], args[2], false);
        TsvWriter(out).writeTable(*result.table, &result.rows);
    } catch (const std::exception& e) {
        out.flush();
        err << "localsql: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}
