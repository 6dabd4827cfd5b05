/*
 * Parses the command line, then either recovers or runs the lease, and turns the outcome into an
 * exit status. Standard exceptions from either path, including those of the readiness callback,
 * meet in one handler that writes the description to `error`. Arguments that do not parse return
 * before the lease is used.
 */
#include "SentryProgram.h"

#include "SentryCommandLine.h"

#include "Capture/ThumbnailPreferenceLease.h"
#include "Localization/ErrorDescription.h"
#include "Platform/FileError.h"

#include <cerrno>

#include <unistd.h>

namespace {

// sizeof also counts the closing null, hence the - 1 below: 6 bytes are written, not 7.
constexpr char readyLine[] = "ready\n";

}  // namespace

int runSentry(const QStringList& arguments, int input, int output, int error) {
    const auto line = SentryCommandLine::parse(arguments);
    if (!line) {
        return SentryExit::usage;
    }
    try {
        if (line->recovering) {
            ThumbnailPreferenceLease::recoverIfOrphaned(line->directory, line->domain, line->legacyRecovery);
        } else {
            ThumbnailPreferenceLease::run(line->directory, line->domain, input, line->legacyRecovery, [output] {
                // One unbuffered write: the application reads the whole line or nothing.
                const ssize_t written = ::write(output, readyLine, sizeof readyLine - 1);
                if (written != static_cast<ssize_t>(sizeof readyLine - 1)) {
                    // A short write sets no errno, so EIO is reported for it.
                    throw FileError::writing(written < 0 ? errno : EIO, QString());
                }
            });
        }
    } catch (const std::exception& failure) {
        const QByteArray message = describeError(failure).toUtf8() + '\n';
        // Standard error may be closed as well; the status still tells.
        [[maybe_unused]] const ssize_t ignored = ::write(error, message.constData(), static_cast<size_t>(message.size()));
        return SentryExit::failed;
    }
    return SentryExit::done;
}
