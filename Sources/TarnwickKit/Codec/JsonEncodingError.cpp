/*
 * Keeps the QString itself, so message() needs no conversion from what().
 */
#include "Codec/JsonEncodingError.h"

JsonEncodingError::JsonEncodingError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}
