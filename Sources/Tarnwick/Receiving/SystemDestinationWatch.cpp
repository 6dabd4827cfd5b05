#include "Receiving/SystemDestinationWatch.h"

#include "Platform/AppPaths.h"
#include "Platform/PathChanges.h"
#include "Receiving/DesktopCaptureFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <utility>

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

SystemDestinationWatch::SystemDestinationWatch() : context_(std::make_unique<QObject>()) {}
SystemDestinationWatch::~SystemDestinationWatch() = default;

SystemScreenshotDestination SystemDestinationWatch::current() {
    return answers().destination;
}

QString SystemDestinationWatch::recordingFolder() {
    return answers().recordingFolder;
}

bool SystemDestinationWatch::tellsChanges() const {
    return !changes_ || changes_->notices();
}

const SystemDestinationWatch::Answers& SystemDestinationWatch::answers() {
    // A notice read by an ask, not by the notifier, is told all the same:
    // the one who asked before it would otherwise keep the old answers (the
    // recorders' videos folder, when their Screencasts folder followed it).
    bool drained = false;
    if (cached_ && changes_ && !std::exchange(stale_, false)) {
        if (!changes_->takeChanged()) {
            return *cached_;
        }
        drained = changes_->notices();
    }
    stale_ = false;
    // Watching starts before the reads, so a change made during them is not
    // missed. The preference folder is made first: a file written into a
    // folder that did not exist would bring no notice.
    const QString preferences = AppPaths::preferencesDirectory();
    QDir().mkpath(preferences);
    const QString configuration = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const auto configured = DesktopCaptureFolders::configuredScreenshotFolder();
    const QStringList recorders = DesktopCaptureFolders::recordingFolders();
    changes_ = std::make_unique<PathChanges>(QStringList {
        configured ? closestExistingParent(configured->path) : QString(),
        preferences,
        configuration,
        configuration + u"/dconf"_s,
        configuration + u"/flameshot"_s,
        DesktopCaptureFolders::picturesFolder(),
        DesktopCaptureFolders::videosFolder(),
        // Where the recorders' folder will be made, while none of them exists.
        recorders.isEmpty() ? QString() : closestExistingParent(recorders.first()),
        QFileInfo(SystemScreenshotDestination::desktopFolder()).path(),
        QDir::homePath(),
    });
    if (notifier_) {
        // It may be the one whose signal asked for these answers.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    if (changes_->descriptor() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(changes_->descriptor(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            // Drained here, so that the notice does not fire again before it is asked about.
            if (changes_->takeChanged()) {
                stale_ = true;
                if (onChange) {
                    onChange();
                }
            }
        });
    }
    cached_ = Answers {SystemScreenshotDestination::read(), DesktopCaptureFolders::recordingFolder()};
    if (drained && !std::exchange(toldLater_, true)) {
        // Later, not now: the asker is in the middle of acting on the answers.
        QMetaObject::invokeMethod(
            context_.get(),
            [this] {
                toldLater_ = false;
                if (onChange) {
                    onChange();
                }
            },
            Qt::QueuedConnection);
    }
    return *cached_;
}
