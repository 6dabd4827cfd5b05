#include "Batch/BatchSession.h"

#include "App/AppController.h"
#include "Capture/ScreenshotInbox.h"
#include "Files/FileStore.h"
#include "Localization/ErrorDescription.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Platform/PosixFile.h"
#include "Platform/WorkQueue.h"
#include "Ports/DialogPort.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Both watchers must leave a copy alone: the page-capture watcher would
// import a copy saved into its folder and then delete it.
void endWrite(AppController& app, const QUrl& url) {
    app.inbox().endWrite(url);
    app.webInbox().endWrite(url);
}

}  // namespace

void BatchSession::saveToFolder() {
    if (!app_ || saving_ || successfulURLs().isEmpty()) {
        return;
    }
    // One folder, new folders allowed; no message and no check box.
    DialogPort::FolderPanel panel;
    panel.title = VorLocalization::text(u"另存到文件夹"_s);
    if (app_->isolated()) {
        panel.directory = app_->root();
    }
    DialogPort* dialogs = &app_->dialogs();
    QPointer<BatchSession> weak(this);
    app_->showFilePanel(
        [dialogs, panel]() -> std::optional<QStringList> {
            const auto choice = dialogs->folderPanel(panel);
            if (!choice || choice->path.isEmpty()) {
                return std::nullopt;
            }
            return QStringList {choice->path};
        },
        [weak](const std::optional<QStringList>& chosen) {
            if (weak && weak->app_ && chosen && !chosen->isEmpty()) {
                weak->saveInto(chosen->constFirst());
            }
        });
}

void BatchSession::saveInto(const QString& folder) {
    const bool accessing = Bookmark::startAccessingSecurityScope(folder);
    const QList<QUrl> sources = successfulURLs();
    assign(saving_, true);

    // Named here, before any write, so that the copies differ from each other
    // and from what the folder holds; the write itself still refuses to
    // replace a file that appears meanwhile.
    QList<QUrl> destinations;
    QSet<QString> taken;
    for (const QUrl& source : sources) {
        const QUrl destination =
            uniqueURL(QUrl::fromLocalFile(folder), QFileInfo(source.toLocalFile()).fileName(), taken);
        taken.insert(destination.toLocalFile());
        destinations.append(destination);
    }
    // Announced before the work is queued and ended as each copy is written:
    // the worker never waits for this thread, which may itself be waiting
    // for the worker while the program ends.
    for (const QUrl& destination : destinations) {
        app_->inbox().beginWrite(destination);
        app_->webInbox().beginWrite(destination);
    }

    QPointer<BatchSession> weak(this);
    QPointer<AppController> weakApp(app_);
    app_->worker().submit([weak, weakApp, sources, destinations, folder, accessing] {
        QStringList errors;
        for (qsizetype index = 0; index < sources.size(); ++index) {
            const QUrl& destination = destinations[index];
            try {
                const QByteArray bytes = PosixFile::read(sources[index].toLocalFile());
                FileStore::write(bytes, destination, std::nullopt);
            } catch (...) {
                errors.append(describeError(std::current_exception()));
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weakApp, destination] {
                    if (weakApp) {
                        endWrite(*weakApp, destination);
                    }
                },
                Qt::QueuedConnection);
        }
        const int copies = int(sources.size());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, errors, copies, folder, accessing] {
                if (weak) {
                    weak->finishSave(errors, copies);
                }
                if (accessing) {
                    Bookmark::stopAccessingSecurityScope(folder);
                }
            },
            Qt::QueuedConnection);
    });
}

void BatchSession::finishSave(const QStringList& errors, int copies) {
    assign(saving_, false);
    if (errors.isEmpty()) {
        assign(notice_, copies == 1 ? VorLocalization::text(u"已保存 1 张副本。"_s)
                                    : VorLocalization::text(u"已保存 %1$@ 张副本。"_s, {QString::number(copies)}));
    } else {
        assign(notice_, errors.join(u'\n'));
    }
}
