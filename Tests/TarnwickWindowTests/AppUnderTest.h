#pragma once

#include "VirtualDisplay.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iosfwd>
#include <optional>
#include <vector>

// Rectangles and sizes in failure messages.
void PrintTo(const QRect& rect, std::ostream* out);
void PrintTo(const QRectF& rect, std::ostream* out);
void PrintTo(const QSize& size, std::ostream* out);

// The real application on a virtual X server of its own, with a home, data
// folder and session of its own, watched and driven from outside as a user
// would. The server has no window manager and no tray.
class AppUnderTest : public ::testing::Test {
protected:
    static inline const QSize screenSize {1440, 900};
    // Where the first card sits on this screen: 18 in from the right and bottom edges.
    static inline const QRect firstSlot {1440 - 18 - 216, 900 - 18 - 158, 216, 158};
    // The edit button's centre inside a card, from its top left corner.
    static inline const QPoint editButtonCentre {162, 138};

    void SetUp() override;
    // Ends the application with SIGTERM, which must end it with status 0,
    // and shows its output when the test failed.
    void TearDown() override;

    static QByteArray readAll(const QString& path);
    QString dataFolder() const { return home.filePath(QStringLiteral("data")); }

    // What a program on this display starts with: its own home and no desktop
    // session of the machine running the tests.
    QProcessEnvironment windowEnvironment() const;

    // Starts the application with `arguments` (and `extra` added to its
    // environment) and waits until it watches its incoming folder, where
    // every image placed arrives as a screenshot.
    void startApplication(const QStringList& arguments = {}, const QProcessEnvironment& extra = {});
    // Starts it as a user does: no data folder of its own, so it receives
    // from the desktop's folders under this home; waits until it watches
    // `watchedFolder`.
    void startApplicationAsAUser(const QString& watchedFolder);

    // A screenshot arrives whole, as the screenshot tool moves it into place.
    void capture(const QString& name, const QImage& image);

    // The visible windows of the application titled by a whole match of `titlePattern`.
    std::vector<WindowId> applicationWindows(const QString& titlePattern) const;

    // A control of the application as its trace last placed it on the screen.
    struct Control {
        QRect frame;
        bool enabled = false;
        int trace = 0;  // the number of the trace that placed it
    };
    // The shown control with this accessible name inside a window with the
    // frame `window`, as the application's latest controls trace lists it;
    // none when that trace was made before the window had this frame.
    std::optional<Control> control(const QString& accessibleName, const QRect& window) const;
    // Waits until the trace shows the control enabled inside the window laid
    // out at the frame `window`, with no newer trace for a second; none (and
    // a failure) when that did not come within the deadline.
    std::optional<Control> steadyControl(const QString& accessibleName, const QRect& window) const;
    // Clicks the centre of the steady control; false when there is none.
    bool clickControl(const QString& accessibleName, const QRect& window);

    // Whether the application has begun `count` drags, as its trace tells.
    bool applicationStartedDrags(int count = 1) const;
    // Whether the drop target (Tests/Support/DropTarget) has taken the drag at two
    // pointer positions. It answers each before it hears of the next, and the source
    // tells the next only once it has the answer, so the source knows it may drop.
    static bool dropTargetTookTheDrag(const QByteArray& targetOutput);

    // What xprop says of one property of the window; empty when it cannot tell.
    QString windowProperty(WindowId window, const QString& name) const;
    // The smallest size the window lets itself be made, as it tells the window manager.
    std::optional<QSize> minimumSize(WindowId window) const;
    static bool hasXprop();

    QTemporaryDir home;
    VirtualDisplay display {screenSize};
    QProcess application;

private:
    void launch(const QStringList& arguments, QProcessEnvironment environment, const QString& watchedFolder);
};
