/*
 * A flag folds repeated requests into one zero-delay timer; it clears before the action, which may
 * therefore schedule again.
 */
#include "Widgets/OncePerTurn.h"

#include <QTimer>

OncePerTurn::OncePerTurn(QObject* owner, std::function<void()> action)
    : owner_(owner),
      action_(std::move(action)) {}

void OncePerTurn::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(0, owner_, [this] {
        scheduled_ = false;
        action_();
    });
}
