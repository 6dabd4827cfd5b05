#include "AppTestSupport.h"

#include "Document/ImageDocument.h"
#include "Files/RecoveryRecord.h"
#include "Image/ImageAsset.h"
#include "Platform/WorkQueue.h"
#include "Platform/BackgroundPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A data folder as a run leaves it with `count` images never saved, whose
// private copies are two days old (older than housekeeping keeps a copy
// nothing refers to).
std::vector<RecoveryRecord> leaveUnsavedImages(const QString& root, int count) {
    QDir().mkpath(root + u"/originals"_s);
    std::vector<RecoveryRecord> records;
    for (int i = 0; i < count; ++i) {
        const QUuid id = QUuid::createUuid();
        const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        writePNG(root + u"/originals/"_s + copy, 40 + i, 30);
        age(root + u"/originals/"_s + copy, 2 * 86400);
        const EditState state(ImageFormat::png, 40 + i);
        records.emplace_back(id, u"截屏 %1.png"_s.arg(i), std::nullopt, std::nullopt, std::nullopt, state, state,
                             Expiration(Origin::screenshot, 300), copy, true, std::nullopt, std::nullopt);
    }
    QFile file(root + u"/recovery.json"_s);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RecoveryRecord::encodeList(records));
    return records;
}

}  // namespace

TEST(Restore, startUpReturnsBeforeTheImagesWhichComeInTheOrderOfTheFileAndStayRecordedMeanwhile) {
    IsolatedApp app;
    const std::vector<RecoveryRecord> records = leaveUnsavedImages(app.root(), 6);
    AppController& controller = app.controller();
    // Holds the decodes back until the test lets them go.
    WorkerGate gate(controller.worker());

    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    EXPECT_TRUE(controller.documents.empty());
    EXPECT_TRUE(controller.restoring());
    // The list is read and the decodes wait behind the gate.
    ASSERT_TRUE(gate.waitForQueued(1));

    // A write meanwhile keeps every record, and housekeeping, which ran once
    // the list was read, left their private copies alone.
    ASSERT_TRUE(controller.persist());
    QFile written(app.root() + u"/recovery.json"_s);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(idsOf(RecoveryRecord::decodeList(written.readAll())), idsOf(records));
    for (const RecoveryRecord& record : records) {
        EXPECT_TRUE(QFileInfo::exists(app.root() + u"/originals/"_s + record.snapshotName)) << record.name.toStdString();
    }

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
    EXPECT_EQ(idsOf(controller.documents), idsOf(records));
    const std::vector<QUuid> ids = idsOf(records);
    EXPECT_EQ(controller.allOverlayIDs(), QList<QUuid>(ids.begin(), ids.end()));
    // Each image's first render draws the restore's decode and publishes a copy.
    ASSERT_TRUE(waitUntil([&] { return controller.transferURLs.size() == qsizetype(records.size()); }));
    for (const auto& document : controller.documents) {
        EXPECT_TRUE(document->ready());
        EXPECT_TRUE(document->requiresInitialSave());
    }
}

TEST(Restore, imagesComeBackAsTheirDecodesFinishYetStayInTheOrderOfTheFile) {
    IsolatedApp app;
    const std::vector<RecoveryRecord> records = leaveUnsavedImages(app.root(), 6);
    AppController& controller = app.controller();
    // The oldest image's decode waits until the test lets it go, at the
    // latest before the controller goes.
    struct Hold {
        std::promise<void> promise;
        std::shared_future<void> released = promise.get_future().share();
        bool open = false;
        void release() {
            if (!std::exchange(open, true)) {
                promise.set_value();
            }
        }
        ~Hold() { release(); }
    } hold;
    controller.beforeRestoreDecode = [released = hold.released,
                                      oldest = records.front().snapshotName](const QString& name) {
        if (name == oldest) {
            released.wait();
        }
    };

    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The others are listed without waiting for it, each in its place.
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == records.size() - 1; }));
    const std::vector<QUuid> ids = idsOf(records);
    EXPECT_EQ(idsOf(controller.documents), std::vector<QUuid>(ids.begin() + 1, ids.end()));
    // A write meanwhile keeps the order of the file.
    EXPECT_TRUE(controller.persist());
    QFile written(app.root() + u"/recovery.json"_s);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(idsOf(RecoveryRecord::decodeList(written.readAll())), ids);

    hold.release();
    ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
    EXPECT_EQ(idsOf(controller.documents), ids);
    EXPECT_EQ(controller.allOverlayIDs(), QList<QUuid>(ids.begin(), ids.end()));
    EXPECT_TRUE(waitForDeliveries(controller.worker()));
}

