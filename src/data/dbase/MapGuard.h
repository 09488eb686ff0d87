#pragma once

#include <QtGlobal>

// Keeps a file mapping from killing the process when another process
// shrinks the file under it.
//
// On POSIX systems a read or write through a mapping past the file's current
// end raises SIGBUS. While a MapGuard watches a mapped range, such a fault is
// answered by putting zero-filled private pages over the rest of the range
// (from the faulting page to its end) and counting it: the access goes on
// and sees zeros, and nothing reaches the file. The owner of the mapping
// asks faults() after its accesses, trusts no record at or after
// zeroFrom(), and maps the file again before it reads those bytes once more.
// The range stays mapped at the same address, so pointers into it stay
// valid until the owner unmaps it.
//
// Faults outside every watched range go to the handler that was installed
// before (the default one ends the process as before). Windows does not let
// a mapped file shrink, so there the guard only keeps the bookkeeping.
//
// At most kMaxRanges ranges are watched at once; active() is false for a
// guard that found no free place (its owner must not rely on a mapping
// then). Construct and destroy guards on one thread at a time; faults may
// come on any thread.
class MapGuard
{
public:
    static constexpr int kMaxRanges = 1024;

    MapGuard(const void* address, qint64 size);
    // Stops watching; call before unmapping the range.
    ~MapGuard();
    MapGuard(const MapGuard&) = delete;
    MapGuard& operator=(const MapGuard&) = delete;

    bool active() const { return m_slot >= 0; }
    // Faults answered in the range since it was watched.
    quint32 faults() const;
    // Offset from the range's start of the first byte replaced by zeros, or
    // the range's size when none was.
    qint64 zeroFrom() const;

private:
    int m_slot = -1;
    qint64 m_size = 0;
};
