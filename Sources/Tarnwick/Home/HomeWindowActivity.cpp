#include "Home/HomeWindowActivity.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

HomeWindowActivity::Inputs HomeWindowActivity::Inputs::fromQt() {
    Inputs inputs;
    inputs.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    inputs.active = [](const QWidget& window) { return window.isActiveWindow(); };
    inputs.visible = [](const QWidget& window) { return window.isVisible(); };
    inputs.minimised = [](const QWidget& window) { return window.isMinimized(); };
    inputs.exposed = [](const QWidget& window) {
        return window.windowHandle() && window.windowHandle()->isExposed();
    };
    return inputs;
}

HomeWindowActivity::HomeWindowActivity(QWidget& view, Inputs inputs)
    : QObject(&view), view_(&view), inputs_(std::move(inputs)) {
    // A change of parent is the view moving into, out of or between windows.
    view.installEventFilter(this);
    attach();
}

HomeWindowActivity::~HomeWindowActivity() {
    stop();
}

QWidget* HomeWindowActivity::window() const {
    if (!view_) {
        return nullptr;
    }
    QWidget* window = view_->window();
    // A view without a parent is in no window of its own making.
    return window == view_ ? nullptr : window;
}

void HomeWindowActivity::attach() {
    stop();
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        tokens_.append(connect(application, &QGuiApplication::applicationStateChanged, this,
                               &HomeWindowActivity::refresh));
        // Any window of the program taking the focus, not only this one.
        tokens_.append(connect(application, &QGuiApplication::focusWindowChanged, this,
                               &HomeWindowActivity::refresh));
    }
    if (QWidget* current = window()) {
        watchedWindow_ = current;
        current->installEventFilter(this);
        if (QWindow* handle = current->windowHandle()) {
            watchedHandle_ = handle;
            handle->installEventFilter(this);
        }
    }
    refresh();
}

void HomeWindowActivity::stop() {
    for (const QMetaObject::Connection& token : tokens_) {
        disconnect(token);
    }
    tokens_.clear();
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    if (watchedHandle_) {
        watchedHandle_->removeEventFilter(this);
    }
    watchedWindow_ = nullptr;
    watchedHandle_ = nullptr;
}

bool HomeWindowActivity::evaluate() const {
    const QWidget* current = window();
    if (!current) {
        return false;
    }
    return inputs_.applicationActive() && inputs_.active(*current) && inputs_.visible(*current) &&
           !inputs_.minimised(*current) && inputs_.exposed(*current);
}

void HomeWindowActivity::refresh() {
    const bool active = evaluate();
    if (lastActive_ == active) {
        return;
    }
    lastActive_ = active;
    // Reported on the next turn, with the value of now, so that a view never
    // changes while Qt is still delivering the event that caused it.
    QTimer::singleShot(0, this, [this, active] {
        if (changed) {
            changed(active);
        }
    });
}

bool HomeWindowActivity::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::ParentChange) {
            attach();
        }
        return false;
    }
    if (watched == watchedHandle_) {
        if (event->type() == QEvent::Expose) {
            refresh();
        }
        return false;
    }
    if (watched == watchedWindow_) {
        switch (event->type()) {
        case QEvent::Show:
            // The native window exists once the window first shows.
            if (!watchedHandle_) {
                attach();
                return false;
            }
            refresh();
            break;
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
            refresh();
            break;
        default:
            break;
        }
    }
    return false;
}
