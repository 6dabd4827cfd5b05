/*
 * Guards a one-way flag with a mutex; the closure from check() shares ownership of the token it
 * polls.
 */
#include "Platform/WorkToken.h"

void WorkToken::cancel() {
    std::lock_guard guard(lock_);
    value_ = true;
}

bool WorkToken::isCancelled() const {
    std::lock_guard guard(lock_);
    return value_;
}

std::function<bool()> WorkToken::check(const std::shared_ptr<WorkToken>& token) {
    return [token] { return token->isCancelled(); };
}
