#include "AppTestSupport.h"

#include "Document/ImageDocument.h"
#include "Files/RecoveryRecord.h"
#include "Image/ImageFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An isolated run whose data folder holds the list a run left with
// `recorded` page captures never saved, each with its private copy.
class PageCaptures {
public:
    explicit PageCaptures(int recorded) {
        QDir().mkpath(app.root() + u"/originals"_s);
        QDir().mkpath(exchange());
        for (int i = 0; i < recorded; ++i) {
            const QUuid id = QUuid::createUuid();
            const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
            writePNG(app.root() + u"/originals/"_s + copy, 30 + i, 20);
            const EditState state(ImageFormat::png, 30 + i);
            records.emplace_back(id, u"web-capture-%1.png"_s.arg(i), std::nullopt, std::nullopt, std::nullopt, state,
                                 state, Expiration(Origin::imported, 300), copy, true, std::nullopt, std::nullopt);
        }
        if (recorded > 0) {
            writeFile(recoveryPath(), RecoveryRecord::encodeList(records));
        }
    }

    QString exchange() const { return app.root() + u"/web-incoming"_s; }
    QString recoveryPath() const { return app.root() + u"/recovery.json"_s; }
    std::vector<RecoveryRecord> written() const { return RecoveryRecord::decodeList(readFile(recoveryPath())); }

    // The browser bridge moves a finished capture into the exchange folder.
    QString deliver(const QString& name, int width = 64) {
        const QString staged = app.home.path() + u'/' + name;
        writePNG(staged, width, 48);
        const QString path = exchange() + u'/' + name;
        EXPECT_TRUE(QFile::rename(staged, path));
        return path;
    }

    // Holds the reading of the last run's list until released, at the latest
    // before the controller goes.
    void holdReading(AppController& controller) {
        controller.beforeRestoreRead = [released = released_] { released.wait(); };
    }
    // Holds the read once it is under way, as a read that never answers
    // would; `begun` is set when it is.
    void holdReadUnderWay(AppController& controller, std::shared_ptr<std::atomic<bool>> begun) {
        controller.duringRestoreRead = [released = released_, begun] {
            begun->store(true);
            released.wait();
        };
    }
    void releaseReading() {
        if (!std::exchange(releasedOnce_, true)) {
            release_.set_value();
        }
    }

    IsolatedApp app;
    std::vector<RecoveryRecord> records;

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool releasedOnce_ = false;

public:
    // Declared last: lets a held read go before the app and its controller end.
    std::shared_ptr<void> releaseAtEnd {nullptr, [this](void*) { releaseReading(); }};
};

std::vector<QUuid> withFirst(const QUuid& first, const std::vector<RecoveryRecord>& records) {
    std::vector<QUuid> ids {first};
    for (const RecoveryRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

}  // namespace

TEST(PageCaptureRecord, whileTheLastListIsReadNothingWritesItAndTheCaptureKeepsItsExchangeFileUntilItIsRecorded) {
    PageCaptures f(3);
    const QByteArray lastRun = readFile(f.recoveryPath());
    AppController& controller = f.app.controller();
    f.holdReading(controller);
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(controller.lastRun().reading());

    const QString capture = f.deliver(u"web-capture-NEW.png"_s);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1 && controller.importing == 0; }));
    const QUuid captured = controller.documents[0]->id();
    // A write now would hold the new image alone: it waits, and says it did not write.
    EXPECT_EQ(readFile(f.recoveryPath()), lastRun);
    EXPECT_FALSE(controller.persist());
    EXPECT_FALSE(controller.errorMessage.has_value()) << controller.errorMessage->toStdString();
    EXPECT_EQ(readFile(f.recoveryPath()), lastRun);
    EXPECT_TRUE(QFileInfo::exists(capture)) << "the capture's only copy a next start would find";

    f.releaseReading();
    ASSERT_TRUE(waitUntil([&] { return !controller.lastRun().reading(); }));
    // The write owed is made at once, as the merged list.
    EXPECT_EQ(idsOf(f.written()), withFirst(captured, f.records));
    EXPECT_FALSE(QFileInfo::exists(capture));
    ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
    EXPECT_TRUE(controller.persist());
    EXPECT_EQ(idsOf(f.written()), withFirst(captured, f.records));
}

