#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// A progress line on a terminal: "<what> [#####.....] 1234 из 5678",
// rewritten in place. Updates come as often as the work likes; the line is
// written at most once per `interval` milliseconds (the last update of a
// step, done == total, always). A meter that is off writes nothing, so that
// logs of scheduled runs stay clean.
class ProgressMeter
{
public:
    using Clock = std::function<qint64()>;               // milliseconds, monotonic
    using Sink = std::function<void(const QByteArray&)>; // where the text goes

    ProgressMeter(bool on, Sink sink, Clock clock, qint64 interval = 100);
    // On when standard error is a terminal; writes there.
    static ProgressMeter forStandardError();
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void update(const QString& what, qint64 done, qint64 total);
    // Ends the line, when one was written.
    void finish();

private:
    bool m_on = false;
    Sink m_sink;
    Clock m_clock;
    qint64 m_interval = 100;
    qint64 m_last = 0;
    bool m_shown = false;
};
