/*
 * Talks to the X server through the xcb connection that Qt already holds, to set window manager
 * hints on a widget and to ask whether a compositing manager is present. Both public functions
 * first check for that connection and do nothing, or answer false, without it. Both get their
 * atoms through one shared cache, which has no lock, so calls must stay on one thread.
 */
#include "Platform/X11WindowHints.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace X11WindowHints {

namespace {

// An atom keeps its number as long as the display runs: each is asked for
// once, not once per card window (every request waits for the server).
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    static xcb_connection_t* askedOn = nullptr;
    static QHash<QByteArray, xcb_atom_t> known;
    // Atom numbers belong to one X server, so a different connection empties the table.
    if (askedOn != connection) {
        known.clear();
        askedOn = connection;
    }
    if (const auto found = known.constFind(QByteArray(name)); found != known.constEnd()) {
        return *found;
    }
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE below means the
    // request failed.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (reply) {
        // A failed request is not stored, so the next call asks again.
        known.insert(QByteArray(name), result);
    }
    return result;
}

}  // namespace

void showOnAllDesktopsOutsideTaskbar(QWidget& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if there is none yet, which gives the properties a target
    // before the first show.
    const auto id = xcb_window_t(window.winId());

    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skipped {atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                             atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (desktop != XCB_ATOM_NONE) {
        const std::uint32_t everyDesktop = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    }
    // Appended: the toolkit keeps other states it finds on the window when it maps it.
    if (state != XCB_ATOM_NONE && skipped[0] != XCB_ATOM_NONE && skipped[1] != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(skipped.size()),
                            skipped.data());
    }
    // xcb buffers requests; flushing sends them now.
    xcb_flush(connection);
}

bool compositingManagerRunning() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return false;
    }
    // The screen of the display name (":0.1" is screen 1); most displays have one.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    // For ":0.1" the last dot (2) follows the last colon (0), giving screen 1. In "a.b:0" the dot
    // belongs to the host name, so the screen is 0. An unset DISPLAY finds neither, and also gives
    // 0.
    const int screen = dot > colon ? display.mid(dot + 1).toInt() : 0;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t selection = atom(connection, ("_NET_WM_CM_S" + QByteArray::number(screen)).constData());
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // The atom existing proves nothing, since atom() creates it; only an owner does.
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

}  // namespace X11WindowHints
