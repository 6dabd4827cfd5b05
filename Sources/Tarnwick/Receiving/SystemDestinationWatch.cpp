#include "Receiving/SystemDestinationWatch.h"

#include "Platform/AppPaths.h"
#include "Platform/PathChanges.h"
#include "Receiving/DesktopCaptureFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Where a change that makes the folder usable (or not) shows: the closest of
// its parents that exists. A folder made, a file or a looping link replaced
// by a folder, the folder deleted: each is an entry changing there.
QString closestExistingParent(const QString& path) {
    QString parent = QFileInfo(path).path();
    while (!QFileInfo(parent).isDir()) {
        const QString up = QFileInfo(parent).path();
        if (up == parent) {
            return QString();
        }
        parent = up;
    }
    return parent;
}

}  // namespace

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
    const auto configured = DesktopCaptureFolders::configuredScreenshotFolder();
    changes_ = std::make_unique<PathChanges>(QStringList {
        configured ? closestExistingParent(configured->path) : QString(),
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
