/*
 * Tests the probe that recognises screen recordings by name and then opens them to describe or
 * reject them. Real movies come from writeRecording, and damaged ones are made by cutting or
 * replacing their bytes. A successful inspect is checked for duration, size, preview and file
 * version, while a failed one must throw VideoFailure of the right kind, or FileError when there
 * is no file. The hook passed to inspect lets a test alter the file in the middle of a probe.
 */
#include "Platform/FileError.h"
#include "Video/SystemRecordingProbe.h"
#include "Video/VideoFailure.h"

#include "TestRecordings.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The QFile is closed and flushed when the function returns, so the bytes are on disk before the
// caller probes the URL. A file of the same name is overwritten.
QUrl writeBytes(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
}

// Passes only when inspect throws a VideoFailure of this kind. An exception of another type isn't
// caught here and makes GoogleTest fail the test. beforeRecheck is handed to the probe, and
// whatever it does to the file must be noticed before inspect returns.
void expectFailure(const QUrl& url, VideoFailure::Kind kind, const std::function<void()>& beforeRecheck = {}) {
    try {
        SystemRecordingProbe::inspect(url, beforeRecheck);
        ADD_FAILURE() << "no failure for " << url.toLocalFile().toStdString();
    } catch (const VideoFailure& failure) {
        EXPECT_EQ(failure.kind(), kind) << url.toLocalFile().toStdString();
    }
}

}  // namespace

TEST(SystemRecordingProbe, recognisesTheNamesTheScreenshotToolGivesRecordings) {
    // Two forms are accepted. The spaced one is a localised prefix, then a four-digit year, a
    // separator such as "-", "." or "年" and more digits, so "2024/05" and "202-05" fail. The
    // compact one is "Screencast_" with eight digits, an underscore and six digits that form a
    // real time, so month 13 fails. Prefixes are case-sensitive and must start the name;
    // extensions are not case-sensitive.
    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"Screen Recording 2024-05-01 at 10.11.12.mov", true},
        {"Screen Recording 2024-05-01 at 10.11.12.MOV", true},
        // The containers the desktops' own recorders write are probed alike.
        {"Screen Recording 2024-05-01 at 10.11.12.mp4", true},
        {"Screen Recording 2024-05-01 at 10.11.12.avi", false},
        // GNOME Shell's recorder.
        {"Screencast from 2024-05-01 10-00-00.webm", true},
        {"Screencast from 2024-05-01 10-00-00.mp4", true},
        {"Screencast from 2024-05-01 10-00-00.png", false},
        {"Screencast from yesterday.webm", false},
        {"screencast from 2024-05-01 10-00-00.webm", false},
        // KDE's screenshot tool: a compact stamp naming a real time.
        {"Screencast_20240501_100000.webm", true},
        {"Screencast_20240501_100000.MP4", true},
        {"Screencast_20240501_100000-1.mkv", true},
        {"Screencast_20241301_100000.webm", false},
        {"Screencast_2024050_100000.webm", false},
        {"Screencast_20240501_1000001.webm", false},
        {"Screenshot_20240501_100000.webm", false},
        {"Screen Recording 2024-05-01 at 10.11.12", false},
        {"Screen Recording at noon.mov", false},
        {"screen recording 2024-05-01.mov", false},
        {"Screen Recording2024-05-01.mov", false},
        {"My Screen Recording 2024-05-01.mov", false},
        {"Clip 2024-05-01.mov", false},
        {"录屏2024年5月1日 10.11.12.mov", true},
        {"屏幕录制2024-05-01 10.11.12.mov", true},
        {"屏幕录像 2024.5.1.mov", true},
        {"螢幕錄影 2024-05-01.mov", true},
        {"螢幕錄製 2024-05-01.mov", true},
        {"画面収録 2024-05-01 10.11.12.mov", true},
        {"화면 기록 2024-05-01 오전 10.11.12.mov", true},
        {"화면기록 2024-05-01.mov", false},
        // Any decimal digits count, as the tool writes the user's own.
        {"Screen Recording ٢٠٢٤-٠٥-٠١.mov", true},
        {"Screen Recording २०२४-५-१.mov", true},
        {"Screen Recording 2024/05/01.mov", false},
        {"Screen Recording 202-05-01.mov", false},
        // The date is looked for in the base name only.
        {"Screen Recording x.2024-05.mov", true},
        {"Screen Recording x.mov.2024-05", false},
    };
    for (const auto& item : cases) {
        // No such files are created under /tmp: the answer must come from the URL's name alone.
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/") + QString::fromUtf8(item.name));
        EXPECT_EQ(SystemRecordingProbe::isLikelySystemRecordingName(url), item.expected) << item.name;
    }
}

