/*
 * Runs the real application on a virtual X display and gives the window tests ways to feed it and
 * to read it back. SetUp starts the display, launch starts the process with a private environment
 * and waits until it watches its folder, and TearDown ends it and checks how it ended. Everything
 * the application prints goes to application.log in the temporary home. control() finds positions
 * in that log, steadyControl() waits until they settle, and clickControl() clicks there through
 * the display. The drag count and the output printed after a failure come from the same log.
 */
#include "AppUnderTest.h"

#include "FolderWatches.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <iostream>
#include <ostream>

using namespace Qt::StringLiterals;

// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the
// global namespace, where the Qt types live. Without them a failed comparison would print raw
// bytes.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}

void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}

void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}

void AppUnderTest::SetUp() {
    const QString missing = VirtualDisplay::missingTools();
    if (!missing.isEmpty()) {
        // Skipping returns from SetUp, and GoogleTest then leaves out the test body but still runs
        // TearDown.
        GTEST_SKIP() << missing.toStdString();
    }
    ASSERT_TRUE(home.isValid());
    QString error;
    ASSERT_TRUE(display.start(&error)) << error.toStdString();
    // The server puts the pointer in the middle of the screen; no window may
    // think itself hovered before a test means it to.
    ASSERT_TRUE(display.movePointer({0, 0}));
}

void AppUnderTest::TearDown() {
    // Nothing may be running here: SetUp can have skipped or failed, or the application can have
    // ended by itself. Signalling only a live process also avoids calling kill with a process id
    // of 0, which would reach the test's own process group.
    if (application.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
        const bool ended = application.waitForFinished(30000);
        EXPECT_TRUE(ended) << "the application did not end on SIGTERM";
        if (ended) {
            // A process killed by SIGTERM's default action counts as crashed for QProcess. These
            // two checks therefore require the application to handle the signal and return 0.
            EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(application.exitCode(), 0);
        }
    }
    if (HasFailure()) {
        std::cout << "--- application output (end) ---\n"
                  << readAll(home.filePath(u"application.log"_s)).right(8000).toStdString()
                  << "\n--- X server ---\n" << display.log().right(2000).toStdString() << std::endl;
    }
}

// Opens the file anew on each call, so output added since the last call is seen. A file that
// cannot be opened reads as empty, which callers treat as nothing logged yet.
QByteArray AppUnderTest::readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QProcessEnvironment AppUnderTest::windowEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, display.name());
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"share"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
    // A bus that is not there, so that no session bus is borrowed or launched for this display.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-bus"_s));
    // Removes what the developer's own session would pass on: another display's authority, scale
    // factors that would shift pixel positions, and folder settings that would point outside the
    // temporary home. startApplication puts TARNWICK_DATA_DIR back afterwards with a folder of its
    // own.
    for (const QString& name : {u"XAUTHORITY"_s, u"WAYLAND_DISPLAY"_s, u"XDG_SESSION_TYPE"_s, u"QT_SCALE_FACTOR"_s,
                                u"QT_SCREEN_SCALE_FACTORS"_s, u"QT_ENABLE_HIGHDPI_SCALING"_s, u"TARNWICK_DATA_DIR"_s,
                                u"TARNWICK_WATCH_DIR"_s, u"TARNWICK_VIDEO_WATCH_DIR"_s,
                                u"TARNWICK_ENABLE_THUMBNAIL_LEASE"_s, u"TARNWICK_THUMBNAIL_GUARD"_s,
                                u"VORLANE_BUNDLE_DIR"_s, u"XDG_PICTURES_DIR"_s, u"XDG_VIDEOS_DIR"_s,
                                u"AT_SPI_BUS_ADDRESS"_s}) {
        environment.remove(name);
    }
    return environment;
}

void AppUnderTest::startApplication(const QStringList& arguments, const QProcessEnvironment& extra) {
    QProcessEnvironment environment = windowEnvironment();
    environment.insert(u"TARNWICK_DATA_DIR"_s, dataFolder());
    // Inserted last, so a test's own values win over the ones above. They should leave the data
    // folder alone, because launch waits for a watch on dataFolder()/incoming.
    environment.insert(extra);
    // The folder exists before it is watched, and an image already there
    // when watching begins is not a new capture.
    launch(arguments, environment, dataFolder() + u"/incoming"_s);
}

// Sets no data folder, so the application works out its folders from the home and XDG variables.
// The caller has to name the folder it expects to be watched.
void AppUnderTest::startApplicationAsAUser(const QString& watchedFolder) {
    launch({}, windowEnvironment(), watchedFolder);
}

