#pragma once

#include "Image/CancellationError.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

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

// Memory kept for work still to come (a full decode waiting for the render
// that draws it), counted in a MemoryGate until the last copy of the charge
// goes, on whatever thread.
class MemoryCharge {
public:
    MemoryCharge() = default;
    // Lets this copy go; the charge is given back once no copy holds it.
    void release() { counted_.reset(); }
    int mib() const;
    bool held() const { return bool(counted_); }

private:
    friend class MemoryGate;
    struct Counted;
    explicit MemoryCharge(std::shared_ptr<Counted> counted) : counted_(std::move(counted)) {}
    std::shared_ptr<Counted> counted_;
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
//
// What is kept for later work is charged to the gate without waiting. It
// does not hold up work asked for with acquire, which is what consumes it,
// but it does hold up new work asked for with acquireAfterKept, so that a
// producer of kept decodes does not make more while earlier ones wait for
// their renders; once only kept memory has held it up for `keptPatience`,
// such a request goes on regardless, so a charge nobody consumes never stops
// it for good.
class MemoryGate {
public:
    explicit MemoryGate(int capacityMiB, std::chrono::milliseconds keptPatience = std::chrono::seconds(10));
    MemoryGate(const MemoryGate&) = delete;
    MemoryGate& operator=(const MemoryGate&) = delete;

    // The whole MiB of `bytes`, at least 1: what a request of that many bytes asks.
    static int mibFor(qint64 bytes);

    // Waits its turn until `mib` (within 1...capacity) is free, asking
    // `cancelled` after every 0.1 s of waiting; throws CancellationError
    // when it says so, the share never taken.
    MemoryShare acquire(int mib, const CancellationQuery& cancelled = {});
    // The same, also waiting until what is kept leaves room for it (or for
    // keptPatience at most); while only kept memory holds it up, it stands
    // aside for the requests behind it.
    MemoryShare acquireAfterKept(int mib, const CancellationQuery& cancelled = {});
    // Charges `mib` (within 1...capacity) at once, past the bound if need be.
    MemoryCharge charge(int mib);

    int capacity() const { return capacity_; }
    // What is not held now.
    int available() const;
    // Requests in line, not yet admitted.
    int waiting() const;
    // What the charges still held count.
    int kept() const;
    // Whether the calling thread holds a share of this gate.
    bool heldByThisThread() const;

private:
    friend class MemoryShare;
    friend class MemoryCharge;
    struct Request {
        quint64 ticket;
        int mib;
        bool afterKept;
        // Since when only kept memory has held it up, without a break.
        std::optional<std::chrono::steady_clock::time_point> keptOnlySince;
    };
    MemoryShare acquireInLine(int mib, const CancellationQuery& cancelled, bool afterKept);
    void release(int mib);
    void releaseCharge(int mib);
    bool fits(const Request& request, std::chrono::steady_clock::time_point now) const;
    bool admissible(quint64 ticket) const;
    void noteWhatHoldsUp(quint64 ticket);

    const int capacity_;
    const std::chrono::milliseconds keptPatience_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> line_;  // in order of asking
    quint64 nextTicket_ = 0;
    int free_;
    int kept_ = 0;
};
