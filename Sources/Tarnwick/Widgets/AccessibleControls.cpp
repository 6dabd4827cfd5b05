#include "Widgets/AccessibleControls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A button as Qt describes one, except that every action presses it.
class PressableButton final : public QAccessibleWidget {
public:
    explicit PressableButton(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // A button may become checkable after it was first described.
    QAccessible::Role role() const override {
        if (!button()->isCheckable()) {
            return QAccessible::Button;
        }
        return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text kind) const override {
        QString value = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && value.isEmpty()) {
            value = QString(button()->text()).remove(u'&');
        }
        return value;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) {
            return;
        }
        if (name == toggleAction() || name == pressAction()) {
            // What the button means happens on its click; its check mark
            // follows the state it shows.
            button()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    return AccessibleControls::make(className, object);
}

}  // namespace

namespace AccessibleControls {

QAccessibleInterface* make(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    // The program's own buttons are described before they are made
    // checkable; Qt's own only where they are checkable already.
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && (button->isCheckable() || (!className.startsWith(u'Q') && !qobject_cast<QToolButton*>(button) &&
                                             !qobject_cast<QPushButton*>(button)))) {
        return new PressableButton(button);
    }
    // Qt's own classes of windows keep their interfaces; a plain widget made a window is one.
    if (widget->isWindow() && !qobject_cast<QMainWindow*>(widget) && !qobject_cast<QDialog*>(widget) &&
        !className.startsWith(u'Q') && !(widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace AccessibleControls
