/*
 * Turns the argument list into a SentryCommandLine, counting parameters only after a leading
 * "--recover" is removed.
 */
#include "SentryCommandLine.h"

#include "Capture/ThumbnailPreferenceLease.h"

#include <QFileInfo>

std::optional<SentryCommandLine> SentryCommandLine::parse(const QStringList& arguments) {
    SentryCommandLine line;
    // Only the first position selects recovery; elsewhere the word is an ordinary parameter.
    line.recovering = !arguments.isEmpty() && arguments.first() == QLatin1String("--recover");
    const QStringList parameters = line.recovering ? arguments.mid(1) : arguments;
    if (parameters.size() != 2 && parameters.size() != 4) {
        return std::nullopt;
    }
    line.directory = QFileInfo(parameters[0]).absoluteFilePath();
    line.domain = parameters[1];
    // A file given explicitly wins, even for the system domain. With two parameters and any other
    // domain, legacyRecovery stays empty.
    if (parameters.size() == 4) {
        line.legacyRecovery = LegacyThumbnailRecovery{QFileInfo(parameters[2]).absoluteFilePath()};
    } else if (line.domain == ThumbnailPreferenceLease::systemDomain) {
        line.legacyRecovery = LegacyThumbnailRecovery::currentUser();
    }
    return line;
}
