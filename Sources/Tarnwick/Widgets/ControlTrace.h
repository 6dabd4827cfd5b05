#pragma once

#include "Widgets/OncePerTurn.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class QWidget;

// The controls trace, for finding out what a click on a user's machine hit:
// after the windows change, it writes where each shown window and every
// visible control with an accessible name lies on the screen, as one block
// to standard error,
//
//     Tarnwick controls 7
//     Tarnwick window: <title>\t<1 enabled, 0 not>\t<x> <y> <width> <height>
//     Tarnwick control: <name>\t<1 enabled, 0 not>\t<x> <y> <width> <height>
//     ...
//     Tarnwick controls end 7
//
// numbered from 1, and only when it differs from the block before.
class ControlTrace final : public QObject {
    Q_OBJECT

public:
    // Follows the application's windows when TARNWICK_TRACE is exactly "1"
    // at start; else does nothing.
    static void startIfAsked();

    // The lines of `windows` and their controls that are shown now.
    static QByteArray describe(const QList<QWidget*>& windows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ControlTrace();
    void write();

    OncePerTurn writeSoon_ {this, [this] { write(); }};
    QByteArray last_;
    int blocks_ = 0;
};
