// Makes the batch copies of the images named on its command line and saves
// them into a folder, holding the save back until a quit signal arrives: the
// copies are then written while the program is ending.
//
//     BatchSaveUnderSignal FOLDER IMAGE...
//
// Prints "saving" once the save is queued, and ends with the status of the
// quit.

#include "App/AppController.h"
#include "Batch/BatchSession.h"
#include "Document/ImageDocument.h"
#include "Files/FileVersion.h"
#include "Image/ImageAsset.h"
#include "Platform/QuitSignals.h"
#include "Platform/WorkQueue.h"
#include "Ports/DialogPort.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QUuid>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// Answers the folder panel with the folder, and nothing else.
class FolderDialogs final : public DialogPort {
public:
    explicit FolderDialogs(QString folder) : folder_(std::move(folder)) {}
    int alert(const Alert&) override { return 0; }
    std::optional<QUrl> savePanel(const SavePanel&) override { return std::nullopt; }
    std::optional<QStringList> openPanel(const OpenPanel&) override { return std::nullopt; }
    std::optional<FolderChoice> folderPanel(const FolderPanel&) override { return FolderChoice {folder_, false}; }

private:
    QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: BatchSaveUnderSignal FOLDER IMAGE...\n", stderr);
        return 64;
    }
    FolderDialogs dialogs(arguments[1]);
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    AppController controller(std::move(ports));
    QDir().mkpath(controller.root());
    for (const QString& path : arguments.mid(2)) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        controller.documents.push_back(std::make_shared<ImageDocument>(
            QUuid::createUuid(), ImageAsset::load(url), QFileInfo(path).fileName(), url, FileVersion::read(url),
            Origin::screenshot, false));
    }
    auto& session = static_cast<BatchSession&>(controller.batchSession());
    session.syncDocuments();
    session.runBatch();
    {
        QEventLoop loop;
        QObject::connect(&session, &BatchSession::changed, &loop, [&] {
            if (!session.running()) {
                loop.quit();
            }
        });
        if (session.running()) {
            loop.exec();
        }
    }
    if (session.successfulURLs().size() != arguments.size() - 2) {
        std::fputs("the job did not make every copy\n", stderr);
        return 2;
    }

    // The save waits on the worker until the quit has begun.
    std::mutex mutex;
    std::condition_variable wake;
    bool quitting = false;
    controller.worker().submit([&] {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return quitting; });
    });
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &controller, [&](int) {
        {
            std::lock_guard lock(mutex);
            quitting = true;
        }
        wake.notify_all();
        controller.requestQuit(AppController::QuitSource::signal);
    });
    controller.onTerminate = [] { QCoreApplication::exit(0); };
    // Every queued copy must be written however slow the disk is; the bound
    // itself is held elsewhere.
    controller.workerBound = std::chrono::minutes(2);
    session.saveToFolder();
    if (!session.saving()) {
        std::fputs("the save did not start\n", stderr);
        return 3;
    }
    std::puts("saving");
    std::fflush(stdout);
    return application.exec();
}
