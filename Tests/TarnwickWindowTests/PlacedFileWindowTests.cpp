// The real application started on a data folder where another program left
// something that is no file (a FIFO, a link to an endless device): it must
// still show its window, turn a screenshot dropped afterwards into a card,
// and end promptly on SIGTERM.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include "Models/EditState.h"
#include "Files/Expiration.h"
#include "Files/FileVersion.h"
#include "Files/RecoveryRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

class PlacedFiles : public AppUnderTest {
protected:
    void makeFifo(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
    }

    // A recovery record of an image linked to `linked`, recorded as a version
    // the thing there can never have.
    void writeRecordLinkedTo(const QString& linked) {
        const QUuid id = QUuid::createUuid();
        const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        ASSERT_TRUE(QDir().mkpath(dataFolder() + u"/originals"_s));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(dataFolder() + u"/originals/"_s + copy, "PNG"));
        const EditState state(ImageFormat::png, 40);
        const FileVersion version {1234, 700000000.0, 77, QString(64, u'a')};
        const RecoveryRecord record(id, u"linked.png"_s, QUrl::fromLocalFile(linked), std::nullopt, version, state,
                                    state, Expiration(Origin::imported, 300), copy, false, std::nullopt, std::nullopt);
        writeFile(dataFolder() + u"/recovery.json"_s, RecoveryRecord::encodeList({record}));
    }

    // Starts on what the test placed and checks that nothing of it holds the program up.
    void expectUnhindered() {
        startApplication();
        if (HasFatalFailure()) {
            return;
        }
        // Without a tray, the home window shows once start-up is done.
        EXPECT_TRUE(waitUntil([&] { return applicationWindows(u"Vorlane"_s).size() == 1; }, 30000))
            << "the main window did not show";
        capture(u"shot.png"_s, QImage(320, 200, QImage::Format_RGB32));
        EXPECT_TRUE(waitUntil([&] { return applicationWindows(exactPattern(u"shot.png"_s)).size() == 1; }, 30000))
            << "the screenshot got no card";

        // Held up by the placed file, it would never end.
        ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
        ASSERT_TRUE(application.waitForFinished(30000)) << "the application did not end after SIGTERM";
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 0);
    }
};

}  // namespace

TEST_F(PlacedFiles, aFifoLeftAsAPageCaptureHoldsNothingUp) {
    makeFifo(dataFolder() + u"/web-incoming/web-capture-"_s +
             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png"_s);
    expectUnhindered();
}

TEST_F(PlacedFiles, anImageLinkedToAnEndlessDeviceComesBackUnlinked) {
    writeRecordLinkedTo(u"/dev/zero"_s);
    expectUnhindered();
}

TEST_F(PlacedFiles, anImageLinkedToAFifoComesBackUnlinked) {
    const QString fifo = home.filePath(u"Pictures/linked.png"_s);
    makeFifo(fifo);
    writeRecordLinkedTo(fifo);
    expectUnhindered();
}

TEST_F(PlacedFiles, aFifoInPlaceOfThePreferencesIsReadAsNoPreferences) {
    for (const QString& domain : {u"local.tarnwick.qa"_s, u"local.dovrik.tarnwick"_s}) {
        makeFifo(home.filePath(u"config/Tarnwick/preferences/"_s + domain + u".json"_s));
    }
    expectUnhindered();
}
