#pragma once

#include <functional>

// Gathers the changes one operation makes into a single change notice, given
// when the outermost operation ends, so views redraw once and never see a
// half-made change.
class ChangeBatch {
public:
    explicit ChangeBatch(std::function<void()> publish) : publish_(std::move(publish)) {}

    // Open while an operation runs; operations may nest.
    class Scope {
    public:
        explicit Scope(ChangeBatch& batch) : batch_(batch) { ++batch_.depth_; }
        ~Scope() {
            if (--batch_.depth_ == 0 && batch_.pending_) {
                batch_.pending_ = false;
                batch_.publish_();
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ChangeBatch& batch_;
    };

    // Something really changed: the notice goes out when the outermost scope closes.
    void markChanged() {
        Scope scope(*this);
        pending_ = true;
    }

private:
    std::function<void()> publish_;
    int depth_ = 0;
    bool pending_ = false;
};
