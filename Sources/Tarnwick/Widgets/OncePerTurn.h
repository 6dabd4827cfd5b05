#pragma once

#include <QObject>

#include <functional>

// Runs an action once on the next turn of the event loop, however often it
// was asked for before then: one operation may announce several changes.
// Nothing runs once the owner is gone.
class OncePerTurn {
public:
    OncePerTurn(QObject* owner, std::function<void()> action);

    void schedule();

private:
    QObject* owner_;
    std::function<void()> action_;
    bool scheduled_ = false;
};
