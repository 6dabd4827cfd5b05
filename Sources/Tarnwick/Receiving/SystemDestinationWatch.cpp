#include "Receiving/SystemDestinationWatch.h"

#include "Platform/AppPaths.h"
#include "Platform/PathChanges.h"
#include "Receiving/DesktopCaptureFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

SystemDestinationWatch::SystemDestinationWatch() = default;
SystemDestinationWatch::~SystemDestinationWatch() = default;

SystemScreenshotDestination SystemDestinationWatch::current() {
    return answers().destination;
}

QString SystemDestinationWatch::recordingFolder() {
    return answers().recordingFolder;
}

const SystemDestinationWatch::Answers& SystemDestinationWatch::answers() {
    if (cached_ && changes_ && !changes_->takeChanged()) {
        return *cached_;
    }
    // Watching starts before the reads, so a change made during them is not
    // missed. The preference folder is made first: a file written into a
    // folder that did not exist would bring no notice.
    const QString preferences = AppPaths::preferencesDirectory();
    QDir().mkpath(preferences);
    const QString configuration = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    changes_ = std::make_unique<PathChanges>(QStringList {
        preferences,
        configuration,
        configuration + u"/dconf"_s,
        configuration + u"/flameshot"_s,
        DesktopCaptureFolders::picturesFolder(),
        DesktopCaptureFolders::videosFolder(),
        QFileInfo(SystemScreenshotDestination::desktopFolder()).path(),
        QDir::homePath(),
    });
    cached_ = Answers {SystemScreenshotDestination::read(), DesktopCaptureFolders::recordingFolder()};
    return *cached_;
}
