/*
 * Checks how the data, preferences and bundle folders are derived from environment variables. Each
 * test holds a TestHome, which points the variables into a temporary folder, then unsets or sets
 * one and asks AppPaths again, so the expectations need the variables to be read anew on each call
 * rather than remembered.
 */
#include "Platform/AppPaths.h"
#include <QCoreApplication>
#include <QDir>
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(AppPaths, dataFolderFollowsIsolationThenXdg) {
    TestHome home;
    EXPECT_EQ(AppPaths::dataDirectory(), home.dataHome() + "/Tarnwick");
    EXPECT_FALSE(AppPaths::isIsolated());

    home.setEnvironment("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(AppPaths::dataDirectory(), home.path() + "/.local/share/Tarnwick");

    // The override is taken as the data folder itself, with no Tarnwick appended, and its trailing
    // slash is dropped.
    home.setEnvironment("TARNWICK_DATA_DIR", home.path() + "/isolated/");
    EXPECT_EQ(AppPaths::dataDirectory(), home.path() + "/isolated");
    EXPECT_TRUE(AppPaths::isIsolated());
}

TEST(AppPaths, preferencesLiveUnderConfigHome) {
    TestHome home;
    EXPECT_EQ(AppPaths::preferencesDirectory(), home.configHome() + "/Tarnwick/preferences");
    home.setEnvironment("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(AppPaths::preferencesDirectory(), home.path() + "/.config/Tarnwick/preferences");
}

TEST(AppPaths, bundleIsTwoLevelsAboveTheExecutable) {
    TestHome home;
    home.setEnvironment("VORLANE_BUNDLE_DIR", std::nullopt);
    // The test program itself sits one level below the build folder, like bin/Tarnwick below Vorlane/.
    const QString expected = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
    EXPECT_EQ(AppPaths::bundleDirectory(), expected);
    EXPECT_EQ(AppPaths::resourcesDirectory(), expected + "/Resources");
}
