/*
 * Follows an appearance choice from its stored string to the look of the running application. The
 * string conversions and the scheme decision are checked as plain functions; after that an applier
 * changes the application's palette and style, and the tests read those back instead of trusting
 * its own report. Portal values reach the applier through direct setter calls on a dead
 * connection, or over a private bus from a fake portal. The palette and style are shared by the
 * whole process, so a test records the platform look before applying a choice and compares with it
 * later.
 */
#include "Appearance/AppAppearance.h"
#include "Appearance/AppLanguage.h"
#include "Appearance/AppearanceApplier.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

TEST(AppAppearance, rawValuesMatchExactlyInTheSettingsOrder)
{
    // Collecting the strings in iteration order lets one comparison pin both their spelling and
    // the order of the list.
    QStringList raw;
    for (const AppAppearance appearance : allAppAppearances) {
        raw << rawValue(appearance);
        EXPECT_EQ(appAppearanceFromRawValue(rawValue(appearance)), appearance);
    }
    EXPECT_EQ(raw, (QStringList{u"system"_s, u"light"_s, u"dark"_s}));
    // Near misses in letter case, a leading space and an empty string must give no value instead
    // of the closest match.
    for (const QString& unknown : {u"Dark"_s, u"LIGHT"_s, u" system"_s, u""_s, u"aqua"_s}) {
        EXPECT_EQ(appAppearanceFromRawValue(unknown), std::nullopt) << unknown.toStdString();
    }
}

TEST(AppLanguage, rawValuesAreTheSupportedCodesMatchedExactly)
{
    QStringList raw;
    for (const AppLanguage language : allAppLanguages) {
        raw << rawValue(language);
        EXPECT_EQ(appLanguageFromRawValue(rawValue(language)), language);
    }
    EXPECT_EQ(raw, (QStringList{u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}));
    // `zh-hans` differs from a supported code in one letter's case and `zh` is just its first
    // part, so neither trimming nor case folding may creep in. `system` is valid as an appearance
    // but not as a language.
    for (const QString& unknown : {u"zh-hans"_s, u"EN"_s, u"zh"_s, u"system"_s, u""_s}) {
        EXPECT_EQ(appLanguageFromRawValue(unknown), std::nullopt) << unknown.toStdString();
    }
}

TEST(AppearanceApplier, schemeFollowsTheChoiceThenThePortalThenThePlatform)
{
    using enum ColorScheme;
    // An empty `portal` means that no answer exists, while 0 is an answer that states no
    // preference; both leave the decision to the platform.
    struct Case {
        AppAppearance appearance;
        std::optional<uint> portal;
        bool platformIsDark;
        ColorScheme expected;
    };
    // Explicit choices are paired with opposing inputs: light stays light with portal 1 on a dark
    // platform. Under system, 1 gives dark and 2 gives light against the platform. The values 0, 3
    // and none are tried with both platform looks, and the result changes with the platform, which
    // shows that they decide nothing themselves.
    const Case cases[] = {
        {AppAppearance::light, 1u, true, light},
        {AppAppearance::light, std::nullopt, true, light},
        {AppAppearance::dark, 2u, false, dark},
        {AppAppearance::dark, std::nullopt, false, dark},
        {AppAppearance::system, 1u, false, dark},
        {AppAppearance::system, 2u, true, light},
        {AppAppearance::system, 0u, true, dark},
        {AppAppearance::system, 0u, false, light},
        {AppAppearance::system, std::nullopt, true, dark},
        {AppAppearance::system, std::nullopt, false, light},
        {AppAppearance::system, 3u, true, dark},
        {AppAppearance::system, 3u, false, light},
    };
    for (const Case& c : cases) {
        // A missing portal value is printed as -1 to keep it apart from a real 0 in the failure
        // text.
        EXPECT_EQ(AppearanceApplier::schemeFor(c.appearance, c.portal, c.platformIsDark), c.expected)
            << rawValue(c.appearance).toStdString() << " portal " << (c.portal ? int(*c.portal) : -1)
            << (c.platformIsDark ? " dark platform" : " light platform");
    }
}

