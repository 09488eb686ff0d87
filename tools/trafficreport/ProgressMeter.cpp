#include "ProgressMeter.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

ProgressMeter::ProgressMeter(bool on, Sink sink, Clock clock, qint64 interval)
    : m_on(on), m_sink(std::move(sink)), m_clock(std::move(clock)), m_interval(interval)
{
}

ProgressMeter ProgressMeter::forStandardError()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return ProgressMeter(
        isatty(fileno(stderr)) != 0,
        [](const QByteArray& text) {
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
            std::fflush(stderr);
        },
        [timer] { return timer->elapsed(); });
}

ProgressMeter::~ProgressMeter()
{
    finish();
}

void ProgressMeter::update(const QString& what, qint64 done, qint64 total)
{
    if (!m_on)
        return;
    const qint64 now = m_clock();
    if (m_shown && done < total && now - m_last < m_interval)
        return;
    m_last = now;
    m_shown = true;
    constexpr int kWidth = 30;
    const int filled = total > 0 ? int(std::clamp<qint64>(done * kWidth / total, 0, kWidth)) : 0;
    const QString line = QStringLiteral("\r%1 [%2%3] %4 из %5")
                             .arg(what, QString(filled, QLatin1Char('#')),
                                  QString(kWidth - filled, QLatin1Char('.')))
                             .arg(done)
                             .arg(total);
    // Clear to the end of the line: a shorter text leaves no tail.
    m_sink(line.toUtf8() + "\x1b[K");
}

void ProgressMeter::finish()
{
    if (m_on && m_shown && m_sink)
        m_sink(QByteArrayLiteral("\n"));
    m_shown = false;
}
