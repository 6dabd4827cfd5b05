#include "RelayProgram.h"

#include "NativeFrame.h"
#include "NativeHost.h"

#include "Localization/VorLocalization.h"
#include "Platform/PreferenceStore.h"

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace {

// Writes a whole frame; a broken pipe ends the process, as the browser has gone.
void writeAll(int descriptor, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        written += count;
    }
}

}  // namespace

void adoptApplicationLanguage() {
    if (qEnvironmentVariableIsSet("VORLANE_LANGUAGE")) {
        return;
    }
    // The application's own domain, even when it runs isolated: the browser
    // starts the host without any of the application's environment.
    if (const auto choice = PreferenceStore::standardDefaults().stringValue(VorLocalization::preferenceKey)) {
        qputenv("VORLANE_LANGUAGE", choice->toUtf8());
    }
}

int runRelay(int input, int output) {
    adoptApplicationLanguage();
    std::unique_ptr<NativeHost> host;
    try {
        host = std::make_unique<NativeHost>(NativeHost::defaultRoot(),
                                            [output](const QByteArray& frame) { writeAll(output, frame); });
    } catch (const NativeHost::SetupFailure&) {
        return 1;
    }
    host->startRequestPump();
    FrameReader reader = FrameReader::fromDescriptor(input);
    host->serve(reader);
    // A heartbeat written after the clean-up would leave this host looking
    // alive for another 30 s, so the pump ends first.
    host->stopRequestPump();
    host->cleanup();
    return 0;
}
