// Runs the main window's post-processing pass once and exits: the program
// that tst_passkill kills at random moments. Arguments: the working folder
// (users.db, ip.db); the settings (XDG_CONFIG_HOME) name the log folder.
#include "app/MainWindow.h"
#include "data/sql/Query.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1])))
        return 2;
    TestEnvironment env; // Russian format settings
    TForm1 form;
    if (!form.Query1->Active())
        return 3;
    std::fputs("pass\n", stdout);
    std::fflush(stdout);
    form.Button3Click();
    std::fputs("done\n", stdout);
    std::fflush(stdout);
    return 0;
}
