#include "Platform/ProcessStart.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <array>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a newly forked child, asking a while after it began, reads of its own
// start, and when it asked, in ms since the epoch; zeros when it could not say.
std::array<qint64, 2> startAndAskOfAChild() {
    std::array<qint64, 2> seen {0, 0};
    int ends[2];
    if (::pipe(ends) != 0) {
        return seen;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::usleep(300 * 1000);
        const std::array<qint64, 2> told {processStartTime().toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch()};
        [[maybe_unused]] const ssize_t written = ::write(ends[1], told.data(), sizeof told);
        ::_exit(0);
    }
    ::close(ends[1]);
    if (child < 0 || ::read(ends[0], seen.data(), sizeof seen) != ssize_t(sizeof seen)) {
        seen = {0, 0};
    }
    ::close(ends[0]);
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return seen;
}

}  // namespace

TEST(ProcessStart, isWhenTheProcessBeganNotWhenItAsks) {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const auto [start, asked] = startAndAskOfAChild();
    ASSERT_NE(start, 0);
    // The kernel counts the start in ticks of 10 ms, cut down to a whole one.
    EXPECT_GE(start, before - 25);
    EXPECT_LE(start, asked - 300 + 25) << "asked " << asked - start << " ms after the start it read";
}
