#include "RelayProgram.h"

#include "NativeFrame.h"
#include "NativeHost.h"

#include "Localization/VorLocalization.h"
#include "Platform/PosixFile.h"
#include "Platform/PreferenceStore.h"

#include <utility>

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

int runRelay(int input, int output, const HostFactory& makeHost) {
    std::unique_ptr<NativeHost> host;
    try {
        adoptApplicationLanguage();
        host = makeHost([output](const QByteArray& frame) {
            // A broken pipe ends the process: the browser has gone.
            PosixFile::writeAll(output, frame);
        });
        host->startRequestPump();
    } catch (...) {
        // Any failure to start (no folder, no thread for the pump, no memory)
        // ends the process quietly; the browser reports the host as gone.
        return 1;
    }
    FrameReader reader = FrameReader::fromDescriptor(input);
    host->serve(reader);
    // A heartbeat written after the clean-up would leave this host looking
    // alive for another 30 s, so the pump ends first.
    host->stopRequestPump();
    host->cleanup();
    return 0;
}

int runRelay(int input, int output) {
    return runRelay(input, output, [](NativeHost::Output answers) {
        return std::make_unique<NativeHost>(NativeHost::defaultRoot(), std::move(answers));
    });
}