namespace {

bool windowIsDark()
{
    // Lightness runs from 0 to 255, so 128 splits it in the middle. The value comes from the
    // application palette and so shows what windows would really use.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Runs the event loop until `done` holds or `milliseconds` pass.
bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the first wait, so one that already holds costs no time. Each
    // turn runs the event loop for about 10 ms, which lets bus replies and signals arrive, and the
    // final call counts a condition met during the last turn.
    while (!done() && timer.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// A connection to no bus at all, as on a machine without a session bus.
QDBusConnection noBus()
{
    // Qt hands back a connection object even when nothing listens at the address; it is simply not
    // connected.
    return QDBusConnection::connectToBus(u"unix:path=/nonexistent/vorlane-test-bus"_s, u"no-bus"_s);
}

}  // namespace

TEST(AppearanceApplier, darkThenSystemGivesBackThePlatformLook)
{
    const QPalette platformPalette = QApplication::palette();
    const QString platformStyle = QApplication::style()->name();
    // On a dark platform the later checks for a return to light could not hold, so the test stops
    // here.
    ASSERT_FALSE(windowIsDark()) << "the offscreen platform is expected to be light";

    AppearanceApplier applier(noBus());
    applier.apply(AppAppearance::system);
    EXPECT_EQ(QApplication::palette(), platformPalette) << "without a bus the platform look applies at once";

    applier.apply(AppAppearance::dark);
    EXPECT_TRUE(windowIsDark());
    EXPECT_EQ(QApplication::style()->name().toLower(), u"fusion"_s);
    EXPECT_EQ(applier.scheme(), ColorScheme::dark);

    // Going from dark to system has to undo both the palette and the replaced style, hence the
    // comparison with the exact names and colours recorded at the top.
    applier.apply(AppAppearance::system);
    EXPECT_FALSE(windowIsDark());
    EXPECT_EQ(QApplication::palette(), platformPalette);
    EXPECT_EQ(QApplication::style()->name(), platformStyle);
    EXPECT_EQ(applier.scheme(), ColorScheme::light);

    applier.apply(AppAppearance::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              AppearanceApplier::lightPalette().color(QPalette::Window));
    EXPECT_EQ(QApplication::style()->name().toLower(), u"fusion"_s);
    // Puts the platform look back, because later tests in this process take the current palette as
    // their reference.
    applier.apply(AppAppearance::system);
}

TEST(AppearanceApplier, systemFollowsTheDesktopPreferenceOnlyWhileChosen)
{
    const QPalette platformPalette = QApplication::palette();
    AppearanceApplier applier(noBus());
    std::vector<ColorScheme> changes;
    QObject::connect(&applier, &AppearanceApplier::schemeChanged,
                     [&](ColorScheme scheme) { changes.push_back(scheme); });
    // The first application resolves to light here, and settling on that is not reported as a
    // change.
    applier.apply(AppAppearance::system);
    EXPECT_TRUE(changes.empty());

    // Feeds in a value as if the portal had answered, so no bus is needed.
    applier.setPortalColorScheme(1u);
    EXPECT_TRUE(windowIsDark());
    EXPECT_EQ(changes, std::vector<ColorScheme>{ColorScheme::dark});

    // An explicit choice outranks the desktop.
    applier.apply(AppAppearance::light);
    EXPECT_FALSE(windowIsDark());
    applier.setPortalColorScheme(1u);
    EXPECT_FALSE(windowIsDark());

    // No new portal value is sent here: the applier must have remembered the 1 it received while
    // light was chosen.
    applier.apply(AppAppearance::system);
    EXPECT_TRUE(windowIsDark());
    applier.setPortalColorScheme(0u);
    EXPECT_EQ(QApplication::palette(), platformPalette);
    // Reported only on a real change: light, dark again, then light.
    EXPECT_EQ(changes, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light, ColorScheme::dark,
                                                 ColorScheme::light}));
}

namespace {

// The settings interface of the desktop portal, answering its appearance
// settings the way the portal does: Read wraps the value in one variant too many.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // There is no `contrast` entry, so a read of that key takes the fallback path in `Read`.
    std::map<QString, uint> appearance {{u"color-scheme"_s, 1}, {u"reduced-motion"_s, 1}};

public slots:
    // The slot's name is also the method name callers use on the bus, so it must keep this
    // spelling.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        const auto found = appearance.find(key);
        if (group != u"org.freedesktop.appearance"_s || found == appearance.end()) {
            // An unknown group or key is answered with a string in place of a number, still doubly
            // wrapped; the applier has to take that as no setting.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(found->second)));
    }
};


}  // namespace