TEST(Restore, everyImageIsDecodedOnceAtEachStartWhetherItsCopyIsRenderedOrTakenOver) {
    IsolatedApp app;
    std::vector<RecoveryRecord> records = leaveUnsavedImages(app.root(), 3);
    // The first is a plain opaque PNG, as screenshots are, stored without
    // compression, so that an encode of its pixels would differ from it.
    const QString plainOriginal = app.root() + u"/originals/"_s + records[0].snapshotName;
    QImage plain(40, 30, QImage::Format_RGB888);
    plain.fill(QColor(30, 90, 160));
    ASSERT_TRUE(plain.save(plainOriginal, "PNG", 100));
    age(plainOriginal, 2 * 86400);
    // Two images were made smaller: their copies differ from their private copies.
    records[1].state = EditState(ImageFormat::png, 20);
    records[2].state = EditState(ImageFormat::png, 21);
    QFile file(app.root() + u"/recovery.json"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RecoveryRecord::encodeList(records));
    file.close();

    const auto start = [&] {
        const quint64 before = ImageAsset::decodesStarted();
        AppController& controller = app.controller();
        EXPECT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
        EXPECT_TRUE(waitUntil([&] {
            return !controller.restoring() && controller.documents.size() == records.size() &&
                   std::all_of(controller.documents.begin(), controller.documents.end(),
                               [](const auto& document) { return document->ready(); });
        }));
        // Whatever the cards asked for besides has come in as well.
        EXPECT_TRUE(waitForDeliveries(controller.worker()));
        backgroundPool().waitForDone();
        QCoreApplication::processEvents();
        return std::pair(ImageAsset::decodesStarted() - before, controller.transferURLs);
    };

    const auto [firstDecodes, firstCopies] = start();
    EXPECT_EQ(firstDecodes, records.size());
    // The untouched plain image's copy is its private copy's own bytes:
    // nothing was encoded again.
    ASSERT_TRUE(firstCopies.contains(records[0].id));
    EXPECT_EQ(readFile(firstCopies.value(records[0].id).toLocalFile()), readFile(plainOriginal));
    app.dropController();
    // The copies of the last run are taken over; still one decode each.
    const auto [againDecodes, againCopies] = start();
    EXPECT_EQ(againDecodes, records.size());
    EXPECT_EQ(againCopies, firstCopies);
    // The smaller image's card shows its copy; its own pixels are decoded
    // once an editor shows it.
    const auto smaller = app.controller().documents[1];
    EXPECT_EQ(smaller->image().size(), QSize(20, 15));
    EXPECT_TRUE(smaller->orientedPreview().isNull());
    smaller->setEditing(true);
    EXPECT_TRUE(waitUntil([&] { return smaller->orientedPreview().size() == QSize(41, 30); }));
    // Changed away from the editor: its card shows its own pixels until the new copy stands.
    const auto other = app.controller().documents[2];
    EXPECT_TRUE(other->orientedPreview().isNull());
    other->change(EditState(ImageFormat::png, 30));
    EXPECT_TRUE(waitUntil([&] { return other->orientedPreview().size() == QSize(42, 30); }));
    EXPECT_TRUE(waitUntil([&] { return other->ready(); }));
}
