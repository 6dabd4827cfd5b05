// A capture that cannot be opened is told on the desktop: its texts in every
// table, the notification's content, the tray as the fallback, and the
// freedesktop service itself played on a private bus.

#include "AppTestSupport.h"
#include "PrivateBus.h"

#include "App/AppController.h"
#include "Localization/TextTable.h"
#include "Localization/VorLocalization.h"
#include "Platform/DesktopNotifications.h"
#include "Receiving/SkippedCaptureNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers every notification as the test says and remembers it.
class ScriptedNotifications final : public DesktopNotifications {
public:
    void notify(const QString& summary, const QString& body, std::function<void()> failed) override {
        shown.append(summary + u" | "_s + body);
        // Every call is recorded, the failed ones too. `failed` runs before `notify` returns, so a
        // fallback has happened by the time the test looks; an empty one is passed over, as
        // calling it would throw.
        if (!serviceThere && failed) {
            failed();
        }
    }
    bool serviceThere = true;
    QStringList shown;
};

// Plays the desktop's notification service on a private bus.
class FakeNotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList calls;

public slots:
    // QtDBus matches a call by the slot's name and parameter types, so both have to fit what the
    // caller sends; the unnamed ones are accepted and ignored.
    uint Notify(const QString& application, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        calls.append(application + u" | "_s + summary + u" | "_s + body);
        // Counting after the append makes the first id 1; a notification id is never 0.
        return uint(calls.size());
    }
};

}  // namespace

TEST(SkippedCaptureNotice, everyTableCountsOneAndSeveralAndUsesItsOwnColon) {
    TestHome home;
    struct Case {
        const char* language;
        QString colon;
    };
    // Chinese and Japanese use the full-width colon without a space, English and Korean the plain
    // one with a space.
    for (const Case& c : {Case {"en", u": "_s}, Case {"zh-Hans", u"："_s}, Case {"zh-Hant", u"："_s},
                          Case {"ja", u"："_s}, Case {"ko", u": "_s}}) {
        SCOPED_TRACE(c.language);
        const TextTable table = TextTable::load(QString::fromLatin1(c.language));
        // One capture has a sentence of its own without a placeholder, several fill %1$@; so a
        // language can word the two differently.
        const QString one = table.text(u"1 个截图或录屏未能接收"_s, {});
        const QString two = table.text(u"%1$@ 个截图或录屏未能接收"_s, {2});
        EXPECT_TRUE(one.contains(u'1')) << one.toStdString();
        EXPECT_FALSE(one.contains(u'2')) << one.toStdString();
        EXPECT_TRUE(two.contains(u'2')) << two.toStdString();
        EXPECT_EQ(table.text(u"%1$@：%2$@"_s, {u"big.png"_s, u"too large"_s}), u"big.png"_s + c.colon + u"too large"_s);
    }
    const TextTable english = TextTable::load(u"en"_s);
    EXPECT_EQ(english.text(u"1 个截图或录屏未能接收"_s, {}), u"1 capture could not be received"_s);
    EXPECT_EQ(english.text(u"%1$@ 个截图或录屏未能接收"_s, {2}), u"2 captures could not be received"_s);
}

TEST(SkippedCaptureNotice, namesTheFileAndTheReasonOnTheDesktopElseInTheTrayElseShowsTheWindow) {
    ScriptedNotifications notifications;
    QStringList tray;
    bool trayThere = true;
    int windowShown = 0;
    SkippedCaptureNotice notice(
        notifications,
        [&tray, &trayThere](const QString& title, const QString& body) {
            if (trayThere) {
                tray.append(title + u" | "_s + body);
            }
            // The answer tells the notice whether the tray took the message; false sends it on to
            // the window.
            return trayThere;
        },
        [&windowShown] { ++windowShown; });
    const QString expected = SkippedCaptureNotice::countText(1) + u" | "_s +
                             SkippedCaptureNotice::line(u"huge.png"_s, u"too large"_s);
    // `expected` is made by functions of the class under test, so its content is checked once by
    // itself.
    EXPECT_TRUE(expected.contains(u"huge.png") && expected.contains(u"too large"));

    notice.tell(u"huge.png"_s, u"too large"_s);
    EXPECT_EQ(notifications.shown, QStringList {expected});
    EXPECT_TRUE(tray.isEmpty()) << "the desktop took it";
    EXPECT_EQ(windowShown, 0);

    notifications.serviceThere = false;
    notice.tell(u"huge.png"_s, u"too large"_s);
    EXPECT_EQ(tray, QStringList {expected}) << "no notification service: the tray's message";
    EXPECT_EQ(windowShown, 0) << "the tray told it";

    // No service and no tray: the window, whose error row says it.
    trayThere = false;
    // `say` takes a ready title and text but goes the same way as `tell`: desktop, tray, window.
    notice.say(u"Vorlane"_s, u"the guard is given up"_s);
    EXPECT_EQ(windowShown, 1);
    EXPECT_EQ(tray, QStringList {expected});

    // Without a tray or a window as well, nothing breaks: the home view's list remains.
    SkippedCaptureNotice bare(notifications, {});
    // The service is still away, so this call does reach the two callbacks that were not given;
    // calling an empty std::function would throw.
    bare.tell(u"huge.png"_s, u"too large"_s);
}

