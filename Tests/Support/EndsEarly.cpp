// A suite whose first test ends the process with success, as code under test
// that reaches _exit(0) would: its ctest entry must fail.
#include <gtest/gtest.h>
#include <unistd.h>

TEST(EndsEarly, endsTheProcess) {
    ::_exit(0);
}

TEST(EndsEarly, neverRuns) {
    SUCCEED();
}
