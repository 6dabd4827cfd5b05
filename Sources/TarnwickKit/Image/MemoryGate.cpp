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

MemoryGate::MemoryGate(int capacityMiB) : capacity_(std::max(1, capacityMiB)), free_(capacity_) {}

int MemoryGate::mibFor(qint64 bytes) {
    constexpr qint64 mebibyte = 1024 * 1024;
    return int(std::clamp<qint64>((bytes + mebibyte - 1) / mebibyte, 1, std::numeric_limits<int>::max()));
}

bool MemoryGate::admissible(quint64 ticket, int mib) const {
    return !line_.empty() && line_.front() == ticket && free_ >= mib;
}

MemoryShare MemoryGate::acquire(int mib, const CancellationQuery& cancelled) {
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
    line_.push_back(ticket);
    for (;;) {
        if (changed_.wait_for(lock, std::chrono::milliseconds(100), [&] { return admissible(ticket, mib); })) {
            line_.pop_front();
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
            line_.erase(std::find(line_.begin(), line_.end(), ticket));
            changed_.notify_all();
            throw CancellationError();
        }
    }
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

int MemoryGate::waiting() const {
    std::lock_guard lock(mutex_);
    return int(line_.size());
}

bool MemoryGate::heldByThisThread() const {
    return std::find(heldHere.begin(), heldHere.end(), this) != heldHere.end();
}
