#pragma once

#include "support/WorkProgress.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// Long work of a window (a report, a post-processing pass) during which the
// window keeps painting and can stop it. Once the work has taken
// showDelay(), this widget (placed in the status bar) shows what runs, a
// progress bar (what is done of the total) and "Прервать"; the button and
// Esc ask the work to stop. Meanwhile every other mouse and key input of
// the application is held back (so nothing the work reads changes under
// it), and the caller's hourglass stays.
//
// Work runs in one of two ways: on a thread of its own (run), when it
// touches no widget and no dataset that a widget shows; or on this thread
// in steps (a Steps object), when it changes what widgets show.
class LongWork : public QWidget
{
    Q_OBJECT

public:
    explicit LongWork(QWidget* parent = nullptr);
    ~LongWork() override;

    // Runs `work` on a thread of its own while this thread keeps the
    // application's events going, and returns when it ends. Rethrows what
    // the work threw (EAbort when it stopped on request). `what` names the
    // work in the status bar ("Отчёт").
    void run(const QString& what, const std::function<void(WorkProgress&)>& work);

    // Work on this thread: made when it begins, it shows the work as run()
    // does; the work calls step() as it goes.
    class Steps
    {
    public:
        Steps(LongWork& owner, const QString& what);
        ~Steps();
        Steps(const Steps&) = delete;
        Steps& operator=(const Steps&) = delete;

        // `done` of `total` done. Now and then (every few hundredths of a
        // second) lets the application's events through; throws EAbort
        // once the work is asked to stop.
        void step(qint64 done, qint64 total);

    private:
        LongWork& m_owner;
        WorkProgress m_progress;
        QElapsedTimer m_sinceEvents;
    };

    // Whether work runs.
    bool running() const { return m_progress != nullptr; }
    // Asks the running work to stop (as "Прервать" does).
    void requestStop();
    // How long work runs before it is shown; half a second by default.
    int showDelay() const { return m_showDelay; }
    void setShowDelay(int milliseconds) { m_showDelay = milliseconds; }

    QLabel* label() const { return m_label; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* stopButton() const { return m_stopButton; }

signals:
    // Work begins, before any of it is done; its progress can be asked to
    // stop from here on.
    void started(WorkProgress* progress);
    // The work ended, one way or another.
    void finished();
    // The work named `what` ended because it was asked to stop.
    void stopped(const QString& what);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin(const QString& what, WorkProgress& progress);
    void end();
    // Shows the progress once the work has run long enough.
    void update();

    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stopButton = nullptr;
    WorkProgress* m_progress = nullptr; // of the running work
    QString m_what;                     // its name
    QElapsedTimer m_running;
    int m_showDelay = 500;
};
