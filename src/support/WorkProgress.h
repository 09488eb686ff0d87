#pragma once

#include <QtGlobal>
#include <atomic>

// How far one long piece of work has got, and whether the user asked it to
// stop: written by the threads that do the work, read by the one that shows
// it. Counts are of whatever the work goes through (log records scanned).
class WorkProgress
{
public:
    void setTotal(qint64 total) { m_total.store(total, std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }

    // Adds `count` to what is done (several threads may add at once).
    void advance(qint64 count) { m_done.fetch_add(count, std::memory_order_relaxed); }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }

    void requestStop() { m_stop.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_stop{false};
};
