/*
 * Watches real folders with FolderEvents and checks which changes are reported, and how. Events
 * arrive through the Qt event loop, so a test makes a change, turns the loop with spinUntil and
 * then looks at what a Recorder collected from the fired signal. A write means that the folder's
 * entries changed or a written file was closed, completed means that a file is ready to be read,
 * and folderGone means that the folder itself was moved or deleted. The order matters: the source
 * must exist and be attached before the change is made.
 */
#include "Platform/FileError.h"
#include "Platform/FolderEvents.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

// Runs the event loop until `done` holds or the time is up.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 30000)
{
    // The condition is tested before the first turn of the loop, so one that already holds costs
    // no wait. It is tested again on return, so an event handled in the last turn still counts.
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct Recorder {
    std::vector<FolderEvents::EventSet> events;
    void attach(FolderEvents& source)
    {
        // The lambda holds this and the connection has no context object to end it, so the
        // recorder must not move or be destroyed while the source can still fire.
        QObject::connect(&source, &FolderEvents::fired, [this](FolderEvents::EventSet set) { events.push_back(set); });
    }
    bool sawWrite() const
    {
        for (const auto& e : events)
            if (e.write)
                return true;
        return false;
    }
    bool sawCompleted() const
    {
        for (const auto& e : events)
            if (e.completed)
                return true;
        return false;
    }
    QSet<QString> names() const
    {
        // One change may be delivered in several sets, so the names are united before they are
        // compared.
        QSet<QString> all;
        for (const auto& e : events)
            all.unite(e.names);
        return all;
    }
    bool sawGone() const
    {
        for (const auto& e : events)
            if (e.folderGone())
                return true;
        return false;
    }
};

}  // namespace

TEST(FolderEvents, childChangesAreWritesAndLeaveTheFolderWatched)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/inner");
    const QString outside = dir.path() + "/outside.png";
    writeFile(outside, "x");

    // Each change of a child, one at a time, must be seen as a write, naming
    // the children it touched; those that leave a file written and closed, or
    // moved in, as completed too.
    struct Change {
        const char* name;
        std::function<void(const QString&)> change;
        bool completes;
        QSet<QString> names;
    };
    // The steps build on each other in one folder: a.png is created, extended and renamed to
    // b.png, c.png moves in, and b.png is deleted last. Reordering them would break the later
    // ones.
    const std::vector<Change> changes = {
        {"create", [](const QString& f) { writeFile(f + "/a.png", "a"); }, true, {"a.png"}},
        {"append", [](const QString& f) {
             QFile file(f + "/a.png");
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         }, true, {"a.png"}},
        {"rename inside", [](const QString& f) { ASSERT_TRUE(QFile::rename(f + "/a.png", f + "/b.png")); }, true, {"a.png", "b.png"}},
        {"move in", [outside](const QString& f) { ASSERT_TRUE(QFile::rename(outside, f + "/c.png")); }, true, {"c.png"}},
        {"delete", [](const QString& f) { ASSERT_TRUE(QFile::remove(f + "/b.png")); }, false, {"b.png"}},
    };
    FolderEvents source(dir.path() + "/inner");
    EXPECT_TRUE(source.isActive());
    EXPECT_GE(source.descriptor(), 0);
    Recorder recorder;
    recorder.attach(source);
    for (const auto& [name, change, completes, names] : changes) {
        recorder.events.clear();
        change(dir.path() + "/inner");
        // Waits for the full set of names and not just for the first write. A rename touches a.png
        // and b.png, and stopping after the first delivery could see one of them alone.
        EXPECT_TRUE(spinUntil([&, &names = names] { return recorder.sawWrite() && recorder.names() == names; })) << name;
        EXPECT_EQ(recorder.names(), names) << name;
        EXPECT_FALSE(recorder.sawGone()) << name;
        EXPECT_EQ(recorder.sawCompleted(), completes) << name;
    }
}

