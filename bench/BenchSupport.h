#pragma once

// Timing and printing shared by the benchmarks. Every benchmark prints
// "NAME: <seconds> s, floor <seconds> s, ratio <x>" per measured case.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Whether the case `name` runs: all do unless BENCH_ONLY names some (a
// comma-separated list of name prefixes), for profiling one case.
inline bool wanted(const char* name)
{
    const QString only = qEnvironmentVariable("BENCH_ONLY");
    if (only.isEmpty())
        return true;
    for (const QString& prefix : only.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (QString::fromUtf8(name).startsWith(prefix))
            return true;
    }
    return false;
}

// Wall-clock seconds one call of `work` takes.
inline double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// `precision` digits after the point: short cases need more than three.
inline void report(const char* name, double impl, double floor, int precision = 3)
{
    std::printf("%s: %.*f s, floor %.*f s, ratio %.2f\n", name, precision, impl, precision, floor,
                impl / floor);
    std::fflush(stdout);
}

// The heap in use, in bytes: what the program holds beyond the mapped log
// (which is no part of the heap). 0 where the C library does not say.
inline qint64 heapInUse()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

// The most heap in use (heapInUse) while `work` runs, beyond what was in use
// before it: sampled every millisecond from a thread of its own, so a peak
// shorter than that may be missed.
inline qint64 peakHeapDuring(const std::function<void()>& work)
{
    const qint64 before = heapInUse();
    std::atomic<qint64> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), heapInUse());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    peak = std::max(peak.load(), heapInUse());
    done = true;
    sampler.join();
    return peak - before;
}

// The peak resident size so far of the running process `pid` (its VmHWM),
// in bytes; 0 when it cannot be read (the process has ended). Read while a
// child runs: the peak wait4 or getrusage give for a child also counts the
// parent's pages, which a spawned child shares until its exec.
inline qint64 runningPeakBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Profiling one case: while an object lives, a profiler started with
// "perf record -D -1 --control fifo:CTL" records (BENCH_PERF_CONTROL=CTL
// names that fifo); without that setting it does nothing.
class Profiled
{
public:
    Profiled() { send("enable\n"); }
    ~Profiled() { send("disable\n"); }
    Profiled(const Profiled&) = delete;
    Profiled& operator=(const Profiled&) = delete;

private:
    static void send(const char* command)
    {
        const QByteArray fifo = qgetenv("BENCH_PERF_CONTROL");
        if (fifo.isEmpty())
            return;
        if (FILE* f = std::fopen(fifo.constData(), "w")) {
            std::fputs(command, f);
            std::fclose(f);
        }
    }
};

// The number of answers that differed from their floor's so far.
inline int& differences()
{
    static int count = 0;
    return count;
}

// Compares a case's answer with its floor's: a difference is printed and
// makes exitCode() fail, so that a fast wrong answer never passes.
inline bool check(const char* name, bool same, const QString& detail = QString())
{
    if (!same) {
        ++differences();
        std::printf("  %s: answers differ%s%s\n", name, detail.isEmpty() ? "" : ": ",
                    detail.toUtf8().constData());
        std::fflush(stdout);
    }
    return same;
}

// The number of targets missed so far.
inline int& missedTargets()
{
    static int count = 0;
    return count;
}

// Checks a target the case must meet (a longest pause, say): a miss is
// printed and makes exitCode() fail.
inline bool checkTarget(const char* name, bool met, const QString& detail)
{
    if (!met) {
        ++missedTargets();
        std::printf("  %s: target missed: %s\n", name, detail.toUtf8().constData());
        std::fflush(stdout);
    }
    return met;
}

// What main returns: non-zero when any answer differed or a target was missed.
inline int exitCode()
{
    if (differences() > 0)
        std::printf("%d answers differ from their floors\n", differences());
    if (missedTargets() > 0)
        std::printf("%d targets missed\n", missedTargets());
    return differences() > 0 || missedTargets() > 0 ? 1 : 0;
}

// A folder that writing benchmarks run in, and what their case names get
// appended there.
struct WritePlace
{
    QString folder;
    const char* suffix;
};

// Where writing benchmarks run: first a RAM-backed folder (TMPDIR when
// set, else /dev/shm), whose figures carry the case's own name, so that the
// disk's write-back neither hides the program's cost nor inflates the
// floor's; then the disk (BENCH_DISK_DIR when set, else /var/tmp) with
// "_disk" appended. A place that does not exist is left out.
inline std::vector<WritePlace> writePlaces()
{
    std::vector<WritePlace> places;
    const QString tmp = qEnvironmentVariable("TMPDIR");
    const QString ram = !tmp.isEmpty() ? tmp : QStringLiteral("/dev/shm");
    if (QFileInfo(ram).isDir())
        places.push_back({ram, ""});
    const QString diskSetting = qEnvironmentVariable("BENCH_DISK_DIR");
    const QString disk = !diskSetting.isEmpty() ? diskSetting : QStringLiteral("/var/tmp");
    if (QFileInfo(disk).isDir())
        places.push_back({disk, "_disk"});
    if (places.empty())
        places.push_back({QDir::tempPath(), ""});
    return places;
}

// "name" + the place's suffix.
inline QByteArray caseName(const char* name, const WritePlace& place)
{
    return QByteArray(name) + place.suffix;
}

} // namespace bench
