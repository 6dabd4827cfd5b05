#pragma once

#include "AppTestSupport.h"
#include "FolderWatches.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

// Random pixels: slow to encode and decode, and never two alike.
inline QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = 0xff000000u | (QRandomGenerator::global()->generate() & 0xffffffu);
        }
    }
    return image;
}

// The real program, headless, on an isolated data folder.
class ApplicationProcess : public ::testing::Test {
protected:
    void SetUp() override {
        environment.insert(u"TARNWICK_DATA_DIR"_s, root());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.configHome());
        environment.insert(u"XDG_DATA_HOME"_s, home.dataHome());
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.remove(u"TARNWICK_WATCH_DIR"_s);
        environment.remove(u"TARNWICK_ENABLE_THUMBNAIL_LEASE"_s);
    }

    QString root() const { return home.path() + u"/app-data"_s; }
    // Where the browser bridge leaves page captures.
    QString exchange() const { return root() + u"/web-incoming"_s; }

    void start(QProcess& process, const QStringList& arguments = {}) {
        process.setProcessEnvironment(environment);
        process.setProgram(vorlaneDirectory() + u"/bin/Tarnwick"_s);
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Starts the program and waits until it watches the exchange folder.
    void startPrepared(QProcess& process, const QStringList& arguments = {}) {
        ASSERT_NO_FATAL_FAILURE(start(process, arguments));
        // The folder is made early in the start, before the program looks in
        // it: a capture moved in meanwhile could be taken as older than the run.
        ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), exchange()) > 0; }, 30000));
    }

    // A page capture arrives whole in the exchange folder, as the browser bridge delivers it.
    void deliverPageCapture(const QString& name) {
        writePNG(home.path() + u'/' + name, 64, 48);
        ASSERT_TRUE(QFile::rename(home.path() + u'/' + name, exchange() + u'/' + name));
    }

    // Ends the program with SIGTERM and waits until it has ended with `status`.
    static void terminate(QProcess& process, int status = 0) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), status);
    }

    // Ends the program with SIGTERM, which must end it cleanly within the 3 s
    // a quit may take. The quit waits on work of other threads, so a wait
    // for a core of any one of them is the machine's, not the program's.
    static void terminateWithinAQuitsBound(QProcess& process) {
        OwnTime sinceSignal(process.processId(), OwnTime::Waits::anyThread);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QDeadlineTimer deadline(120000);
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(5)) {
            sinceSignal.sample();
            ASSERT_FALSE(deadline.hasExpired()) << "the program did not end";
        }
        EXPECT_LT(sinceSignal.elapsed(), 3000)
            << "from the signal to the end of the process, less the " << sinceSignal.waited()
            << " ms the longest one of its threads waited for a core";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    // A controller in this process that starts on the data folder the program used.
    void useTheProgramsDataFolder() {
        home.setEnvironment("TARNWICK_DATA_DIR", root());
        for (const char* name : {"TARNWICK_WATCH_DIR", "TARNWICK_ENABLE_THUMBNAIL_LEASE", "TARNWICK_VIDEO_WATCH_DIR"}) {
            home.setEnvironment(name, std::nullopt);
        }
    }

    // Screenshots of noise, written aside and then renamed into `folder` one
    // right after the other, as a burst of captures arrives; `names` gets their names.
    void burstInto(const QString& folder, int count, QSize size, QStringList& names) {
        const QString staging = home.path() + u"/staging"_s;
        ASSERT_TRUE(QDir().mkpath(staging));
        for (int number = 0; number < count; ++number) {
            names.append(u"Screenshot 2026-12-12 at 10.%1.%2.png"_s.arg(number / 60, 2, 10, QChar(u'0'))
                             .arg(number % 60, 2, 10, QChar(u'0')));
            ASSERT_TRUE(noise(size.width(), size.height()).save(staging + u'/' + names.last(), "PNG"));
        }
        for (const QString& name : names) {
            ASSERT_TRUE(QFile::rename(staging + u'/' + name, folder + u'/' + name));
        }
    }

    // Whether the ledger holds every one of `names` in `folder` as dealt
    // with, which the program writes only once the records naming them are on disk.
    bool settled(const QString& folder, const QStringList& names) const {
        return ledgerDealtWith(root(), folder, names);
    }

    int privateCopies() const {
        return static_cast<int>(QDir(root() + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files).size());
    }

    TestHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

