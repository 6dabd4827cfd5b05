#pragma once

#include <functional>
#include <memory>
#include <mutex>

// The cancellation flag one background job shares with its owner. A new job
// always gets a new token; cancelling the old one makes its result stale.
class WorkToken {
public:
    void cancel();
    bool isCancelled() const;
    // A check the image engine can poll between steps.
    static std::function<bool()> check(const std::shared_ptr<WorkToken>& token);

private:
    mutable std::mutex lock_;
    bool value_ = false;
};
