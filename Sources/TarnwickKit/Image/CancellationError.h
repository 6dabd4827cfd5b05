#pragma once

#include <functional>
#include <stdexcept>

// Thrown by long image operations once their cancellation query returns true.
// It is not a failure to show: callers drop it without a message.
class CancellationError : public std::runtime_error {
public:
    CancellationError();
};

// Asked between the steps of a long operation; true once the work is stale.
// An empty query never cancels.
using CancellationQuery = std::function<bool()>;

// Throws CancellationError when the query says so.
void throwIfCancelled(const CancellationQuery& cancelled);