TEST(SkippedCaptureNotice, theFreedesktopServiceGetsTheNotificationAndItsAbsenceIsNoticed) {
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed or did not start";
    }
    FakeNotificationService service;
    // Two connections make the call cross the bus as between two programs. Both live in this test,
    // so it must wait with a running event loop, not block.
    QDBusConnection serviceSide = bus.connect(u"notifications-side"_s);
    QDBusConnection programSide = bus.connect(u"notifications-caller"_s);
    ASSERT_TRUE(serviceSide.isConnected());
    ASSERT_TRUE(programSide.isConnected());
    // Made before the service exists and used again after it has come, so a failure must not be
    // remembered.
    FreedesktopNotifications notifications(programSide);

    // Nobody owns the service's name yet.
    int failures = 0;
    notifications.notify(u"Title"_s, u"a <b>.png: reason"_s, [&failures] { ++failures; });
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));

    // The object goes first: once the name has an owner a call can arrive, and it must find
    // something to answer it.
    ASSERT_TRUE(serviceSide.registerObject(u"/org/freedesktop/Notifications"_s, &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide.registerService(u"org.freedesktop.Notifications"_s));
    notifications.notify(u"Title"_s, u"a <b>.png: reason"_s, [&failures] { ++failures; });
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 1; }));
    // The body is markup to the service: a name is shown as written.
    EXPECT_EQ(service.calls.front(), u"Vorlane | Title | a &lt;b&gt;.png: reason"_s);
    // The answer has come back by the time a later call is answered.
    QDBusPendingCall later = programSide.asyncCall(QDBusMessage::createMethodCall(
        serviceSide.baseService(), u"/org/freedesktop/Notifications"_s, u"org.freedesktop.DBus.Introspectable"_s,
        u"Introspect"_s));
    // Introspect is sent after Notify on the same connection, and D-Bus keeps the order between
    // two ends, so its answer can't overtake the other. QtDBus answers it itself, and `calls`
    // stays at one.
    ASSERT_TRUE(waitUntil([&] { return later.isFinished(); }, 30000));
    ASSERT_TRUE(deliverPosted());
    EXPECT_EQ(failures, 1) << "a notification the service took is no failure";
    serviceSide.unregisterObject(u"/org/freedesktop/Notifications"_s);
}

TEST(SkippedCaptureNotice, theControllerAnnouncesEachNewSkippedCaptureOnce) {
    IsolatedApp app;
    AppController& controller = app.controller();
    // The spy has to be there before the first capture is noted. Three notes with one repeated
    // give two signals.
    QSignalSpy announced(&controller, &AppController::captureSkipped);
    controller.receiving().noteSkippedCapture(u"huge.png"_s, u"too large"_s);
    controller.receiving().noteSkippedCapture(u"huge.png"_s, u"too large"_s);
    controller.receiving().noteSkippedCapture(u"other.png"_s, u"cut short"_s);
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[0], (QList<QVariant> {u"huge.png"_s, u"too large"_s}));
    EXPECT_EQ(announced[1], (QList<QVariant> {u"other.png"_s, u"cut short"_s}));
    EXPECT_EQ(controller.receiving().skippedCaptures.size(), 2u) << "the list keeps them";
    // Each new capture overwrites the message, so the last of the two remains.
    EXPECT_EQ(controller.errorMessage, SkippedCaptureNotice::errorText(u"other.png"_s, u"cut short"_s))
        << "the main window's error row says the last one";
}

#include "SkippedCaptureNoticeTests.moc"
