#pragma once

#include "Widgets/OncePerTurn.h"

#include <QObject>

class AppController;

// Tells once per turn of the event loop that something a menu shows may have
// changed: the controller's published state, or any open image or recording
// (their status lines count down every second).
class ControllerWatch final : public QObject {
    Q_OBJECT

public:
    explicit ControllerWatch(AppController& app, QObject* parent = nullptr);

signals:
    void changed();

private:
    OncePerTurn tellSoon_ {this, [this] { emit changed(); }};
};
