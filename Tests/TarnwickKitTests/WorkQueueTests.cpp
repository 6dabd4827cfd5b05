#include "Platform/WorkQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Waits for `count` to reach `target`, for at most 30 s.
bool reaches(const std::atomic<int>& count, int target) {
    return waitUntil([&] { return count.load() >= target; }, 30000);
}

}  // namespace

TEST(WorkQueue, sideBySideTasksRunTogetherAndPlainTasksKeepTheOrderAroundThem) {
    WorkQueue queue(QStringLiteral("test"));
    if (queue.breadth() < 2) {
        GTEST_SKIP() << "one core: nothing can run side by side";
    }
    std::mutex mutex;
    std::vector<int> order;
    const auto note = [&](int step) {
        std::lock_guard lock(mutex);
        order.push_back(step);
    };
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
    // A plain task first: nothing after it starts before it ends.
    queue.submit([&] {
        open.wait();
        note(0);
    });
    // Two side-by-side tasks, each waiting until both are running.
    std::atomic<int> running{0};
    for (int step = 1; step <= 2; ++step) {
        queue.submitSideBySide([&, step] {
            ++running;
            EXPECT_TRUE(reaches(running, 2));
            note(step);
        });
    }
    // A plain task after them waits for both.
    std::promise<void> last;
    queue.submit([&] {
        note(3);
        last.set_value();
    });
    // The first runs; the three after it wait.
    EXPECT_TRUE(waitUntil([&] { return queue.waiting() == 3u; }, 30000));
    EXPECT_EQ(running.load(), 0);
    opened.set_value();
    ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), 3);
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(WorkQueue, noMoreSideBySideTasksRunThanItsBreadth) {
    WorkQueue queue(QStringLiteral("test"));
    const int breadth = queue.breadth();
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int task = 0; task < breadth + 2; ++task) {
        queue.submitSideBySide([&] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            released.wait();
            --running;
        });
    }
    EXPECT_TRUE(reaches(running, breadth));
    // The two beyond the breadth are still waiting, and counted as such.
    EXPECT_TRUE(waitUntil([&] { return queue.waiting() == 2u; }, 30000));
    release.set_value();
    std::promise<void> drained;
    queue.submit([&] { drained.set_value(); });
    ASSERT_EQ(drained.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(most.load(), breadth);
    EXPECT_EQ(running.load(), 0);
}

TEST(WorkQueue, aLowPriorityQueueRunsBothKindsOfTaskNicerThanItsCallerAndAnInheritingOneDoesNot) {
    const int callerNice = ::getpriority(PRIO_PROCESS, ::gettid());
    if (callerNice >= 19) {
        GTEST_SKIP() << "already as nice as a thread can be";
    }
    // The nice value each kind of task ran at: plain, then side by side.
    const auto niceOfTasks = [](QThread::Priority priority) {
        WorkQueue queue(QStringLiteral("test.nice"), priority);
        std::promise<int> plain;
        std::promise<int> sideBySide;
        queue.submit([&] { plain.set_value(::getpriority(PRIO_PROCESS, ::gettid())); });
        queue.submitSideBySide([&] { sideBySide.set_value(::getpriority(PRIO_PROCESS, ::gettid())); });
        return std::pair(plain.get_future().get(), sideBySide.get_future().get());
    };
    const auto [lowPlain, lowSideBySide] = niceOfTasks(QThread::LowPriority);
    // One step each: the pool's threads are made by the already lowered one.
    EXPECT_GT(lowPlain, callerNice);
    EXPECT_EQ(lowSideBySide, lowPlain);
    const auto [inheritedPlain, inheritedSideBySide] = niceOfTasks(QThread::InheritPriority);
    EXPECT_EQ(inheritedPlain, callerNice);
    EXPECT_EQ(inheritedSideBySide, callerNice);
}

// Dropping the waiting tasks destroys what they hold, and a destructor there
// may ask the queue something; were the queue's lock still held, that would
// never return. The queue goes away on a thread of the test's own, so that
// such a hang shows as a failure.
TEST(WorkQueue, aDroppedTaskMayAskTheQueueFromItsDestructor) {
    auto finished = std::make_shared<std::promise<int>>();
    std::future<int> seen = finished->get_future();
    std::thread([finished] {
        auto gate = std::make_shared<std::atomic<bool>>(false);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto queue = std::make_unique<WorkQueue>(QStringLiteral("dropping"));
        queue->submit([gate, started] {
            started->store(true);
            for (int waited = 0; !gate->load() && waited < 60000; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        while (!started->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto waitingSeen = std::make_shared<std::atomic<int>>(-1);
        WorkQueue* raw = queue.get();
        std::shared_ptr<void> asks(nullptr, [raw, waitingSeen, gate](void*) {
            waitingSeen->store(static_cast<int>(raw->waiting()));
            gate->store(true);
        });
        queue->submit([asks] {});
        asks.reset();
        queue.reset();
        finished->set_value(waitingSeen->load());
    }).detach();
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the destructor of a dropped task never got the queue's answer";
    EXPECT_EQ(seen.get(), 0) << "nothing waits once the queue is going away";
}
