#pragma once

// Timing and printing shared by the benchmarks. Every benchmark prints
// "NAME: <seconds> s, floor <seconds> s, ratio <x>" per measured case.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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

} // namespace bench
