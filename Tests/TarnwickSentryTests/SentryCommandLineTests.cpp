/*
 * Checks how the guard's argument list is parsed. The first suite looks only at whether a number
 * of parameters is accepted, the second at the values that come out. A leading --recover is a
 * switch and does not count as a parameter.
 */
#include "SentryCommandLine.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct CountCase {
    const char* name;
    QStringList arguments;
    bool accepted;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class ParameterCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ParameterCount, acceptsExactlyTwoOrFourParameters) {
    EXPECT_EQ(SentryCommandLine::parse(GetParam().arguments).has_value(), GetParam().accepted);
}

// With --recover in front, three strings hold two parameters and are accepted, while four hold
// three and are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterCount,
    ::testing::Values(CountCase{"none", {}, false},
                      CountCase{"recoverAlone", {"--recover"}, false},
                      CountCase{"one", {"/l"}, false},
                      CountCase{"two", {"/l", "d"}, true},
                      CountCase{"three", {"/l", "d", "/a"}, false},
                      CountCase{"four", {"/l", "d", "/a", "x"}, true},
                      CountCase{"five", {"/l", "d", "/a", "x", "y"}, false},
                      CountCase{"recoverWithTwo", {"--recover", "/l", "d"}, true},
                      CountCase{"recoverWithThree", {"--recover", "/l", "d", "/a"}, false},
                      CountCase{"recoverWithFour", {"--recover", "/l", "d", "/a", "x"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SentryCommandLine, readsModeFolderDomainAndLegacyItem) {
    TestHome home;
    // Read while the test home is in place, so the expected agent path and the parsed one come
    // from the same surroundings.
    const QString currentAgent = LegacyThumbnailRecovery::currentUser().agent;
    struct Case {
        QStringList arguments;
        SentryCommandLine expected;
    };
    // With two parameters the domain decides the legacy item: com.apple.screencapture gives the
    // current user's agent, another domain gives none. With four, the third names the agent
    // whatever the domain is, and the fourth has to be present but leaves no trace in the result,
    // even when empty. Relative folder and agent paths are resolved against the current directory.
    const std::vector<Case> cases{
        {{"/lease", "com.apple.screencapture"},
         {false, "/lease", "com.apple.screencapture", LegacyThumbnailRecovery{currentAgent}}},
        {{"--recover", "/lease", "com.apple.screencapture"},
         {true, "/lease", "com.apple.screencapture", LegacyThumbnailRecovery{currentAgent}}},
        {{"--recover", "/lease", "local.other"}, {true, "/lease", "local.other", std::nullopt}},
        {{"/lease", "local.other", "/agent.plist", "anything at all"},
         {false, "/lease", "local.other", LegacyThumbnailRecovery{"/agent.plist"}}},
        // Only the first position selects recovery.
        {{"/lease", "--recover"}, {false, "/lease", "--recover", std::nullopt}},
        {{"relative/lease", "d", "agent", ""},
         {false, QDir::current().absoluteFilePath("relative/lease"), "d",
          LegacyThumbnailRecovery{QDir::current().absoluteFilePath("agent")}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SentryCommandLine::parse(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
    }
}

}  // namespace
