/*
 * Builds left-button mouse events and hands them to a widget synchronously, so its handlers have
 * run by the time a call returns.
 */
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse input delivered straight to a widget, as the window system would.
namespace MouseInput {

inline void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // A move is caused by no button, so the held button travels in the separate buttons set; a
    // release has already left that set.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, QPoint at) { send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton); }
inline void move(QWidget* widget, QPoint at) { send(widget, QEvent::MouseMove, at, Qt::LeftButton); }
inline void release(QWidget* widget, QPoint at) { send(widget, QEvent::MouseButtonRelease, at, Qt::NoButton); }
inline void click(QWidget* widget, QPoint at) {
    press(widget, at);
    release(widget, at);
}

}  // namespace MouseInput
