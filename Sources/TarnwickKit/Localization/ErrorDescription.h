#pragma once

#include <QString>

#include <exception>

// The user text of a caught error: the kit's errors give their own
// description, anything else its message.
QString describeError(const std::exception& failure);
QString describeError(std::exception_ptr failure);
