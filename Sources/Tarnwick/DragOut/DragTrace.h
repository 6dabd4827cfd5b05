#pragma once

#include <QString>

// The drag-out trace for finding out what a drag did on a user's machine.
namespace DragTrace {

// Writes "Tarnwick transfer: <message>" as one line to standard error when
// TARNWICK_TRACE is exactly "1" at the time of the call; else does nothing.
void write(const QString& message);

}  // namespace DragTrace
