/*
 * Runs a private Xvfb server as a child process, and looks at it and drives it through short
 * xdotool runs; only the screen image is read over a direct xcb connection. start() has to succeed
 * first, because it sets name_, the display that the xdotool runs and grab() connect to. Queries
 * parse the text xdotool prints and give an empty result when it doesn't fit, while pointer and
 * focus actions come down to its exit code. drag() is built from those pointer actions and keeps
 * reasons for a failure in dragFailure_.
 */
#include "VirtualDisplay.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <vector>

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

void startTiedToThisProcess(QProcess& process, const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int signal) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // Runs in the child between fork and exec, and the setting outlasts the exec of an ordinary
    // program. Linux ties it to the thread that started the child, not to the whole process, so
    // that thread must live as long as the child is needed.
    process.setChildProcessModifier([signal] { ::prctl(PR_SET_PDEATHSIG, signal); });
    // Doesn't wait: a program that cannot be started shows only when the caller waits for it.
    process.start();
}

// Names one tool at a time: with both missing, xdotool is reported only once Xvfb is there.
QString VirtualDisplay::missingTools() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        return QStringLiteral("Xvfb is not installed (scripts/setup.sh installs xvfb): "
                              "the real-window tests need a virtual X server.");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        return QStringLiteral("xdotool is not installed (scripts/setup.sh installs it): "
                              "the real-window tests drive the pointer with it.");
    }
    return {};
}

VirtualDisplay::VirtualDisplay(QSize screen)
    : screen_(screen) {}

VirtualDisplay::~VirtualDisplay() {
    // Asks first and kills after five seconds, so this can block for about ten at worst. log_ is
    // declared before server_ and so is destroyed after it, which keeps the log file in place
    // until the server is gone.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

bool VirtualDisplay::start(QString* error) {
    // A QTemporaryFile has no name until it is opened, and the redirection below needs the name
    // before the server starts.
    if (!log_.open()) {
        *error = QStringLiteral("no file for the X server's messages: ") + log_.errorString();
        return false;
    }
    server_.setStandardErrorFile(log_.fileName());
    // The server picks a free display itself and writes its number on the
    // given descriptor once it accepts clients, so parallel tests never collide.
    // Without -noreset the server starts over whenever its last client leaves,
    // and a helper that connects in that moment is turned away.
    startTiedToThisProcess(server_, QStringLiteral("Xvfb"),
                           {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(screen_.width()).arg(screen_.height()),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
                           QProcessEnvironment::systemEnvironment());
    if (!server_.waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb did not start: ") + server_.errorString();
        return false;
    }
    QByteArray number;
    const bool announced = waitUntil(
        [&] {
            // The number can arrive in pieces, so they are gathered until the newline shows it is
            // complete. A server that has exited will write no more, so that ends the wait too.
            number += server_.readAllStandardOutput();
            return number.contains('\n') || server_.state() == QProcess::NotRunning;
        },
        30000);
    // A server that exits without a word passes the wait above with an empty number, which toInt()
    // then rejects; that is why both flags are tested.
    number = number.trimmed();
    bool isNumber = false;
    number.toInt(&isNumber);
    if (!announced || !isNumber) {
        *error = QStringLiteral("Xvfb gave no display number:\n") + QString::fromLocal8Bit(log());
        return false;
    }
    // Output of "3\n" becomes ":3". After a failed first start the name stays empty.
    name_ = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}

// Reads through a second handle, which leaves log_ itself untouched, and works while the server is
// still writing. Empty when the file cannot be opened.
QByteArray VirtualDisplay::log() const {
    QFile file(log_.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// exitCode keeps its -1 when xdotool does not start, crashes or runs past twenty seconds, so a
// comparison with 0 covers those cases as well as xdotool's own failures. Blocks the caller until
// the run is over.
VirtualDisplay::Run VirtualDisplay::xdotool(const QStringList& arguments) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    // The server is started without an authority file, so one inherited from the surrounding
    // session does not belong to it.
    environment.remove(QStringLiteral("XAUTHORITY"));
    QProcess process;
    startTiedToThisProcess(process, QStringLiteral("xdotool"), arguments, environment);
    Run run;
    if (process.waitForStarted(10000) && process.waitForFinished(20000)
        && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

QString exactPattern(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c)) {
            escaped += u'\\';
        }
        escaped += c;
    }
    return escaped;
}

namespace {

// Takes one decimal id per line. The empty piece after the last newline, and other text, fail to
// parse and are skipped.
std::vector<WindowId> windowList(const QByteArray& output) {
    std::vector<WindowId> windows;
    for (const QByteArray& line : output.split('\n')) {
        bool ok = false;
        const WindowId id = line.trimmed().toULongLong(&ok);
        if (ok) {
            windows.push_back(id);
        }
    }
    return windows;
}

}  // namespace

std::vector<WindowId> VirtualDisplay::windows(const QString& titlePattern, const QString& windowClass) const {
    // A window that goes away while xdotool looks at it ends the search with an
    // X error and a partial list; the search is repeated then. No match at all
    // is exit status 1 with nothing said.
    auto search = [this](const QString& option, const QString& pattern) {
        Run run;
        for (int attempt = 0; attempt < 10; ++attempt) {
            run = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), option, pattern});
            // After ten tries that all met an X error, the last partial list is used as it is.
            if (!run.errors.contains("X Error")) {
                break;
            }
        }
        return windowList(run.output);
    };
    // One search takes one pattern, so a title and a class are two searches.
    std::vector<WindowId> titled = search(QStringLiteral("--name"), u'^' + titlePattern + u'$');
    if (windowClass.isEmpty()) {
        return titled;
    }
    const std::vector<WindowId> ofClass = search(QStringLiteral("--class"), exactPattern(windowClass));
    // Keeps the order of the title search. The two searches run one after the other, so a window
    // that closes in between is missing from the second and is dropped here.
    std::erase_if(titled, [&](WindowId window) { return std::ranges::find(ofClass, window) == ofClass.end(); });
    return titled;
}

