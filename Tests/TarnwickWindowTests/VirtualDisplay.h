#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <csignal>
#include <functional>
#include <optional>
#include <vector>

using WindowId = quint64;

// `text` as a pattern that matches it literally (xdotool takes POSIX extended expressions).
QString exactPattern(const QString& text);

// Starts `process`; it is killed when this test process dies, however it ends,
// so that no server or application outlives a crashed test. A process that
// must take its own children down is sent `signal` instead of SIGKILL.
void startTiedToThisProcess(QProcess& process, const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int signal = SIGKILL);

// An X server of its own (Xvfb) with one screen and no window manager, and the
// xdotool commands that look at it and drive its pointer from outside, as a
// user would.
class VirtualDisplay {
public:
    // Why the real-window tests cannot run here, or empty when they can.
    static QString missingTools();

    explicit VirtualDisplay(QSize screen);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server on a free display number; false with `error` set when it does not come up.
    bool start(QString* error);

    QString name() const { return name_; }  // ":3"
    QSize screen() const { return screen_; }
    // What the server said, for a failure report.
    QByteArray log() const;

    // The visible top-level windows titled by a whole match of `titlePattern`
    // (a regular expression), and of a window class containing `windowClass` when given.
    std::vector<WindowId> windows(const QString& titlePattern, const QString& windowClass = {}) const;
    // The window's rectangle on the screen; none when it is gone.
    std::optional<QRect> geometry(WindowId window) const;
    // The window holding the keyboard focus; none when no window holds it.
    std::optional<WindowId> focus() const;
    bool giveFocus(WindowId window) const;
    // What the screen shows in `area`, read from the server; a null image when it cannot be read.
    QImage grab(const QRect& area) const;

    bool movePointer(QPoint position) const;
    bool pressButton() const;
    bool releaseButton() const;
    bool click(QPoint position) const;
    // What a drag between programs waits for, each told by the programs themselves.
    struct DragProgress {
        // The source has begun its drag.
        std::function<bool()> started;
        // The target has taken the drag and the source has heard so: a release now drops.
        std::function<bool()> accepted;
    };
    // Presses on `from`, moves the pointer in steps to `to` and releases there;
    // false when a step fails or the programs do not get as far as `progress` asks.
    bool drag(QPoint from, QPoint to, const DragProgress& progress = {}) const;
    // Why the last drag returned false, and what was under the pointer then.
    QString dragFailure() const { return dragFailure_; }

    struct Run {
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };
    Run xdotool(const QStringList& arguments) const;

private:
    QString underPointer() const;

    QSize screen_;
    mutable QString dragFailure_;
    QString name_;
    QTemporaryFile log_;
    QProcess server_;
};
