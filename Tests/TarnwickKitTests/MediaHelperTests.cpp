// The media helper, the one program that loads FFmpeg: it runs while a probe
// lives and is gone with it, and a helper that dies or is missing gives a
// reason, never a crash.

#include "Platform/MediaProbe.h"

#include "TestRecordings.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QList<qint64> helpers() {
    return childProcesses(::getpid(), "TarnwickMedia");
}

QString recording(const QTemporaryDir& folder) {
    const QString path = folder.filePath(u"recording.mov"_s);
    TestRecording movie;
    movie.colours = {Qt::red, Qt::green, Qt::blue};
    writeRecording(path, movie);
    return path;
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (saved_) {
            qputenv(name_, *saved_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<QByteArray> saved_;
};

}  // namespace

TEST(MediaHelper, runsWhileAProbeLivesAndIsGoneWithIt) {
    QTemporaryDir folder;
    const QString path = recording(folder);
    ASSERT_TRUE(helpers().isEmpty());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            const MediaProbe probe(path);
            ASSERT_TRUE(probe.isReadable());
            EXPECT_EQ(helpers().size(), 1);
            EXPECT_TRUE(isNear(centreColour(probe.frame(0.15, QSize(1024, 1024))), Qt::green));
            // A second frame from the same helper.
            EXPECT_TRUE(isNear(centreColour(probe.frame(0.0, QSize(1024, 1024))), Qt::red));
        }
        // Collected by the probe itself, not left as a zombie.
        EXPECT_TRUE(helpers().isEmpty());
    }

    // Probes at once each have their own helper.
    const MediaProbe first(path);
    const MediaProbe second(path);
    EXPECT_EQ(helpers().size(), 2);
    EXPECT_TRUE(isNear(centreColour(second.frame(0.25, QSize(1024, 1024))), Qt::blue));
    EXPECT_TRUE(isNear(centreColour(first.frame(0.15, QSize(1024, 1024))), Qt::green));
}

TEST(MediaHelper, aHelperThatDiesGivesAReasonAndTheNextProbeWorks) {
    QTemporaryDir folder;
    const QString path = recording(folder);
    {
        const MediaProbe probe(path);
        ASSERT_TRUE(probe.isReadable());
        const QList<qint64> running = helpers();
        ASSERT_EQ(running.size(), 1);
        ASSERT_EQ(::kill(pid_t(running.front()), SIGKILL), 0);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                probe.frame(0.15, QSize(1024, 1024));
                ADD_FAILURE() << "a frame came from a dead helper";
            } catch (const MediaProbeError& error) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"ended"_s)) << error.what();
            }
        }
        // What was learnt before it died still holds.
        EXPECT_EQ(probe.naturalSize(), QSize(64, 48));
    }
    EXPECT_TRUE(helpers().isEmpty());
    EXPECT_TRUE(isNear(centreColour(MediaProbe(path).frame(0.15, QSize(1024, 1024))), Qt::green));
}

TEST(MediaHelper, aMissingHelperMakesRecordingsUnreadableWithAReason) {
    QTemporaryDir folder;
    const QString path = recording(folder);
    const QString missing = folder.filePath(u"Helpers/TarnwickMedia"_s);
    const ScopedEnvironment helper("TARNWICK_MEDIA_HELPER", missing.toLocal8Bit());
    const MediaProbe probe(path);
    EXPECT_FALSE(probe.isReadable());
    EXPECT_FALSE(probe.isPlayable());
    EXPECT_TRUE(std::isnan(probe.duration()));
    try {
        probe.frame(0, QSize(1024, 1024));
        ADD_FAILURE() << "a frame came without a helper";
    } catch (const MediaProbeError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(missing)) << error.what();
    }
}