std::optional<QRect> VirtualDisplay::geometry(WindowId window) const {
    const Run run = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    if (run.exitCode != 0) {
        return std::nullopt;
    }
    QMap<QByteArray, int> values;
    for (const QByteArray& line : run.output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // A line such as "WIDTH=680" gives the key WIDTH and the value 680; lines without a key
        // before the sign are passed over.
        if (equals > 0) {
            values[line.left(equals)] = line.mid(equals + 1).toInt();
        }
    }
    // Reading a missing key with [] would quietly give 0, so an incomplete answer is turned away
    // before the rectangle is built.
    for (const char* key : {"X", "Y", "WIDTH", "HEIGHT"}) {
        if (!values.contains(key)) {
            return std::nullopt;
        }
    }
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

std::optional<WindowId> VirtualDisplay::focus() const {
    // With the focus on no window or on the pointer's root, xdotool fails.
    const Run run = xdotool({QStringLiteral("getwindowfocus")});
    const std::vector<WindowId> windows = windowList(run.output);
    if (run.exitCode != 0 || windows.size() != 1) {
        return std::nullopt;
    }
    return windows.front();
}

// Sets the input focus directly, as there is no window manager to ask for activation. With --sync
// xdotool returns only once the focus has changed, and the time limit in xdotool() bounds that
// wait.
bool VirtualDisplay::giveFocus(WindowId window) const {
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}).exitCode == 0;
}

QImage VirtualDisplay::grab(const QRect& area) const {
    const QByteArray display = name_.toLocal8Bit();
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(display.constData(), &screenNumber), xcb_disconnect);
    // xcb_connect() returns an object even when it fails, so the error has to be asked for, and
    // the object still has to go through xcb_disconnect.
    if (xcb_connection_has_error(connection.get())) {
        return {};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    // The size check and the image format below hold only for a 24-bit root, the depth start()
    // asks for.
    if (screens.rem == 0 || screens.data->root_depth != 24) {
        return {};
    }
    // The area must lie wholly on the screen: the X server answers a request reaching past the
    // root's edge with an error, which leaves no reply and gives a null image.
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screens.data->root, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u);
    const std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(
        xcb_get_image_reply(connection.get(), cookie, nullptr), std::free);
    if (!reply) {
        return {};
    }
    // Depth 24 comes as 32 bits a pixel, rows without padding, in the server's (little-endian) order.
    const int length = xcb_get_image_data_length(reply.get());
    // An area of 100 by 50 needs 20000 bytes; a shorter reply would let the image read past its
    // end.
    if (length < area.width() * area.height() * 4) {
        return {};
    }
    const QImage shared(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                        QImage::Format_RGB32);
    // `shared` only points into the reply, which is freed on return, so the pixels are copied out
    // first.
    return shared.copy();
}

