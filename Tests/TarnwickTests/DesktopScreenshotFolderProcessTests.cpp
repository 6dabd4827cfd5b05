// The real program in normal mode, receiving from the desktop's own
// screenshot folder, ended by a signal in the middle of a burst.
#include "AppTestSupport.h"
#include "FolderWatches.h"

#include "Capture/ScreenshotInbox.h"
#include "Platform/FileIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Random pixels: slow to encode and decode, and never two alike.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), width);
    }
    return image;
}

QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

class DesktopScreenshotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.configHome());
        environment.insert(u"XDG_DATA_HOME"_s, home.dataHome());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"VORLANE_LANGUAGE"_s, u"zh-Hans"_s);
        // As a user runs it: the desktop's folders, the real thumbnail guard.
        for (const QString& name : {u"TARNWICK_DATA_DIR"_s, u"TARNWICK_WATCH_DIR"_s, u"TARNWICK_VIDEO_WATCH_DIR"_s,
                                    u"TARNWICK_ENABLE_THUMBNAIL_LEASE"_s, u"TARNWICK_THUMBNAIL_GUARD"_s,
                                    u"XDG_PICTURES_DIR"_s, u"XDG_VIDEOS_DIR"_s}) {
            environment.remove(name);
        }
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setProgram(vorlaneDirectory() + u"/bin/Tarnwick"_s);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    static void terminate(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    QString data() const { return home.dataHome() + u"/Tarnwick"_s; }

    QStringList privateCopies() const {
        return QDir(data() + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files);
    }

    TestHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

}  // namespace

TEST_F(DesktopScreenshotFolder, aBurstCutBySIGTERMIsReceivedWholeAndEachOnceAfterTheRestart) {
    const QString shots = home.path() + u"/Pictures/Screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/Videos/Screencasts"_s));
    // The screenshots are made aside first, as a tool that writes elsewhere does.
    constexpr int count = 100;
    const QString staging = home.path() + u"/staging"_s;
    ASSERT_TRUE(QDir().mkpath(staging));
    QStringList names;
    for (int number = 0; number < count; ++number) {
        names.append(u"Screenshot from 2026-12-12 10-%1-%2.png"_s.arg(number / 60, 2, 10, QChar(u'0'))
                         .arg(number % 60, 2, 10, QChar(u'0')));
        ASSERT_TRUE(noise(320, 240).save(staging + u'/' + names.last(), "PNG"));
    }
    ASSERT_TRUE(QDir().mkpath(shots));

    QProcess process;
    ASSERT_NO_FATAL_FAILURE(start(process));
    // Screenshots are watched once the guard holds the thumbnail.
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), shots) == 1; }, 60000));
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::rename(staging + u'/' + name, shots + u'/' + name));
    }
    ASSERT_TRUE(waitUntil([&] { return privateCopies().size() >= count / 2; }, 120000));
    ASSERT_NO_FATAL_FAILURE(terminate(process));
    const qsizetype before = privateCopies().size();
    ASSERT_LT(before, count) << "the signal came after the whole burst";
    SCOPED_TRACE(testing::Message() << before << " of " << count << " received before the signal");

    QProcess again;
    ASSERT_NO_FATAL_FAILURE(start(again));
    // Settled once its ledger holds every screenshot as dealt with, so none is still to come.
    const auto settled = [&] { return ledgerDealtWith(data(), shots, names); };
    ASSERT_TRUE(waitUntil([&] { return privateCopies().size() >= count && settled(); }, 180000))
        << privateCopies().size();
    ASSERT_NO_FATAL_FAILURE(terminate(again));

    // Each screenshot has exactly one private copy of its bytes; the files themselves are untouched.
    std::map<QByteArray, int> copies;
    for (const QString& copy : privateCopies()) {
        copies[digest(data() + u"/originals/"_s + copy)] += 1;
    }
    EXPECT_EQ(privateCopies().size(), count);
    for (const QString& name : names) {
        ASSERT_TRUE(QFileInfo::exists(shots + u'/' + name)) << name.toStdString();
        EXPECT_EQ(copies[digest(shots + u'/' + name)], 1) << name.toStdString();
    }
}
