#pragma once

#include <QString>

#include <optional>

// Moves a file within one file system without ever replacing a file at the
// destination. Returns nothing on success, else a description of the failure.
std::optional<QString> moveWithoutReplacing(const QString& source, const QString& destination);
