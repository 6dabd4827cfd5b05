#pragma once

#include "Receiving/SystemScreenshotDestination.h"

#include <QString>

#include <memory>
#include <optional>

class PathChanges;

// Where the system screenshot tool and the desktop's recorders save, read at
// the first ask and again only after a change notice from a folder those
// answers depend on: the preference file's folder, the configuration folder
// (the user-dirs file, the desktop tools' settings and their database), the
// pictures and videos folders (their Screenshots and Screencasts folders),
// the home folder (the user folders themselves) and the closest existing
// parent of the folder a desktop tool's configuration names (so that a
// configured folder that could not be used is followed again once it can,
// and left once it goes). The clock asks every
// second; between changes that costs one read of the notice queue, not a
// read of the files.
class SystemDestinationWatch {
public:
    SystemDestinationWatch();
    ~SystemDestinationWatch();

    // SystemScreenshotDestination::read() as it was at the last change.
    SystemScreenshotDestination current();
    // DesktopCaptureFolders::recordingFolder() as it was at the last change.
    QString recordingFolder();

private:
    struct Answers {
        SystemScreenshotDestination destination;
        QString recordingFolder;
    };
    const Answers& answers();

    std::optional<Answers> cached_;
    std::unique_ptr<PathChanges> changes_;
};
