#include "data/dbase/MapGuard.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// One watched range. The signal handler reads these without a lock, so
// every field is a lock-free atomic; begin != 0 marks a slot in use.
struct Slot
{
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::uintptr_t> zeroFrom{0}; // offset of the first zero page
    std::atomic<quint32> faults{0};
};

Slot g_slots[MapGuard::kMaxRanges];
std::mutex g_slotsLock; // taken by constructors and destructors only

#if defined(Q_OS_UNIX)
struct sigaction g_previous;
std::uintptr_t g_pageSize = 4096;

// Lowers `target` to `value` unless it is already lower.
void lowerTo(std::atomic<std::uintptr_t>& target, std::uintptr_t value)
{
    std::uintptr_t current = target.load(std::memory_order_relaxed);
    while (value < current && !target.compare_exchange_weak(current, value)) {
    }
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_acquire))
            continue;
        const std::uintptr_t page = address & ~(g_pageSize - 1);
        const std::uintptr_t stop =
            (slot.end.load(std::memory_order_relaxed) + g_pageSize - 1) & ~(g_pageSize - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), stop - page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        lowerTo(slot.zeroFrom, page > begin ? page - begin : 0);
        slot.faults.fetch_add(1, std::memory_order_release);
        return;
    }
    // Not a range of ours: what would have happened without the guard.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: the faulting access runs again and ends the process.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = sysconf(_SC_PAGESIZE);
        if (page > 0)
            g_pageSize = std::uintptr_t(page);
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previous);
    });
}
#else
void installHandler() {}
#endif

} // namespace

MapGuard::MapGuard(const void* address, qint64 size) : m_size(size)
{
    if (!address || size <= 0)
        return;
    installHandler();
    std::lock_guard<std::mutex> lock(g_slotsLock);
    for (int i = 0; i < kMaxRanges; ++i) {
        Slot& slot = g_slots[i];
        if (slot.begin.load(std::memory_order_relaxed) != 0)
            continue;
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(address);
        slot.faults.store(0, std::memory_order_relaxed);
        slot.zeroFrom.store(std::uintptr_t(size), std::memory_order_relaxed);
        slot.end.store(begin + std::uintptr_t(size), std::memory_order_relaxed);
        slot.begin.store(begin, std::memory_order_release);
        m_slot = i;
        return;
    }
}

MapGuard::~MapGuard()
{
    if (m_slot < 0)
        return;
    std::lock_guard<std::mutex> lock(g_slotsLock);
    Slot& slot = g_slots[m_slot];
    slot.begin.store(0, std::memory_order_release);
    slot.end.store(0, std::memory_order_relaxed);
}

quint32 MapGuard::faults() const
{
    return m_slot < 0 ? 0 : g_slots[m_slot].faults.load(std::memory_order_acquire);
}

qint64 MapGuard::zeroFrom() const
{
    return m_slot < 0 ? m_size : qint64(g_slots[m_slot].zeroFrom.load(std::memory_order_acquire));
}
