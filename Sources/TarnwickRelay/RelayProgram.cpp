#include "RelayProgram.h"

#include "NativeFrame.h"
#include "NativeHost.h"

#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"
#include "Platform/PreferenceStore.h"

#include <memory>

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
                                            [output](const QByteArray& frame) {
                                                // A broken pipe ends the process: the browser has gone.
                                                PosixFile::writeAll(output, frame);
                                            });
    } catch (const FileError&) {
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
