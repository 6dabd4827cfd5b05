/*
 * Turns a query's true answer into an exception; an empty query passes.
 */
#include "Image/CancellationError.h"

CancellationError::CancellationError() : std::runtime_error("cancelled") {}

void throwIfCancelled(const CancellationQuery& cancelled) {
    if (cancelled && cancelled()) {
        throw CancellationError();
    }
}
