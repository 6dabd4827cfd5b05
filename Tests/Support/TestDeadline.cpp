/*
 * Times each test from a detached thread. The start and end callbacks change the shared Watch
 * under its mutex and wake the thread, which waits for a test to start, then for its end or its
 * deadline. The thread holds its own shared_ptr, so the Watch can outlive the listener.
 */
#include "TestDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

TestDeadline::TestDeadline(std::chrono::seconds limit) {
    // Left running at exit: the process ends it.
    std::thread(&TestDeadline::watch, watch_, limit).detach();
}

void TestDeadline::OnTestStart(const ::testing::TestInfo& test) {
    {
        std::lock_guard lock(watch_->mutex);
        watch_->running = std::string(test.test_suite_name()) + '.' + test.name();
        ++watch_->started;
        watch_->since = std::chrono::steady_clock::now();
    }
    watch_->changed.notify_all();
}

void TestDeadline::OnTestEnd(const ::testing::TestInfo&) {
    {
        std::lock_guard lock(watch_->mutex);
        watch_->running.clear();
    }
    watch_->changed.notify_all();
}

void TestDeadline::watch(std::shared_ptr<Watch> watch, std::chrono::seconds limit) {
    std::unique_lock lock(watch->mutex);
    for (;;) {
        watch->changed.wait(lock, [&] { return !watch->running.empty(); });
        // The count tells the next test from this one when both callbacks ran before the thread
        // woke.
        const unsigned long long test = watch->started;
        const bool ended = watch->changed.wait_until(lock, watch->since + limit, [&] {
            return watch->running.empty() || watch->started != test;
        });
        if (!ended) {
            std::fprintf(stderr, "%s ran past its deadline of %lld s and was ended\n", watch->running.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // Runs no destructors or exit handlers, which could wait for the stuck test.
            std::_Exit(EXIT_FAILURE);
        }
    }
}
