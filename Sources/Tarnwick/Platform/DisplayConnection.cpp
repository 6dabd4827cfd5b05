#include "Platform/DisplayConnection.h"

#include <QString>
#include <QtGlobal>

namespace DisplayConnection {

void chooseBeforeConnecting() {
    // Wayland lets no client place its own windows, and cards must sit in a corner.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Each card's countdown and each frame of the home window's motion repaint
    // a small area. Through shared memory every such flush waits for the X
    // server's answer before the next paint, two more wake-ups each time; a
    // plain image request needs no answer, and even a whole editor window is a
    // copy of a few megabytes that a local server takes in about a millisecond.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

}  // namespace DisplayConnection
