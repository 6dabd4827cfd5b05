// A screenshot becomes one private copy, however the run ends: imports still
// under way as it terminates leave no copy that no image lists, and one whose
// image is listed counts as delivered even before the watcher has said so.
#include "AppTestSupport.h"

#include "Capture/ReceivingLedger.h"
#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Platform/FileIdentity.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

int privateCopies(const IsolatedApp& app) {
    return int(QDir(app.root() + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files).size());
}

QHash<QString, ReceivingLedger::File> heldOnDisk(const IsolatedApp& app) {
    return ledgerFiles(app.root(), app.root() + u"/incoming"_s);
}

QString screenshotName(int number) {
    return u"Screenshot 2026-12-12 at 10.00.0%1.png"_s.arg(number);
}

// A screenshot arrives whole in the watched folder; each of its own size.
void drop(const IsolatedApp& app, int number) {
    const QString staged = app.home.path() + u'/' + screenshotName(number);
    writePNG(staged, 40 + number, 30);
    ASSERT_TRUE(QFile::rename(staged, app.root() + u"/incoming/"_s + screenshotName(number)));
}

}  // namespace

TEST(CaptureImportOnce, importsUnderWayAsTheRunEndsLeaveNoCopyAndComeOnceAtTheNextStart) {
    IsolatedApp app;
    AppController& first = app.controller();
    ASSERT_TRUE(first.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(first.inbox().directory());
    // Every import, its copy made, waits until the run has begun to end:
    // captures are not imported in the order they were dropped, so holding
    // back one alone could let another be listed first.
    std::atomic<int> copiesMade {0};
    std::atomic<bool> ending {false};
    first.afterPrivateCopy = [&](const QUrl&) {
        copiesMade += 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && !ending.load()) {
            std::this_thread::yield();
        }
    };
    for (int number = 1; number <= 3; ++number) {
        ASSERT_NO_FATAL_FAILURE(drop(app, number));
    }
    ASSERT_TRUE(waitUntil([&] { return first.importing == 3 && copiesMade.load() >= 1; }));
    // As many run side by side as there are cores; none is listed meanwhile.
    ASSERT_GE(privateCopies(app), 1);
    ASSERT_TRUE(first.documents.empty());

    ending = true;
    first.applicationWillTerminate();
    EXPECT_EQ(privateCopies(app), 0) << "no image lists the copy made as the run ended";
    EXPECT_EQ(first.importing, 0);
    ASSERT_TRUE(waitForDeliveries(first.worker()));
    EXPECT_TRUE(first.documents.empty()) << "an import the run gave up lists no image later";
    const auto held = heldOnDisk(app);
    for (int number = 1; number <= 3; ++number) {
        const auto status = FileIdentity::tryStatus(app.root() + u"/incoming/"_s + screenshotName(number));
        ASSERT_TRUE(status);
        ASSERT_TRUE(held.contains(status->resourceIdentifier())) << number;
        EXPECT_FALSE(held.value(status->resourceIdentifier()).dealtWith) << number;
    }
    app.dropController();

    AppController& next = app.controller();
    ASSERT_TRUE(next.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] {
        return next.documents.size() == 3 && next.importing == 0 && next.inbox().inFlight().isEmpty();
    }));
    ASSERT_TRUE(waitForDeliveries(next.worker()));
    EXPECT_EQ(privateCopies(app), 3);
}

TEST(CaptureImportOnce, aScreenshotWhoseImageIsListedCountsAsDeliveredBeforeTheWatcherSaysSo) {
    IsolatedApp app;
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(controller.inbox().directory());
    // A kill right after the image is listed, before the watcher's next turn,
    // finds the capture delivered on disk.
    std::optional<QHash<QString, ReceivingLedger::File>> atTheKill;
    const ScreenshotInbox::ImageHandler receive = controller.inbox().onImage;
    controller.inbox().onImage = [&](const QUrl& url, ScreenshotInbox::Completion completion) {
        receive(url, [&, completion](std::exception_ptr failure) {
            completion(failure);
            if (!failure) {
                atTheKill = heldOnDisk(app);
            }
        });
    };
    ASSERT_NO_FATAL_FAILURE(drop(app, 1));
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1 && atTheKill.has_value(); }));
    const auto status = FileIdentity::tryStatus(app.root() + u"/incoming/"_s + screenshotName(1));
    ASSERT_TRUE(status);
    EXPECT_TRUE(atTheKill->value(status->resourceIdentifier()).dealtWith);
}
