#include "Image/MemoryGate.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The gates the calling thread holds a share of, once per share.
thread_local std::vector<const MemoryGate*> heldHere;

void forgetOneHeld(const MemoryGate* gate) {
    const auto found = std::find(heldHere.begin(), heldHere.end(), gate);
    if (found != heldHere.end()) {
        heldHere.erase(found);
    }
}

// The main thread must not wait for image work, and Qt hands segments of its
// own image conversions to the global pool and waits for them: a pool
// thread waiting in line could hold up the very work whose share it waits for.
bool mustNotWait() {
    QThread* const current = QThread::currentThread();
    const QCoreApplication* const application = QCoreApplication::instance();
    return (application && current == application->thread()) || QThreadPool::globalInstance()->contains(current);
}

}  // namespace

struct MemoryCharge::Counted {
    Counted(MemoryGate* gate, int mib) : gate(gate), mib(mib) {}
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { gate->releaseCharge(mib); }
    MemoryGate* const gate;
    const int mib;
};

int MemoryCharge::mib() const {
    return counted_ ? counted_->mib : 0;
}

MemoryShare::MemoryShare(MemoryShare&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), mib_(std::exchange(other.mib_, 0)) {}

MemoryShare& MemoryShare::operator=(MemoryShare&& other) noexcept {
    if (this != &other) {
        release();
        gate_ = std::exchange(other.gate_, nullptr);
        mib_ = std::exchange(other.mib_, 0);
    }
    return *this;
}

void MemoryShare::release() {
    if (MemoryGate* gate = std::exchange(gate_, nullptr)) {
        forgetOneHeld(gate);
        gate->release(std::exchange(mib_, 0));
    }
}

MemoryGate::MemoryGate(int capacityMiB, std::chrono::milliseconds keptPatience)
    : capacity_(std::max(1, capacityMiB)), keptPatience_(keptPatience), free_(capacity_) {}

int MemoryGate::mibFor(qint64 bytes) {
    constexpr qint64 mebibyte = 1024 * 1024;
    return int(std::clamp<qint64>((bytes + mebibyte - 1) / mebibyte, 1, std::numeric_limits<int>::max()));
}

bool MemoryGate::fits(const Request& request, std::chrono::steady_clock::time_point now) const {
    // Kept memory is what work asked with acquire goes on to consume.
    const bool patienceOver = request.keptOnlySince && now - *request.keptOnlySince >= keptPatience_;
    if (!request.afterKept || patienceOver) {
        return free_ + kept_ >= request.mib;
    }
    return free_ >= request.mib;
}

void MemoryGate::noteWhatHoldsUp(quint64 ticket) {
    const auto request = std::find_if(line_.begin(), line_.end(), [&](const Request& r) { return r.ticket == ticket; });
    if (request == line_.end() || !request->afterKept) {
        return;
    }
    // Work in progress holding it up starts its patience over: a render
    // that takes long is no kept decode nobody consumes.
    if (free_ >= request->mib || free_ + kept_ < request->mib) {
        request->keptOnlySince.reset();
    } else if (!request->keptOnlySince) {
        request->keptOnlySince = std::chrono::steady_clock::now();
    }
}

bool MemoryGate::admissible(quint64 ticket) const {
    const auto now = std::chrono::steady_clock::now();
    for (const Request& request : line_) {
        if (request.ticket == ticket) {
            return fits(request, now);
        }
        // One ahead that waits for work in progress keeps its turn; one
        // that waits only for kept memory stands aside.
        const bool asideForKept = request.afterKept && !fits(request, now) && free_ + kept_ >= request.mib;
        if (!asideForKept) {
            return false;
        }
    }
    return false;
}

MemoryShare MemoryGate::acquire(int mib, const CancellationQuery& cancelled) {
    return acquireInLine(mib, cancelled, false);
}

MemoryShare MemoryGate::acquireAfterKept(int mib, const CancellationQuery& cancelled) {
    return acquireInLine(mib, cancelled, true);
}

MemoryShare MemoryGate::acquireInLine(int mib, const CancellationQuery& cancelled, bool afterKept) {
    if (heldByThisThread()) {
        heldHere.push_back(this);
        return MemoryShare(this, 0);
    }
    mib = std::clamp(mib, 1, capacity_);
    std::unique_lock lock(mutex_);
    if (mustNotWait()) {
        // Taken at once, past the bound if need be; what comes after waits until it is back.
        free_ -= mib;
        heldHere.push_back(this);
        return MemoryShare(this, mib);
    }
    const quint64 ticket = nextTicket_++;
    line_.push_back(Request {ticket, mib, afterKept, std::nullopt});
    const auto leaveLine = [&] {
        line_.erase(std::find_if(line_.begin(), line_.end(), [&](const Request& r) { return r.ticket == ticket; }));
    };
    for (;;) {
        const auto admitted = [&] {
            noteWhatHoldsUp(ticket);
            return admissible(ticket);
        };
        if (changed_.wait_for(lock, std::chrono::milliseconds(100), admitted)) {
            leaveLine();
            free_ -= mib;
            // The next in line may fit beside it.
            changed_.notify_all();
            heldHere.push_back(this);
            return MemoryShare(this, mib);
        }
        if (!cancelled) {
            continue;
        }
        // The query is the caller's: asked without the lock, it may look at the gate.
        lock.unlock();
        const bool stop = cancelled();
        lock.lock();
        if (stop) {
            leaveLine();
            changed_.notify_all();
            throw CancellationError();
        }
    }
}

MemoryCharge MemoryGate::charge(int mib) {
    mib = std::clamp(mib, 1, capacity_);
    {
        std::lock_guard lock(mutex_);
        free_ -= mib;
        kept_ += mib;
    }
    return MemoryCharge(std::make_shared<MemoryCharge::Counted>(this, mib));
}

void MemoryGate::releaseCharge(int mib) {
    {
        std::lock_guard lock(mutex_);
        free_ += mib;
        kept_ -= mib;
    }
    changed_.notify_all();
}

void MemoryGate::release(int mib) {
    if (mib <= 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        free_ += mib;
    }
    changed_.notify_all();
}

int MemoryGate::available() const {
    std::lock_guard lock(mutex_);
    return free_;
}

int MemoryGate::kept() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

int MemoryGate::waiting() const {
    std::lock_guard lock(mutex_);
    return int(line_.size());
}

bool MemoryGate::heldByThisThread() const {
    return std::find(heldHere.begin(), heldHere.end(), this) != heldHere.end();
}