TEST(SystemRecordingProbe, describesARecordingWithAPreviewFromNearItsStart) {
    QTemporaryDir folder;
    // Both rows fit a preview taken at half the duration but no later than 0.25 s. In the short
    // one, 0.15 s falls in the second frame, shown from 0.1 to 0.2 s, which is green. In the long
    // one, 0.25 s falls in the third, shown from 0.2 to 0.3 s, which is blue. The last frame there
    // lasts 599.7 s to make up the ten minutes.
    const struct {
        const char* name;
        std::vector<double> times;
        double frameDuration;
        double duration;
        QColor preview;
    } cases[] = {
        // 0.3 s long: the frame at 0.15 s.
        {"short.mov", {0.0, 0.1, 0.2}, 0.1, 0.3, Qt::green},
        // Ten minutes long: the frame at 0.25 s.
        {"long.mov", {0.0, 0.1, 0.2, 0.3}, 599.7, 600.0, Qt::blue},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = folder.filePath(QString::fromLatin1(item.name));
        TestRecording recording;
        recording.colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        // writeRecording reads one time for each colour, so the two lists must have the same
        // length; the short recording drops yellow.
        recording.colours.resize(item.times.size());
        recording.times = item.times;
        recording.frameDuration = item.frameDuration;
        writeRecording(path, recording);

        const QUrl url = QUrl::fromLocalFile(path);
        const VideoDescriptor descriptor = SystemRecordingProbe::inspect(url);
        EXPECT_EQ(descriptor.url, url);
        EXPECT_NEAR(descriptor.duration, item.duration, 1e-6);
        EXPECT_EQ(descriptor.pixelSize, QSizeF(64, 48));
        EXPECT_EQ(descriptor.preview.size(), QSize(64, 48));
        // The preview went through a lossy codec, so its colour is compared with a tolerance.
        EXPECT_TRUE(isNear(centreColour(descriptor.preview), item.preview));
        // The descriptor's version must match the file as it is now, so that later code can tell
        // whether the file was altered after the probe.
        EXPECT_EQ(descriptor.version, VideoFileVersion::read(url));
    }
}

TEST(SystemRecordingProbe, reportsTheTurnedSizeOfARotatedRecording) {
    QTemporaryDir folder;
    const QString path = folder.filePath("rotated.mov");
    TestRecording recording;
    recording.size = QSize(1920, 1080);
    // The matrix maps (x, y) to (1080 - y, x), a quarter turn, and the shift by 1080 brings the
    // picture back to non-negative coordinates. The 1920 × 1080 frame is therefore shown as 1080 ×
    // 1920.
    recording.displayMatrix = QTransform(0, 1, -1, 0, 1080, 0);
    writeRecording(path, recording);

    const VideoDescriptor descriptor = SystemRecordingProbe::inspect(QUrl::fromLocalFile(path));
    EXPECT_EQ(descriptor.pixelSize, QSizeF(1080, 1920));
    // The preview is scaled so that its longer side is 1024 pixels: 1080 × 1024 / 1920 = 576.
    EXPECT_EQ(descriptor.preview.size(), QSize(576, 1024));
}

TEST(SystemRecordingProbe, filesThatAreNotFinishedRecordingsAreIncomplete) {
    QTemporaryDir folder;
    TestRecording recording;
    recording.colours = {Qt::red, Qt::green, Qt::blue};
    writeRecording(folder.filePath("whole.mov"), recording);
    // The movie header lies at the end of the file because moovFirst is off, so losing the last
    // third, or even one byte, damages it.
    const QByteArray whole = readFile(folder.filePath("whole.mov"));

    // A 32 × 32 JPEG whose container and frame header both claim 20000 × 20000 pixels. Both sizes
    // are set so that they agree with each other, and the probe has to refuse the claimed size.
    TestRecording huge;
    huge.codec = TestRecording::Codec::mjpeg;
    huge.size = QSize(32, 32);
    huge.containerSize = QSize(20000, 20000);
    huge.bitstreamSize = QSize(20000, 20000);
    writeRecording(folder.filePath("huge.mov"), huge);

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.mov", QByteArray()},
        {"notes.mov", QByteArray("not a movie at all\n")},
        {"being written.mov", whole.left(whole.size() * 2 / 3)},
        {"cut short.mov", whole.left(whole.size() - 1)},
        {"huge.mov", readFile(folder.filePath("huge.mov"))},
    };
    for (const auto& item : cases) {
        expectFailure(writeBytes(folder, item.name, item.bytes), VideoFailure::Kind::incomplete);
    }
}

TEST(SystemRecordingProbe, aMissingFileGivesTheFileError) {
    QTemporaryDir folder;
    try {
        SystemRecordingProbe::inspect(QUrl::fromLocalFile(folder.filePath("gone.mov")));
        ADD_FAILURE() << "no failure";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileNoSuchFile);
    }
}

TEST(SystemRecordingProbe, aFileThatChangesDuringTheProbeHasChanged) {
    QTemporaryDir folder;
    const QString path = folder.filePath("growing.mov");
    writeRecording(path, TestRecording());
    const QUrl url = QUrl::fromLocalFile(path);

    // The movie opened and decoded fine, but more bytes arrived meanwhile.
    expectFailure(url, VideoFailure::Kind::changed, [&] {
        // The hook runs after the movie has been opened, so the probe has good data in hand and
        // must still refuse it. A failed ASSERT in here leaves only the lambda, not the test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    });
    // Replaced by another file of the same size.
    writeRecording(path, TestRecording());
    expectFailure(url, VideoFailure::Kind::changed, [&] {
        // The copy is made while the original still exists, so it is a different file on disk with
        // the same bytes; comparing sizes or contents would not reveal the swap. The original is
        // removed first because QFile::rename doesn't overwrite an existing file.
        const QByteArray bytes = readFile(path);
        writeBytes(folder, "copy.mov", bytes);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(folder.filePath("copy.mov"), path));
    });
}
