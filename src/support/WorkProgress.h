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

    // Begins another stage of the work: nothing of `total` done yet.
    void restart(qint64 total)
    {
        m_done.store(0, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
    }

    void requestStop() { m_stop.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }

    // The work the calling thread does now, for code that the work reaches
    // through interfaces that do not carry it (a table opened for a
    // statement); null when none. Set for a scope by Scope.
    static WorkProgress* current() { return s_current; }
    class Scope
    {
    public:
        explicit Scope(WorkProgress* progress) : m_outer(s_current) { s_current = progress; }
        ~Scope() { s_current = m_outer; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WorkProgress* m_outer;
    };

private:
    static inline thread_local WorkProgress* s_current = nullptr;

    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_stop{false};
};
