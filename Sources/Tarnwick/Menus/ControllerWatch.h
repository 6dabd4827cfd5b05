#pragma once

#include "Widgets/OncePerTurn.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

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
    // Follows the images and recordings open now.
    void watchDocuments();

    QPointer<AppController> app_;
    QList<QMetaObject::Connection> documentConnections_;
    // Guarded, so that a new document at a freed one's address is not taken for it.
    QList<QPointer<QObject>> watched_;
    // Documents listed without a change notice of the controller are found here.
    OncePerTurn tellSoon_ {this, [this] {
        watchDocuments();
        emit changed();
    }};
};
