#include "Image/MemoryGate.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

// Each request runs on a thread of its own: the test's main thread never waits in line.
TEST(MemoryGate, twoSharesAreAdmittedTogetherOnlyWhileTheyFitTheBound) {
    struct Case {
        int first;
        int second;
        bool together;
    };
    const Case cases[] = {
        {4, 6, true},    // exactly the bound
        {6, 5, false},   // one past it
        {9, 2, false},
        {3, 3, true},
        {25, 1, false},  // larger than the bound: takes all of it and runs alone
        {1, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
        MemoryGate gate(10);
        std::promise<void> letFirstGo;
        std::atomic<bool> firstIn {false};
        auto first = std::async(std::launch::async, [&] {
            MemoryShare share = gate.acquire(c.first);
            firstIn = true;
            letFirstGo.get_future().wait();
        });
        ASSERT_TRUE(waitUntil([&] { return firstIn.load(); }));
        std::atomic<bool> secondIn {false};
        auto second = std::async(std::launch::async, [&] {
            MemoryShare share = gate.acquire(c.second);
            secondIn = true;
        });
        // Either it got in beside the first, or it stands in line.
        ASSERT_TRUE(waitUntil([&] { return secondIn.load() || gate.waiting() == 1; }));
        EXPECT_EQ(secondIn.load(), c.together);
        letFirstGo.set_value();
        first.get();
        second.get();
        EXPECT_TRUE(secondIn.load());
        EXPECT_EQ(gate.available(), gate.capacity());
    }
}

TEST(MemoryGate, aLargeRequestInLineIsAdmittedBeforeSmallerOnesThatCameAfterIt) {
    MemoryGate gate(10);
    std::mutex orderLock;
    std::vector<int> order;
    std::atomic<int> admitted {0};
    const auto request = [&](int mib, std::shared_future<void> leave) {
        return std::async(std::launch::async, [&, mib, leave] {
            MemoryShare share = gate.acquire(mib);
            {
                std::lock_guard lock(orderLock);
                order.push_back(mib);
            }
            ++admitted;
            leave.wait();
        });
    };
    std::promise<void> releaseHolder;
    std::promise<void> releaseRest;
    const std::shared_future<void> rest = releaseRest.get_future().share();
    auto holder = request(7, releaseHolder.get_future().share());
    ASSERT_TRUE(waitUntil([&] { return gate.available() == 3; }));
    // The large one cannot fit yet; the small ones behind it could, but wait their turn.
    auto large = request(9, rest);
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    std::vector<std::future<void>> small;
    for (int i = 0; i < 3; ++i) {
        small.push_back(request(1, rest));
        ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 2 + i || admitted.load() > 1; }));
    }
    {
        std::lock_guard lock(orderLock);
        EXPECT_EQ(order, std::vector<int>({7}));
    }
    releaseHolder.set_value();
    holder.get();
    // The large one goes in, and one small one fits beside it; the others
    // wait for room.
    ASSERT_TRUE(waitUntil([&] { return gate.available() == 0 && admitted.load() == 3; }));
    EXPECT_EQ(gate.waiting(), 2);
    {
        std::lock_guard lock(orderLock);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, std::vector<int>({1, 7, 9}));
    }
    releaseRest.set_value();
    large.get();
    for (auto& one : small) {
        one.get();
    }
    EXPECT_EQ(admitted.load(), 5);
    EXPECT_EQ(gate.available(), gate.capacity());
}

