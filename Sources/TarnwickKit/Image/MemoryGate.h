#pragma once

#include "Image/CancellationError.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>

class MemoryGate;

// A share of a MemoryGate, held until it is released or goes away. Released
// on the thread that took it.
class MemoryShare {
public:
    MemoryShare() = default;
    MemoryShare(MemoryShare&& other) noexcept;
    MemoryShare& operator=(MemoryShare&& other) noexcept;
    MemoryShare(const MemoryShare&) = delete;
    MemoryShare& operator=(const MemoryShare&) = delete;
    ~MemoryShare() { release(); }

    // Gives the share back; nothing when none is held.
    void release();
    // The MiB it took from the gate: 0 when it holds none, or when its
    // thread already held a share that covers it.
    int mib() const { return mib_; }
    bool held() const { return gate_ != nullptr; }

private:
    friend class MemoryGate;
    MemoryShare(MemoryGate* gate, int mib) : gate_(gate), mib_(mib) {}
    MemoryGate* gate_ = nullptr;
    int mib_ = 0;
};

// A bound on the memory that work running at once may hold, in MiB, handed
// out in the order it is asked for: a large request at the head of the line
// is not overtaken by smaller ones that came after it, so it runs once the
// work before it is done however much small work keeps arriving. A request
// larger than the whole bound takes the whole bound and so runs alone.
//
// Work that holds a share and asks again on the same thread (a render that
// decodes its source) is admitted at once: its first share was sized for all
// of it, and waiting in line while holding would deadlock.
class MemoryGate {
public:
    explicit MemoryGate(int capacityMiB);
    MemoryGate(const MemoryGate&) = delete;
    MemoryGate& operator=(const MemoryGate&) = delete;

    // The whole MiB of `bytes`, at least 1: what a request of that many bytes asks.
    static int mibFor(qint64 bytes);

    // Waits its turn until `mib` (within 1...capacity) is free, asking
    // `cancelled` after every 0.1 s of waiting; throws CancellationError
    // when it says so, the share never taken.
    MemoryShare acquire(int mib, const CancellationQuery& cancelled = {});

    int capacity() const { return capacity_; }
    // What is not held now.
    int available() const;
    // Requests in line, not yet admitted.
    int waiting() const;
    // Whether the calling thread holds a share of this gate.
    bool heldByThisThread() const;

private:
    friend class MemoryShare;
    void release(int mib);
    bool admissible(quint64 ticket, int mib) const;

    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<quint64> line_;  // tickets waiting, in order of asking
    quint64 nextTicket_ = 0;
    int free_;
};