TEST(AppearanceApplier, readsAndFollowsTheDesktopPortal)
{
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed or did not start";
    }
    const QPalette platformPalette = QApplication::palette();
    QDBusConnection portalSide = bus.connect(u"portal-side"_s);
    ASSERT_TRUE(portalSide.isConnected());
    FakePortal portal;
    // The object is registered before the service name, so whoever finds the name also finds the
    // object. Both are ready before the applier is created.
    ASSERT_TRUE(portalSide.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(u"org.freedesktop.portal.Desktop"_s));

    // A second connection makes calls and signals pass through the daemon, as they do between two
    // programs.
    QDBusConnection applicationSide = bus.connect(u"application-side"_s);
    ASSERT_TRUE(applicationSide.isConnected());
    AppearanceApplier applier(applicationSide);
    applier.apply(AppAppearance::system);

    // The desktop prefers dark: the answer to the first read switches the windows.
    ASSERT_TRUE(waitFor([&] { return applier.portalColorScheme().has_value(); }, 20000));
    EXPECT_EQ(applier.portalColorScheme(), 1u);
    EXPECT_TRUE(windowIsDark());

    // Reduced motion is asked for; the contrast setting is missing, so it stays standard.
    ASSERT_TRUE(waitFor([&] { return applier.accessibility().reduceMotion; }, 20000));
    EXPECT_FALSE(applier.accessibility().increasedContrast);

    // Sends a change as group, key and value. The value sits in one variant here, unlike the two
    // layers returned by `Read`, so the applier must unpack both shapes.
    const auto change = [&](const QString& key, uint value) {
        QDBusMessage changed = QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                                          u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        changed << u"org.freedesktop.appearance"_s << key << QVariant::fromValue(QDBusVariant(value));
        return portalSide.send(changed);
    };
    // The desktop switches to no preference: the platform's own look returns.
    ASSERT_TRUE(change(u"color-scheme"_s, 0u));
    ASSERT_TRUE(waitFor([&] { return applier.portalColorScheme() == 0u; }, 20000));
    EXPECT_EQ(applier.portalColorScheme(), 0u);
    EXPECT_EQ(QApplication::palette(), platformPalette);

    // Higher contrast switched on, reduced motion off: each change is reported as it comes.
    std::vector<DesktopAccessibility> reports;
    // Connected after the initial reduced-motion value has arrived, so that change is not among
    // the reports.
    QObject::connect(&applier, &AppearanceApplier::accessibilityChanged,
                     [&](DesktopAccessibility value) { reports.push_back(value); });
    ASSERT_TRUE(change(u"contrast"_s, 1u));
    ASSERT_TRUE(waitFor([&] { return applier.accessibility().increasedContrast; }, 20000));
    ASSERT_TRUE(change(u"reduced-motion"_s, 0u));
    ASSERT_TRUE(waitFor([&] { return !applier.accessibility().reduceMotion; }, 20000));
    EXPECT_TRUE(applier.accessibility().reduceTransparency());
    // The pairs are motion, then contrast: contrast on gives {true, true}, then motion off gives
    // {false, true}. Reduced transparency stays on because it goes with contrast.
    EXPECT_EQ(reports, (std::vector<DesktopAccessibility> {{true, true}, {false, true}}));
}

TEST(AppearanceApplier, motionAndContrastAreOnOnlyWhenThePortalSaysOne)
{
    AppearanceApplier applier(noBus());
    EXPECT_EQ(applier.accessibility(), DesktopAccessibility {}) << "no portal: nothing is reduced or heightened";
    std::vector<DesktopAccessibility> reports;
    QObject::connect(&applier, &AppearanceApplier::accessibilityChanged,
                     [&](DesktopAccessibility value) { reports.push_back(value); });
    // The steps build on one another, so `expected` is the accumulated state after a step and not
    // the effect of its key alone.
    const struct {
        QString key;
        std::optional<uint> value;
        DesktopAccessibility expected;
    } steps[] = {
        {u"reduced-motion"_s, 1u, {true, false}},
        {u"reduced-motion"_s, 1u, {true, false}},      // the same again: not reported
        {u"contrast"_s, 1u, {true, true}},
        {u"contrast"_s, 2u, {true, false}},            // only 1 means on
        {u"reduced-motion"_s, std::nullopt, {false, false}},
        {u"accent-color"_s, 1u, {false, false}},       // not a setting followed here
    };
    for (const auto& step : steps) {
        applier.setPortalSetting(step.key, step.value);
        EXPECT_EQ(applier.accessibility(), step.expected) << step.key.toStdString();
        EXPECT_EQ(applier.accessibility().reduceTransparency(), step.expected.increasedContrast);
    }
    // Six steps give four reports, since the repeated 1 and the accent colour leave the state as
    // it was.
    EXPECT_EQ(reports, (std::vector<DesktopAccessibility> {{true, false}, {true, true}, {true, false}, {false, false}}));
    // The colour scheme goes the same way in.
    applier.setPortalSetting(u"color-scheme"_s, 1u);
    EXPECT_EQ(applier.portalColorScheme(), 1u);
}

#include "AppAppearanceTests.moc"
