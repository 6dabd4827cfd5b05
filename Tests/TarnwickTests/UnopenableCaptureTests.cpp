// A capture too large to open, received by the application's own watcher:
// the user is told at once which file and why, and the file stays as it was.
#include "ReceivingFixture.h"

#include "Image/ImageAsset.h"
#include "Image/ImageFailure.h"
#include "Platform/FileIdentity.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The first bytes of a file, without reading all of a large one.
QByteArray head(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

}  // namespace

TEST(UnopenableCapture, oneTooLargeToOpenIsToldAtOnceByNameAndKept) {
    ReceivingFixture fixture(true);
    AppController& controller = fixture.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return controller.inbox().directory().has_value(); }));
    const QString incoming = controller.inbox().directory()->toLocalFile();

    // Made aside and moved in whole, as a tool that writes elsewhere first does.
    const std::array<QString, 1> names {u"Screenshot 2026-12-12 at 10.00.01.png"_s};
    const QString aside = fixture.folder(u"aside"_s);
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::white);
    writeFile(aside + u'/' + names[0], encodedImage(small, "png"));
    {
        // Past the byte limit, sparse, so it takes no room on the disk.
        QFile file(aside + u'/' + names[0]);
        ASSERT_TRUE(file.resize(ImageAsset::maximumFileBytes + 1));
    }
    std::array<QByteArray, 1> heads;
    std::array<FileStatus, 1> before;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(QFile::rename(aside + u'/' + names[i], incoming + u'/' + names[i]));
        heads[i] = head(incoming + u'/' + names[i]);
        before[i] = FileIdentity::status(incoming + u'/' + names[i]);
    }

    // Told well before the 120 s of a capture still being written.
    ASSERT_TRUE(waitUntil([&] { return controller.skippedCaptures.size() == names.size(); }, 30000))
        << controller.skippedCaptures.size() << " " << controller.inboxStatus.toStdString() << " "
        << controller.inbox().inFlight().size() << " " << controller.documents.size();
    const QString tooLarge = ImageFailure::tooLarge().errorDescription();
    EXPECT_EQ(tooLarge, shown(u"图片过大。当前支持不超过 8000 万像素、160 MB 的图片。"_s));
    EXPECT_EQ(controller.skippedCaptures, (std::vector<AppController::SkippedCapture> {{names[0], tooLarge}}));
    EXPECT_EQ(controller.receivingIssue, names[0] + u"："_s + tooLarge);

    // Refused once: nothing of them is still waiting for another attempt.
    EXPECT_TRUE(controller.inbox().inFlight().isEmpty());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_TRUE(controller.inbox().known().contains(before[i].resourceIdentifier()));
        const FileStatus after = FileIdentity::status(incoming + u'/' + names[i]);
        EXPECT_EQ(after.size, before[i].size);
        EXPECT_EQ(after.modified.secondsSinceReferenceDate(), before[i].modified.secondsSinceReferenceDate());
        EXPECT_EQ(head(incoming + u'/' + names[i]), heads[i]);
    }
    EXPECT_TRUE(controller.documents.empty());
    EXPECT_TRUE(fixture.dialogs.alerts.empty()) << "told without an alert";
}