TEST(FolderEvents, aFileCreatedAndStillOpenIsNotCompletedUntilClosed)
{
    QTemporaryDir dir;
    FolderEvents source(dir.path());
    Recorder recorder;
    recorder.attach(source);
    const int fd = ::open(QFile::encodeName(dir.path() + "/new.png").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "begun", 5), 5);
    // Creating the file already changes the folder, so a write is due here, but with the
    // descriptor still open the contents may be unfinished.
    EXPECT_TRUE(spinUntil([&] { return recorder.sawWrite(); }));
    EXPECT_FALSE(recorder.sawCompleted());
    ASSERT_EQ(::close(fd), 0);
    EXPECT_TRUE(spinUntil([&] { return recorder.sawCompleted(); }));
}

TEST(FolderEvents, writesIntoAnOpenFileWakeNobodyUntilItIsClosed)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/growing.png";
    writeFile(path, "start");
    // Opened before the watch begins, so that creating and opening the file are not among the
    // events counted below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FolderEvents source(dir.path());
    Recorder recorder;
    recorder.attach(source);

    for (int piece = 0; piece < 20; ++piece) {
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        // Turns the loop after each piece, so that an event caused by a plain write would be
        // delivered and recorded.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Reading a file and changing its attributes are no changes of the folder's entries either.
    EXPECT_EQ(readFile(path).size(), 205);
    ASSERT_EQ(::fchmod(fd, 0640), 0);
    // The kernel queues a folder's events while the change is made, so any
    // event of these would be waiting to be read now.
    int queued = -1;
    // FIONREAD gives the number of bytes waiting on the descriptor. Starting from -1 shows that
    // the call filled the value in.
    ASSERT_EQ(::ioctl(source.descriptor(), FIONREAD, &queued), 0);
    EXPECT_EQ(queued, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.events.empty()) << recorder.events.size() << " events for plain writes";

    ASSERT_EQ(::close(fd), 0);
    EXPECT_TRUE(spinUntil([&] { return recorder.sawWrite(); })) << "closing after writing is an event";
}

TEST(FolderEvents, renamingOrDeletingTheFolderItselfIsReported)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/watched";
    {
        QDir().mkpath(folder);
        // Each block has its own source, destroyed before the same path is created again, so the
        // second watch starts on a new folder with no events from the first.
        FolderEvents source(folder);
        Recorder recorder;
        recorder.attach(source);
        ASSERT_TRUE(QDir().rename(folder, dir.path() + "/moved"));
        ASSERT_TRUE(spinUntil([&] { return recorder.sawGone(); }));
        EXPECT_TRUE(recorder.events.back().rename);
    }
    {
        QDir().mkpath(folder);
        FolderEvents source(folder);
        Recorder recorder;
        recorder.attach(source);
        ASSERT_TRUE(QDir().rmdir(folder));
        ASSERT_TRUE(spinUntil([&] { return recorder.sawGone(); }));
        EXPECT_TRUE(recorder.events.back().deleted);
    }
}

TEST(FolderEvents, aFolderThatCannotBeOpenedThrowsNoPermission)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/plain", "x");
    // A plain file exists and can be read but is no folder, and it must fail with the same code as
    // a missing path.
    for (const QString& path : {dir.path() + "/missing", dir.path() + "/plain"}) {
        try {
            FolderEvents source(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), FileError::Code::fileReadNoPermission);
            EXPECT_TRUE(error.path().isEmpty());
        }
    }
}

TEST(FolderEvents, cancelClosesTheDescriptorAndStopsDelivery)
{
    QTemporaryDir dir;
    FolderEvents source(dir.path());
    Recorder recorder;
    recorder.attach(source);
    source.cancel();
    // A second cancel must change nothing; closing the same descriptor number twice could hit one
    // that was reused in between.
    source.cancel();
    EXPECT_FALSE(source.isActive());
    EXPECT_EQ(source.descriptor(), -1);
    writeFile(dir.path() + "/a.png", "a");
    // Its events would have been queued by now, with nothing left to read them.
    ASSERT_TRUE(deliverPosted());
    EXPECT_TRUE(recorder.events.empty());
}