TEST(PageCaptureRecord, aQuitDuringTheReadFinishesItAndWritesTheWholeList) {
    for (const auto source : {AppController::QuitSource::signal, AppController::QuitSource::sessionEnd}) {
        SCOPED_TRACE(int(source));
        PageCaptures f(3);
        AppController& controller = f.app.controller();
        f.holdReading(controller);
        ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
        const QString capture = f.deliver(u"web-capture-NEW.png"_s);
        ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1 && controller.importing == 0; }));
        const QUuid captured = controller.documents[0]->id();
        bool terminated = false;
        controller.onTerminate = [&] { terminated = true; };
        controller.endProcessNow = [](int) {};

        // The reading thread is still held: the quit reads the list itself.
        controller.requestQuit(source);
        EXPECT_TRUE(terminated);
        EXPECT_EQ(idsOf(f.written()), withFirst(captured, f.records));
        EXPECT_FALSE(QFileInfo::exists(capture));
        // The images of the last run come at the next start, not now.
        EXPECT_EQ(controller.documents.size(), 1u);
    }
}

// A read of the last run's list that never answers holds a quit up only
// within a part of the quit's bound: the list stays as the last run left it.
TEST(PageCaptureRecord, aQuitWaitsForAReadOfTheLastListThatNeverEndsOnlyWithinItsBound) {
    PageCaptures f(3);
    const QByteArray lastRun = readFile(f.recoveryPath());
    AppController& controller = f.app.controller();
    const auto begun = std::make_shared<std::atomic<bool>>(false);
    f.holdReadUnderWay(controller, begun);
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return begun->load(); }));
    bool terminated = false;
    controller.onTerminate = [&] { terminated = true; };
    controller.endProcessNow = [](int) {};

    OwnTime quitting(QCoreApplication::applicationPid());
    controller.requestQuit(AppController::QuitSource::signal);
    quitting.sample();
    // The rest of the quit's steps and the process's own end follow within the bound.
    EXPECT_LT(quitting.elapsed(), AppController::quitBound.count()) << quitting.waited() << " ms waited for a core";
    EXPECT_TRUE(terminated);
    EXPECT_EQ(readFile(f.recoveryPath()), lastRun);
}

// However many captures wait for a record that cannot be written, the
// system log hears of it once; after a record is written, a new failure is
// told again.
TEST(PageCaptureRecord, aRecordThatCannotBeWrittenIsToldOnceUntilOneIs) {
    PageCaptures f(0);
    AppController& controller = f.app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
    const QString unwritten = ImageFailure::recovery(u"\u0001"_s).errorDescription().section(u'\u0001', 0, 0);
    const auto toldWhileDelivering = [&](const QStringList& names) {
        testing::internal::CaptureStderr();
        for (const QString& name : names) {
            f.deliver(name, 40 + int(controller.documents.size()));
            const std::size_t expected = controller.documents.size() + 1;
            EXPECT_TRUE(waitUntil([&] { return controller.documents.size() == expected && controller.importing == 0; }));
            EXPECT_FALSE(controller.persist());
        }
        return QString::fromStdString(testing::internal::GetCapturedStderr()).count(unwritten);
    };
    // A folder where the list goes: no list can replace it, as on a full disk.
    ASSERT_TRUE(QDir().mkpath(f.recoveryPath()));
    EXPECT_EQ(toldWhileDelivering({u"web-capture-A.png"_s, u"web-capture-B.png"_s, u"web-capture-C.png"_s}), 1);

    ASSERT_TRUE(QDir().rmdir(f.recoveryPath()));
    EXPECT_TRUE(controller.persist());
    ASSERT_TRUE(QFile::remove(f.recoveryPath()));
    ASSERT_TRUE(QDir().mkpath(f.recoveryPath()));
    EXPECT_EQ(toldWhileDelivering({u"web-capture-D.png"_s, u"web-capture-E.png"_s}), 1);
}

