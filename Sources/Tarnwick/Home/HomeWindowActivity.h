#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;
class QWindow;

// Whether the window a view sits in has the user's attention: the
// application is active, the window is the active one, shown, not
// minimised and exposed. Re-evaluated whenever the application's state,
// the focus window or that window's state changes; a new value is reported
// on the next turn of the event loop, an unchanged one not at all.
class HomeWindowActivity final : public QObject {
    Q_OBJECT

public:
    // What is read of the desktop; tests give their own answers.
    struct Inputs {
        std::function<bool()> applicationActive;
        std::function<bool(const QWidget& window)> active;
        std::function<bool(const QWidget& window)> visible;
        std::function<bool(const QWidget& window)> minimised;
        std::function<bool(const QWidget& window)> exposed;

        static Inputs fromQt();
    };

    explicit HomeWindowActivity(QWidget& view, Inputs inputs = Inputs::fromQt());
    ~HomeWindowActivity() override;

    // Where reports go; replaceable at any time.
    std::function<void(bool active)> changed;

    // Works the value out and, when it differs from the last one, schedules its report.
    void refresh();
    // Drops every registration; already scheduled reports still arrive.
    void stop();
    // The value for the view's window as it is now; false outside any window.
    bool evaluate() const;
    // The last value worked out; none before the first.
    std::optional<bool> lastActive() const { return lastActive_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The view came into, left or changed its window: register anew and evaluate.
    void attach();
    QWidget* window() const;

    QPointer<QWidget> view_;
    Inputs inputs_;
    std::optional<bool> lastActive_;
    QList<QMetaObject::Connection> tokens_;
    QPointer<QWidget> watchedWindow_;
    QPointer<QWindow> watchedHandle_;
};
