#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// Ends the test program, naming the test, when one test runs past `limit`:
// a test whose thread is never let go (a failed wait that returns before
// releasing it) would otherwise wait for ever, or until the suite's time-out
// ends it without a name.
class TestDeadline final : public ::testing::EmptyTestEventListener {
public:
    explicit TestDeadline(std::chrono::seconds limit);

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    struct Watch {
        std::mutex mutex;
        std::condition_variable changed;
        std::string running;
        unsigned long long started = 0;
        std::chrono::steady_clock::time_point since;
    };

    static void watch(std::shared_ptr<Watch> watch, std::chrono::seconds limit);

    const std::shared_ptr<Watch> watch_ = std::make_shared<Watch>();
};
