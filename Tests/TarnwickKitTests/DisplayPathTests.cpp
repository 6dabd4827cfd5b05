/*
 * Checks that a path is shortened with a tilde only when it is the home folder or lies inside it.
 */
#include "Files/DisplayPath.h"

#include <gtest/gtest.h>

TEST(DisplayPath, abbreviatesOnlyPathsInsideTheHomeFolder) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // The home has to match up to a separator, so /home/user2 and /home/user.old stay whole
    // although they begin with /home/user. A trailing slash on the home changes nothing, and a
    // home of / or an empty one abbreviates nothing.
    const Case cases[] {
        {"/home/user", "/home/user", "~"},
        {"/home/user/", "/home/user", "~/"},
        {"/home/user/Pictures/Screenshots", "/home/user", "~/Pictures/Screenshots"},
        {"/home/user/Pictures", "/home/user/", "~/Pictures"},
        {"/home/user2", "/home/user", "/home/user2"},
        {"/home/user2/Pictures", "/home/user", "/home/user2/Pictures"},
        {"/home/user.old/Pictures", "/home/user", "/home/user.old/Pictures"},
        {"/home", "/home/user", "/home"},
        {"/srv/shots", "/home/user", "/srv/shots"},
        {"/srv/shots", "/", "/srv/shots"},
        {"/srv/shots", "", "/srv/shots"},
        {"", "/home/user", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with home " + c.home);
        EXPECT_EQ(DisplayPath::abbreviatingHome(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.shown));
    }
}
