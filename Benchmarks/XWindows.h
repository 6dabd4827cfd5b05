#pragma once

// What a benchmark sees of a program's windows from its own connection to
// the X server: which top-level windows it maps, and how long the program's
// main thread takes to answer a ping sent to one of them (a window manager's
// _NET_WM_PING, which Qt answers from its event loop). A ping's round trip is
// how long that event loop was busy when the ping came.

#include <QElapsedTimer>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <poll.h>

class XWindows {
public:
    explicit XWindows(const QString& display) : connection_(xcb_connect(display.toLatin1().constData(), nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Maps of top-level windows, and the answers to pings, which Qt sends to the root.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        windowType_ = atom("_NET_WM_WINDOW_TYPE");
        xcb_flush(connection_);
    }
    ~XWindows() { xcb_disconnect(connection_); }
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool connected() const { return root_ != 0; }

    // The first top-level window mapped since the connection was made whose
    // window type is `type` (such as "_NET_WM_WINDOW_TYPE_NORMAL") and, when
    // one is given, whose title holds `title`.
    std::optional<xcb_window_t> waitForMapped(const char* type, int milliseconds, const QString& title = QString()) {
        const xcb_atom_t wanted = atom(type);
        QElapsedTimer timer;
        timer.start();
        for (std::size_t seen = 0;;) {
            for (; seen < mapped_.size(); ++seen) {
                if (hasType(mapped_[seen], wanted) && (title.isEmpty() || titleOf(mapped_[seen]).contains(title))) {
                    return mapped_[seen];
                }
            }
            const qint64 left = milliseconds - timer.elapsed();
            if (left <= 0) {
                return std::nullopt;
            }
            readEvents(int(std::min<qint64>(left, 50)));
        }
    }

    // Milliseconds until the program answered a ping to `window`; nothing
    // when it did not answer within `milliseconds`.
    std::optional<double> ping(xcb_window_t window, int milliseconds) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = ++serial_;
        event.data.data32[2] = window;
        QElapsedTimer timer;
        timer.start();
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        answered_ = false;
        while (!answered_) {
            const qint64 left = milliseconds - timer.elapsed();
            if (left <= 0 || xcb_connection_has_error(connection_)) {
                return std::nullopt;
            }
            readEvents(int(left));
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    QString titleOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
            nullptr);
        QString title;
        if (reply) {
            title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                      xcb_get_property_value_length(reply));
            std::free(reply);
        }
        return title;
    }

    bool hasType(xcb_window_t window, xcb_atom_t type) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, windowType_, XCB_ATOM_ATOM, 0, 32), nullptr);
        bool found = false;
        if (reply) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            for (int i = 0; i < count; ++i) {
                found = found || types[i] == type;
            }
            std::free(reply);
        }
        return found;
    }

    // Waits up to `milliseconds` for events and takes in all that came.
    void readEvents(int milliseconds) {
        pollfd descriptor {xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, milliseconds);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root_) {
                    mapped_.push_back(map->window);
                }
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == protocols_ && message->data.data32[0] == ping_ &&
                    message->data.data32[1] == serial_) {
                    answered_ = true;
                }
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t ping_ = XCB_ATOM_NONE;
    xcb_atom_t windowType_ = XCB_ATOM_NONE;
    uint32_t serial_ = 0;
    bool answered_ = false;
    std::vector<xcb_window_t> mapped_;
};