bool VirtualDisplay::movePointer(QPoint position) const {
    return xdotool({QStringLiteral("mousemove"), QString::number(position.x()), QString::number(position.y())})
               .exitCode
        == 0;
}

bool VirtualDisplay::pressButton() const {
    return xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}).exitCode == 0;
}

bool VirtualDisplay::releaseButton() const {
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}).exitCode == 0;
}

// Presses, pulls away from the source, waits for `started`, travels to the target, waits for
// `accepted` and releases. Once the press has succeeded, each early return releases the button
// first, so that a failed drag does not leave it held down for what follows.
bool VirtualDisplay::drag(QPoint from, QPoint to, const DragProgress& progress) const {
    // Moves the pointer a pixel to and fro about `at` until `reached` holds;
    // another program only answers a move it has seen, and under load it sees them late.
    const auto nudgeUntil = [this](const std::function<bool()>& reached, QPoint at) {
        const QDeadlineTimer deadline(60000);
        // Around (100, 100) the pointer goes to (101, 101), back to (100, 100), and so on, with up
        // to 250 ms for an answer before each move. It may therefore rest one pixel aside when the
        // condition comes true.
        for (bool aside = true; !waitUntil(reached, 250); aside = !aside) {
            if (deadline.hasExpired() || !movePointer(aside ? at + QPoint(1, 1) : at)) {
                return false;
            }
        }
        return true;
    };
    // Cleared first, so that a reason left by an earlier drag is not taken for this one's.
    dragFailure_.clear();
    if (!movePointer(from) || !pressButton()) {
        dragFailure_ = QStringLiteral("xdotool could not press on the source");
        return false;
    }
    // Past the threshold first, then on in steps, so that each is seen as a move.
    const std::vector<QPoint> pull {from + QPoint(3, 0), from + QPoint(8, 2), from + QPoint(16, 6)};
    for (const QPoint& point : pull) {
        if (!movePointer(point)) {
            releaseButton();
            return false;
        }
    }
    const QPoint start = pull.back();
    // An empty function means the caller has nothing to wait for, and the drag goes straight on.
    if (progress.started && !nudgeUntil(progress.started, start)) {
        dragFailure_ = QStringLiteral("the source did not start a drag; ") + underPointer();
        releaseButton();
        return false;
    }
    std::vector<QPoint> path;
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        // Multiplies before dividing, so the last step lands exactly on `to`. From (100, 100) to
        // (316, 206), `start` is (116, 106) and the steps are (20, 10) apart: (136, 116) first,
        // (316, 206) last.
        path.push_back(start + (to - start) * i / steps);
    }
    // The steps already end on `to`; going a little past and back gives the target further moves
    // to answer at the drop point.
    path.push_back(to + QPoint(4, 4));
    path.push_back(to);
    for (const QPoint& point : path) {
        if (!movePointer(point)) {
            releaseButton();
            return false;
        }
    }
    // A release before the source has heard the target's answer drops nothing.
    if (progress.accepted && !nudgeUntil(progress.accepted, to)) {
        // The description is taken before the button is released, while the drag is still in the
        // state that failed.
        dragFailure_ = QStringLiteral("the target did not take the drag; ") + underPointer();
        releaseButton();
        return false;
    }
    return releaseButton();
}

// Serves only the failure texts: joins xdotool's lines into one and adds the title of the window
// whose id follows "WINDOW=".
QString VirtualDisplay::underPointer() const {
    const Run location = xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    QByteArray window;
    for (const QByteArray& line : location.output.split('\n')) {
        if (line.startsWith("WINDOW=")) {
            window = line.mid(7);
        }
    }
    const Run name = xdotool({QStringLiteral("getwindowname"), QString::fromLatin1(window)});
    return QStringLiteral("the pointer is at %1 over window %2 \"%3\"")
        .arg(QString::fromLatin1(location.output.simplified()), QString::fromLatin1(window),
             QString::fromUtf8(name.output.trimmed()));
}

bool VirtualDisplay::click(QPoint position) const {
    // The button is not clicked when the move failed, as the click would land wherever the pointer
    // was left.
    return movePointer(position) && xdotool({QStringLiteral("click"), QStringLiteral("1")}).exitCode == 0;
}
