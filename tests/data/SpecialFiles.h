#pragma once

// Named pipes, folders and devices where a table file is expected, and a
// watchdog for opening them: a file layer that waits on a pipe for a writer
// must make the test fail, not hang.

#include "data/DatabaseError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SpecialFiles {

// What opening a special file did.
struct Outcome
{
    bool blocked = false; // it waited on the pipe until the watchdog released it
    bool refused = false; // it threw EDatabaseError
    QString message;      // that error's message
};

// Runs `open` on a thread. Should it still run after `patienceMs`, it is
// taken to be waiting in open() on the named pipe `fifo` for a writer: the
// pipe is opened for writing and closed again, which lets such an open()
// return (the reader then sees an empty pipe), until `open` returns.
inline Outcome openWithWatchdog(const QString& fifo, const std::function<void()>& open,
                                int patienceMs = 3000)
{
    Outcome out;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            open();
        } catch (const EDatabaseError& e) {
            out.refused = true;
            out.message = e.message();
        } catch (...) {
            out.message = QStringLiteral("an exception other than EDatabaseError");
        }
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    bool released = false;
    while (!done) {
        if (clock.elapsed() > patienceMs) {
            // Succeeds only while a reader has the pipe open or waits for it.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                released = true;
            }
        }
        QThread::msleep(10);
    }
    worker.join();
    out.blocked = released;
    return out;
}

inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace SpecialFiles

#endif // Q_OS_UNIX
