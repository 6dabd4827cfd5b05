#pragma once

#include "Capture/LegacyThumbnailRecovery.h"

#include <QString>
#include <QStringList>

#include <optional>

// The guard's command line: optionally "--recover" first, then the lease
// folder and the preference domain, optionally followed by a legacy agent
// file and one more parameter that is never read.
struct SentryCommandLine {
    bool recovering = false;
    QString directory;
    QString domain;
    std::optional<LegacyThumbnailRecovery> legacyRecovery;

    bool operator==(const SentryCommandLine&) const = default;

    // `arguments` without the program name; nothing when the number of
    // parameters is neither 2 nor 4. Relative paths resolve against the
    // current folder.
    static std::optional<SentryCommandLine> parse(const QStringList& arguments);
};
