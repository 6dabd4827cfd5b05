/*
 * Checks that a program told to end in the middle of a save still finishes its copies. The save
 * runs in a child process, since the signal would otherwise hit the test itself. The child gets
 * the target folder and six images as arguments and prints "saving" once its save is under way;
 * then it is sent SIGTERM. After it has ended, the target folder is compared with the files under
 * the child's transfers folder.
 */
#include "AppTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Noise does not compress: each copy is megabytes, so the writes take a while.
void writeNoisePNG(const QString& path, int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Full alpha in the top byte and 24 random bits for the colour. The seed makes each
            // image repeatable.
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
    }
    ASSERT_TRUE(image.save(path, "PNG"));
}

}  // namespace

TEST(BatchShutdown, aSignalDuringASaveOfSeveralCopiesEndsCleanlyWithEveryCopyWhole) {
    TestHome home;
    const QString root = home.path() + u"/app-data"_s;
    const QString target = home.path() + u"/chosen"_s;
    QDir().mkpath(target);
    QStringList arguments {target};
    for (int i = 0; i < 6; ++i) {
        const QString path = home.path() + u"/shot-%1.png"_s.arg(i);
        writeNoisePNG(path, 900, 700, quint32(i + 1));
        arguments.append(path);
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables keep the child's data and settings inside the test's temporary home, and the
    // offscreen platform lets it run without a display.
    environment.insert(u"TARNWICK_DATA_DIR"_s, root);
    environment.insert(u"XDG_CONFIG_HOME"_s, home.configHome());
    environment.insert(u"XDG_DATA_HOME"_s, home.dataHome());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(BATCH_SAVE_UNDER_SIGNAL_PROGRAM), arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] {
        process.waitForReadyRead(50);
        // peek() leaves the output in the buffer, so the text can be tested again on each round.
        // An early exit also ends the wait, and the next assertion tells the two apart.
        return process.state() != QProcess::Running || process.peek(64).startsWith("saving");
    }, 120000));
    ASSERT_EQ(process.state(), QProcess::Running) << "the program ended before its save";

    ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program hangs while it ends";
    // A process killed by the signal would report CrashExit; NormalExit with code 0 means that it
    // shut down by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // Every copy of the job folder reached the chosen folder, byte for byte.
    QMap<QString, QByteArray> made;
    for (QDirIterator it(root + u"/transfers"_s, {u"*.png"_s}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        made.insert(QFileInfo(path).fileName(), readFile(path));
    }
    // The map is keyed by file name alone, so six entries also show that no two copies share a
    // name.
    ASSERT_EQ(made.size(), 6);
    // Hidden files count as well, so a partial file left under a dot name would make the number
    // wrong.
    const QStringList saved = QDir(target).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(saved.size(), 6) << saved.join(u", "_s).toStdString();
    for (const QString& name : saved) {
        ASSERT_TRUE(made.contains(name)) << name.toStdString();
        EXPECT_EQ(readFile(target + u'/' + name), made.value(name)) << name.toStdString();
    }
}