TEST(MemoryGate, aCancelledRequestLeavesTheLineAndTheOnesBehindItGoOn) {
    MemoryGate gate(10);
    std::promise<void> releaseHolder;
    auto holder = std::async(std::launch::async, [&, leave = releaseHolder.get_future()] {
        MemoryShare share = gate.acquire(8);
        leave.wait();
    });
    ASSERT_TRUE(waitUntil([&] { return gate.available() == 2; }));
    std::atomic<bool> cancel {false};
    std::atomic<int> asked {0};
    auto cancelled = std::async(std::launch::async, [&] {
        try {
            gate.acquire(5, [&] {
                ++asked;
                return cancel.load();
            });
        } catch (const CancellationError&) {
            return true;
        }
        return false;
    });
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1 && asked.load() > 0; }));
    std::atomic<bool> smallIn {false};
    auto small = std::async(std::launch::async, [&] {
        MemoryShare share = gate.acquire(2);
        smallIn = true;
    });
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 2; }));
    cancel = true;
    EXPECT_TRUE(cancelled.get());
    // With the cancelled one gone, the small one at the head fits.
    small.get();
    EXPECT_TRUE(smallIn.load());
    releaseHolder.set_value();
    holder.get();
    EXPECT_EQ(gate.available(), gate.capacity());
    EXPECT_EQ(gate.waiting(), 0);
}

TEST(MemoryGate, workHoldingAShareIsAdmittedAgainAtOnceOnItsThread) {
    MemoryGate gate(10);
    std::promise<void> letGo;
    auto worker = std::async(std::launch::async, [&] {
        MemoryShare outer = gate.acquire(10);
        // Asking again while in line behind nobody, the bound all taken: it
        // would wait for itself.
        MemoryShare inner = gate.acquire(4);
        EXPECT_TRUE(inner.held());
        EXPECT_EQ(inner.mib(), 0);
        inner.release();
        EXPECT_TRUE(gate.heldByThisThread());
        outer.release();
        EXPECT_FALSE(gate.heldByThisThread());
    });
    EXPECT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    worker.get();
    EXPECT_EQ(gate.available(), gate.capacity());
}

// Memory kept for later work (a decode waiting for its render) does not hold
// up the work that consumes it, only new work asked after what is kept; such
// a request stands aside for the ones behind it while only kept memory
// holds it up.
TEST(MemoryGate, keptMemoryHoldsUpOnlyRequestsThatWaitForIt) {
    MemoryGate gate(10, std::chrono::minutes(10));
    MemoryCharge kept = gate.charge(8);
    EXPECT_EQ(gate.kept(), 8);
    EXPECT_EQ(gate.available(), 2);

    std::promise<void> letRenderGo;
    std::atomic<bool> renderIn {false};
    auto render = std::async(std::launch::async, [&, leave = letRenderGo.get_future()] {
        MemoryShare share = gate.acquire(5);
        renderIn = true;
        leave.wait();
    });
    ASSERT_TRUE(waitUntil([&] { return renderIn.load(); })) << "kept memory does not hold up its consumer";

    std::atomic<bool> producerIn {false};
    auto producer = std::async(std::launch::async, [&] {
        MemoryShare share = gate.acquireAfterKept(5);
        producerIn = true;
    });
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    std::atomic<bool> smallIn {false};
    auto small = std::async(std::launch::async, [&] {
        MemoryShare share = gate.acquire(1);
        smallIn = true;
    });
    ASSERT_TRUE(waitUntil([&] { return smallIn.load(); })) << "the one waiting for kept memory stands aside";
    small.get();

    // A copy handed on holds the charge: it goes with the last copy, from any thread.
    MemoryCharge handedOn = kept;
    kept.release();
    letRenderGo.set_value();
    render.get();
    EXPECT_EQ(gate.kept(), 8);
    EXPECT_EQ(gate.waiting(), 1);
    EXPECT_FALSE(producerIn.load());
    std::async(std::launch::async, [&] { handedOn.release(); }).get();
    producer.get();
    EXPECT_TRUE(producerIn.load());
    EXPECT_EQ(gate.kept(), 0);
    EXPECT_EQ(gate.available(), gate.capacity());
}

// A charge nobody consumes never stops the waiting request for good.
TEST(MemoryGate, aRequestWaitingForKeptMemoryGoesOnAfterItsPatience) {
    MemoryGate gate(10, std::chrono::milliseconds(300));
    const MemoryCharge forgotten = gate.charge(10);
    const auto asked = std::chrono::steady_clock::now();
    auto producer = std::async(std::launch::async, [&] { MemoryShare share = gate.acquireAfterKept(4); });
    ASSERT_EQ(producer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    producer.get();
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));
    EXPECT_EQ(gate.available(), 0);
}