// An ASSERT that fails here leaves only this function. A test that must not go on without the
// application has to check for a fatal failure after starting it.
void AppUnderTest::launch(const QStringList& arguments, QProcessEnvironment environment, const QString& watchedFolder) {
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"runtime"_s)));
    // Owner-only access is what the XDG rules ask of a runtime folder, and Qt checks it.
    QFile::setPermissions(home.filePath(u"runtime"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(u"TARNWICK_TRACE"_s, u"1"_s);
    // Puts standard error into the same file as standard output. Both settings take effect at
    // start, so they come before it.
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.setStandardOutputFile(home.filePath(u"application.log"_s));
    startTiedToThisProcess(application, vorlaneDirectory() + u"/bin/Tarnwick"_s, arguments, environment);
    ASSERT_TRUE(application.waitForStarted(10000)) << application.errorString().toStdString();
    // The wait also ends when the process is gone, so a crash at start is reported at once and not
    // after 30 s. The state check below tells the two outcomes apart.
    ASSERT_TRUE(waitUntil(
        [&] {
            return folderWatches(application.processId(), watchedFolder) > 0
                || application.state() == QProcess::NotRunning;
        },
        30000))
        << "the application did not watch " << watchedFolder.toStdString() << " within 30 s";
    ASSERT_EQ(application.state(), QProcess::Running) << "the application ended at start";
}

void AppUnderTest::capture(const QString& name, const QImage& image) {
    const QString staged = home.filePath(u"staging/"_s + name);
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"staging"_s)));
    ASSERT_TRUE(image.save(staged, "PNG"));
    // The image is written in a staging folder and then renamed, so the watcher does not meet a
    // half-written file. QFile::rename does not overwrite, so the call fails while a file of that
    // name is still in the incoming folder.
    ASSERT_TRUE(QFile::rename(staged, dataFolder() + u"/incoming/"_s + name));
}

std::vector<WindowId> AppUnderTest::applicationWindows(const QString& titlePattern) const {
    return display.windows(titlePattern, u"Tarnwick"_s);
}

// Looks up a control by name in the newest complete trace block. The result is empty when there is
// no such block, when the block lists no window with exactly this frame, or when no control of
// that name lies inside it.
std::optional<AppUnderTest::Control> AppUnderTest::control(const QString& accessibleName, const QRect& window) const {
    // The last whole block; a block cut short by the end of the file is not finished yet.
    const QList<QByteArray> lines = readAll(home.filePath(u"application.log"_s)).split('\n');
    qsizetype end = lines.size();
    // Walks back from the end to the last closing line. Its number then leads to the matching
    // opening line: "Tarnwick controls end 12" belongs to "Tarnwick controls 12".
    while (--end >= 0 && !lines[end].startsWith("Tarnwick controls end ")) {
    }
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArray number = lines[end].mid(int(std::strlen("Tarnwick controls end ")));
    qsizetype begin = end;
    while (--begin >= 0 && lines[begin] != "Tarnwick controls " + number) {
    }
    if (begin < 0) {
        return std::nullopt;
    }
    // "Tarnwick <kind>: <name>\t<enabled>\t<x> <y> <width> <height>"
    const auto parse = [](const QByteArray& line, const QByteArray& prefix) -> std::optional<Control> {
        if (!line.startsWith(prefix)) {
            return std::nullopt;
        }
        // The last two fields, after the name when the prefix does not hold it.
        const QList<QByteArray> fields = line.mid(prefix.size()).split('\t');
        // split() returns at least one field, so last() has something to read even on a damaged
        // line. A control's prefix already holds its name and the tab, leaving for example "1\t10
        // 20 24 24", two fields. A window line still has its title in front, which is why fields
        // are counted from the end.
        const QList<QByteArray> numbers = fields.last().split(' ');
        if (fields.size() < 2 || numbers.size() != 4) {
            return std::nullopt;
        }
        return Control {QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()),
                        fields[fields.size() - 2] == "1", 0};
    };
    // A block written before the window was moved or resized lists an older frame. Its control
    // positions would be stale, so they count only if this exact window frame appears in the same
    // block.
    bool laidOutForWindow = false;
    std::optional<Control> found;
    for (qsizetype index = begin + 1; index < end; ++index) {
        if (const auto shown = parse(lines[index], "Tarnwick window: "); shown && !shown->frame.isEmpty()) {
            laidOutForWindow = laidOutForWindow || shown->frame == window;
            continue;
        }
        // The tab closes the name, so a search for "Save" does not match "Save As".
        const auto traced = parse(lines[index], "Tarnwick control: " + accessibleName.toUtf8() + '\t');
        // Two windows may have a control of the same name. Requiring the control to lie inside the
        // given window picks the right one, and the first match in the block is kept.
        if (traced && !found && window.contains(traced->frame)) {
            found = traced;
            found->trace = number.toInt();
        }
    }
    return laidOutForWindow ? found : std::nullopt;
}

