#include "Widgets/KeyboardFocusRing.h"

#include <QFocusEvent>
#include <QWidget>

KeyboardFocusRing::KeyboardFocusRing(QWidget* control)
    : QObject(control),
      control_(control) {
    control->installEventFilter(this);
}

bool KeyboardFocusRing::shows() const {
    return keyboard_ && control_ && control_->hasFocus();
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_ || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)) {
        return QObject::eventFilter(watched, event);
    }
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (event->type() == QEvent::FocusOut) {
        if (reason != Qt::ActiveWindowFocusReason) {
            keyboard_ = false;
        }
    } else if (control_->hasFocus()) {
        // A dialog announces its first focus as Tab focus to a control that
        // does not hold it yet: the window's doing, not the keyboard's.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
            keyboard_ = true;
        } else if (reason != Qt::ActiveWindowFocusReason) {
            keyboard_ = false;
        }
    }
    control_->update();
    return QObject::eventFilter(watched, event);
}
