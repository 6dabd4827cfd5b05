// Captures the watcher cannot open: each is told once, by its name and the
// image engine's own message, and the file is left as it was. One too large
// to open is told at its first attempt; one cut short only after its retries.
#include "Localization/VorLocalization.h"
#include "Capture/ScreenshotInbox.h"
#include "Image/ImageAsset.h"
#include "Image/ImageFailure.h"
#include "Platform/FileIdentity.h"

#include "ImageTestFixtures.h"
#include "ManualClock.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <ostream>

namespace {

// The first bytes of a file, without reading all of a large one.
QByteArray head(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}


struct UnopenableCase {
    const char* name;
    // Writes the capture at `path`.
    std::function<void(const QString& path)> make;
    // Made when the test runs: a failure looks its message up, which fixes the language.
    ImageFailure (*expected)();
    // Tried once and told at once, or retried and told only after 120 s.
    bool toldAtOnce;
    friend void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }
};

class UnopenableCapture : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(UnopenableCapture, isToldOnceByNameAndLeftUntouched) {
    const UnopenableCase& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/shots";
    ASSERT_TRUE(QDir().mkpath(folder));
    ManualClock clock(realNow());
    std::atomic<int> attempts = 0;
    ScreenshotInbox inbox(clock, [&attempts](const QUrl& url) {
        ++attempts;
        (void)ImageAsset::load(url);
    });
    std::vector<QString> errors;
    std::vector<std::pair<QString, QString>> skipped;
    int offered = 0;
    inbox.onError = [&](const QString& text) { errors.push_back(text); };
    inbox.onSkipped = [&](const QString& name, const QString& reason) { skipped.emplace_back(name, reason); };
    inbox.onImage = [&](const QUrl&, ScreenshotInbox::Completion completion) {
        ++offered;
        completion(nullptr);
    };
    inbox.start(QUrl::fromLocalFile(folder), false);
    clock.advance(1);

    const QString name = QStringLiteral("Screenshot 2026-12-12 at 10.00.00.png");
    const QString path = folder + "/" + name;
    c.make(path);
    const QByteArray bytes = head(path);
    const FileStatus before = FileIdentity::status(path);
    // Each step lets the decode it starts come back before time moves on.
    const auto step = [&](double seconds) {
        clock.advance(seconds, [&] {
            const QDeadlineTimer deadline(30000);
            while (!inbox.inFlight().isEmpty() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        });
    };
    ASSERT_TRUE(waitUntil([&] { return clock.nextDue() && *clock.nextDue() <= clock.now() + 0.06; }));
    step(1);

    const QString told = VorLocalization::text(QStringLiteral("%1$@：%2$@"), {name, c.expected().errorDescription()});
    if (c.toldAtOnce) {
        EXPECT_EQ(attempts.load(), 1);
        EXPECT_EQ(errors, std::vector<QString> {told});
    } else {
        EXPECT_GT(attempts.load(), 1);
        EXPECT_TRUE(errors.empty()) << "still retried";
        for (int second = 0; second < 125; ++second) {
            step(1);
        }
        EXPECT_EQ(errors, std::vector<QString> {told});
    }
    const int attemptsWhenTold = attempts.load();
    for (int second = 0; second < 60; ++second) {
        step(1);
    }
    EXPECT_EQ(attempts.load(), attemptsWhenTold) << "never tried again";
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(skipped, (std::vector<std::pair<QString, QString>> {{name, c.expected().errorDescription()}}));
    EXPECT_EQ(offered, 0);
    EXPECT_TRUE(inbox.known().contains(before.resourceIdentifier()));
    EXPECT_EQ(head(path), bytes);
    const FileStatus after = FileIdentity::status(path);
    EXPECT_EQ(after.modified.secondsSinceReferenceDate(), before.modified.secondsSinceReferenceDate());
    EXPECT_EQ(after.size, before.size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenableCapture,
    ::testing::Values(
        UnopenableCase {"aHeaderOf30000By30000WithoutData",
                        [](const QString& path) { ImageTestFixtures::write(path, ImageTestFixtures::pngHeaderOnly(30000, 30000)); },
                        &ImageFailure::tooLarge, true},
        // Sparse beyond the picture, so it takes no room on the disk.
        UnopenableCase {"moreBytesThanTheLimit",
                        [](const QString& path) {
                            ImageTestFixtures::write(path, ImageTestFixtures::pngBytes(ImageTestFixtures::cornerImage(8, 8)));
                            QFile file(path);
                            ASSERT_TRUE(file.resize(ImageAsset::maximumFileBytes + 1));
                        },
                        &ImageFailure::tooLarge, true},
        UnopenableCase {"cutShort",
                        [](const QString& path) {
                            const QByteArray png = ImageTestFixtures::pngBytes(ImageTestFixtures::cornerImage(64, 48));
                            ImageTestFixtures::write(path, png.left(png.size() / 2));
                        },
                        &ImageFailure::invalid, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