std::optional<AppUnderTest::Control> AppUnderTest::steadyControl(const QString& accessibleName,
                                                                  const QRect& window) const {
    // A layout still on its way (a toolbar put in after the window was resized
    // by the program itself) writes a newer trace; a second without one means
    // the window holds still.
    std::optional<Control> found;
    std::optional<Control> candidate;
    QElapsedTimer quiet;
    const bool ready = waitUntil(
        [&] {
            found = control(accessibleName, window);
            // A control that disappears or is disabled discards the candidate, so the quiet second
            // starts over when it comes back.
            if (!found || !found->enabled) {
                candidate.reset();
                return false;
            }
            // Compares trace numbers and not positions, so a newer trace restarts the timer even
            // if the control has not moved. The first pass has no candidate and thus always starts
            // the timer before elapsed() is read.
            if (!candidate || candidate->trace != found->trace) {
                candidate = found;
                quiet.start();
            }
            return quiet.elapsed() >= 1000;
        },
        30000);
    if (!ready) {
        // Reports the last look taken, which separates a control that was never traced from one
        // that was there but disabled or still changing.
        ADD_FAILURE() << "no enabled control \"" << accessibleName.toStdString() << "\" inside the window; traced: "
                      << (found ? QStringLiteral("%1,%2 %3x%4 enabled %5")
                                      .arg(found->frame.x())
                                      .arg(found->frame.y())
                                      .arg(found->frame.width())
                                      .arg(found->frame.height())
                                      .arg(found->enabled)
                                      .toStdString()
                                : std::string("nothing"));
        return std::nullopt;
    }
    return found;
}

bool AppUnderTest::clickControl(const QString& accessibleName, const QRect& window) {
    const std::optional<Control> found = steadyControl(accessibleName, window);
    // If no control settles, steadyControl has already recorded the failure, and no click is sent.
    return found && display.click(found->frame.center());
}

bool AppUnderTest::applicationStartedDrags(int count) const {
    // Counts over the whole log since the application started, so for a second drag the test has
    // to ask for 2.
    return readAll(home.filePath(u"application.log"_s)).count("Tarnwick transfer: drag started") >= count;
}

bool AppUnderTest::dropTargetTookTheDrag(const QByteArray& targetOutput) {
    // A set, so a position reported several times counts once. Two different positions show that
    // the drag moved over the target: two lines "over: 5 5" are not enough, while "over: 5 5" and
    // "over: 6 5" are.
    QSet<QByteArray> positions;
    for (const QByteArray& line : targetOutput.split('\n')) {
        if (line.startsWith("over: ")) {
            positions.insert(line);
        }
    }
    return positions.size() >= 2;
}

QString AppUnderTest::windowProperty(WindowId window, const QString& name) const {
    QProcess xprop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display.name());
    environment.remove(u"XAUTHORITY"_s);
    startTiedToThisProcess(xprop, u"xprop"_s, {u"-id"_s, QString::number(window), name}, environment);
    // Also false when xprop could not be started, so a missing tool and a timeout both give an
    // empty string.
    if (!xprop.waitForFinished(10000)) {
        return {};
    }
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

std::optional<QSize> AppUnderTest::minimumSize(WindowId window) const {
    const QRegularExpression minimum(u"minimum size: (\\d+) by (\\d+)"_s);
    // A line such as "minimum size: 640 by 480" becomes QSize(640, 480). The empty text of a
    // failed xprop does not match either, so no result can mean no hint or no answer.
    const QRegularExpressionMatch match = minimum.match(windowProperty(window, u"WM_NORMAL_HINTS"_s));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

// Lets a test find out beforehand whether windowProperty and minimumSize can work, as both return
// empty results without the tool.
bool AppUnderTest::hasXprop() {
    return !QStandardPaths::findExecutable(u"xprop"_s).isEmpty();
}
