// screenshots DIR: opens the main window as trafficacct does, in the working
// folder, and writes a picture of each of its tabs, as the screen shows it,
// into DIR/tab-1.png, DIR/tab-2.png, ... On a tab with a "Сформировать"
// button the button is pressed first, so that the report shows its rows.
// The window's settings are named after this program: screenshots.ini in
// the configuration folder. Run by scripts/screenshots under Xvfb; not
// installed.
#include "app/MainWindow.h"
#include "controls/DesignFont.h"
#include "controls/QtTranslations.h"
#include "support/Environment.h"
#include "support/ProgramOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

const char kHelp[] = "usage: screenshots DIR\n"
                     "Writes a picture of each tab of the main window into DIR.\n";

// Lets the window lay out and paint for a while.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char* argv[])
{
    if (answerStandardOption(argc, argv, "screenshots", kHelp, stdout))
        return 0;
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const QDir dir(args[1]);
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "screenshots: cannot make %s\n", qPrintable(dir.path()));
        return 1;
    }
    substituteDesignFont();
    loadQtTranslations(app);
    // A message box (the sample's log not found, say) would wait for a click
    // that never comes: say what it reads and give up.
    QTimer::singleShot(120000, [] {
        std::fputs("screenshots: timed out\n", stderr);
        if (QWidget* modal = QApplication::activeModalWidget()) {
            for (QLabel* label : modal->findChildren<QLabel*>())
                std::fprintf(stderr, "%s\n", qPrintable(label->text()));
        }
        std::_Exit(1);
    });
    SystemEnvironment environment;
    ScopedEnvironment installed(environment);
    TForm1 form;
    form.show();
    settle(1500);
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        form.PageControl1->setCurrentIndex(i);
        settle(500);
        for (QPushButton* button : form.PageControl1->widget(i)->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Сформировать") && button->isVisible())
                button->click();
        }
        settle(1000);
        const QPixmap shot = form.screen()->grabWindow(form.winId());
        const QString file = dir.filePath(QStringLiteral("tab-%1.png").arg(i + 1));
        if (shot.isNull() || !shot.save(file)) {
            std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s: %s\n", qPrintable(file), qPrintable(form.PageControl1->tabText(i)));
    }
    return 0;
}
