#pragma once

#include "Receiving/SystemScreenshotDestination.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PathChanges;
class QObject;
class QSocketNotifier;

// Where the system screenshot tool and the desktop's recorders save, read at
// the first ask and again only after a change notice from a folder those
// answers depend on: the preference file's folder, the configuration folder
// (the user-dirs file, the desktop tools' settings and their database), the
// pictures and videos folders (their Screenshots and Screencasts folders),
// the home folder (the user folders themselves) and the closest existing
// parent of the folder a desktop tool's configuration names (so that a
// configured folder that could not be used is followed again once it can,
// and left once it goes). A notice is told through onChange as it comes, so
// nobody needs to ask on a timer; between changes an ask costs one read of
// the notice queue, not a read of the files.
class SystemDestinationWatch {
public:
    SystemDestinationWatch();
    ~SystemDestinationWatch();

    // SystemScreenshotDestination::read() as it was at the last change.
    SystemScreenshotDestination current();
    // DesktopCaptureFolders::recordingFolder() as it was at the last change.
    QString recordingFolder();
    // Called on the main thread when a change may have moved the answers,
    // once they have been asked for.
    std::function<void()> onChange;
    // Changes are told; otherwise the answers must be asked for now and then.
    bool tellsChanges() const;

private:
    struct Answers {
        SystemScreenshotDestination destination;
        QString recordingFolder;
    };
    const Answers& answers();

    std::optional<Answers> cached_;
    std::unique_ptr<PathChanges> changes_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool stale_ = false;
    // What onChange is told later through, once the event loop runs.
    std::unique_ptr<QObject> context_;
    bool toldLater_ = false;
};