TEST(PageCaptureRecord, aRecordThatCannotBeWrittenKeepsTheExchangeFilesUntilOneIs) {
    PageCaptures f(0);
    AppController& controller = f.app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
    // A folder where the list goes: no list can replace it, as on a full disk.
    ASSERT_TRUE(QDir().mkpath(f.recoveryPath()));

    const QString first = f.deliver(u"web-capture-FIRST.png"_s);
    const QString second = f.deliver(u"web-capture-SECOND.png"_s, 80);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 2 && controller.importing == 0; }));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    const QString unwritten = ImageFailure::recovery(u"\u0001"_s).errorDescription().section(u'\u0001', 0, 0);
    ASSERT_TRUE(controller.errorMessage.has_value());
    EXPECT_TRUE(controller.errorMessage->startsWith(unwritten)) << controller.errorMessage->toStdString();
    EXPECT_FALSE(controller.persist());
    EXPECT_TRUE(QFileInfo::exists(first));

    // Room again: the next write records both, and their exchange files go.
    ASSERT_TRUE(QDir().rmdir(f.recoveryPath()));
    EXPECT_TRUE(controller.persist());
    EXPECT_EQ(idsOf(f.written()), idsOf(controller.documents));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST(PageCaptureRecord, aRecordThatCouldNotBeWrittenIsWrittenAgainByItselfAndItsFailureIsToldOnce) {
    PageCaptures f(0);
    AppController& controller = f.app.controller();
    controller.recordRetryStart = std::chrono::milliseconds(20);
    int retries = 0;
    controller.beforeRecordRetry = [&] { ++retries; };
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
    // A folder where the list goes: no list can replace it, as on a full disk.
    ASSERT_TRUE(QDir().mkpath(f.recoveryPath()));

    const QString capture = f.deliver(u"web-capture-FIRST.png"_s);
    ASSERT_TRUE(waitUntil([&] {
        return controller.documents.size() == 1 && controller.importing == 0 && controller.errorMessage.has_value();
    }));
    const QString told = *controller.errorMessage;
    // The user has read it: neither the attempts nor the next change say it again.
    controller.errorMessage.reset();
    ASSERT_TRUE(waitUntil([&] { return retries >= 3; }));
    EXPECT_FALSE(controller.persist());
    EXPECT_FALSE(controller.errorMessage.has_value()) << controller.errorMessage->toStdString();
    EXPECT_TRUE(QFileInfo::exists(capture));

    // Room again: the record is written with no further change, and the exchange file goes.
    ASSERT_TRUE(QDir().rmdir(f.recoveryPath()));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(capture); }));
    EXPECT_EQ(idsOf(f.written()), idsOf(controller.documents));

    // Once a write succeeded, a new failure is told again.
    ASSERT_TRUE(QFile::remove(f.recoveryPath()));
    ASSERT_TRUE(QDir().mkpath(f.recoveryPath()));
    EXPECT_FALSE(controller.persist());
    EXPECT_EQ(controller.errorMessage, std::optional(told));
}

TEST(PageCaptureRecord, aLeftoverCaptureIsNotImportedAgainOnlyWhenARecordNamesItAndHoldsItsBytes) {
    enum class Bytes { copied, otherSize, otherOfTheSameSize };
    struct Case {
        const char* name;
        bool sameName;
        Bytes bytes;
        bool held;
    };
    for (const Case& c : {Case {"the recorded capture's own file", true, Bytes::copied, true},
                          Case {"other bytes under the recorded name", true, Bytes::otherSize, false},
                          // Only the bytes themselves tell these apart.
                          Case {"other bytes of the same size under the recorded name", true,
                                Bytes::otherOfTheSameSize, false},
                          // The same page captured twice: equal bytes, but another capture.
                          Case {"the same bytes under another name", false, Bytes::copied, false}}) {
        SCOPED_TRACE(c.name);
        PageCaptures f(2);
        // A run killed between writing the record and removing the exchange file.
        const QString leftover = f.exchange() + u'/' + (c.sameName ? f.records[1].name : u"web-capture-again.png"_s);
        const QString snapshot = f.app.root() + u"/originals/"_s + f.records[1].snapshotName;
        if (c.bytes == Bytes::copied) {
            ASSERT_TRUE(QFile::copy(snapshot, leftover));
        } else if (c.bytes == Bytes::otherSize) {
            writePNG(leftover, 33, 21);
        } else {
            // Another fill of the same size encodes to as many bytes for most colours.
            const QByteArray recorded = readFile(snapshot);
            QImage image(QImage::fromData(recorded).size(), QImage::Format_ARGB32);
            QByteArray other;
            for (int red = 0; red < 256 && other.size() != recorded.size(); ++red) {
                image.fill(QColor(red, 60, 90));
                other = encodedImage(image, "png");
            }
            ASSERT_EQ(other.size(), recorded.size());
            ASSERT_NE(other, recorded);
            writeFile(leftover, other);
        }
        AppController& controller = f.app.controller();
        ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
        ASSERT_TRUE(waitUntil([&] {
            return !controller.restoring() && controller.importing == 0 && !QFileInfo::exists(leftover);
        }));
        const std::size_t expected = c.held ? 2 : 3;
        EXPECT_EQ(controller.documents.size(), expected);
        EXPECT_EQ(controller.overlayOrder.size(), qsizetype(expected));
        EXPECT_EQ(QDir(f.app.root() + u"/originals"_s).entryList(QDir::Files).size(), qsizetype(expected));
        EXPECT_EQ(f.written().size(), expected);
    }
}
