/*
 * Supplies shared test scaffolding: an isolated application with a lazily built controller,
 * dialogs that answer from scripts, and helpers for files, the receiving ledger and background
 * work. A test sets configurePorts first and then asks for the controller, which is reused until
 * it is dropped. The gate and the delivery wait let a test order its steps against a WorkQueue
 * without sleeping for a guessed time.
 */
#include "AppTestSupport.h"

#include "Document/ImageDocument.h"
#include "Platform/FileIdentity.h"
#include "Platform/WorkQueue.h"
#include "Widgets/AccessibleControls.h"
#include "Windows/QtWindows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What the program adds to Qt's accessibility, in place once the application
// exists, as the program installs it.
class AccessibleControlsInstalled final : public ::testing::Environment {
public:
    void SetUp() override { AccessibleControls::install(); }
};

// The variable exists for its initialiser, which registers the environment during static
// initialisation; SetUp follows later, when the tests are started. GoogleTest owns the object and
// deletes it, so nothing here may.
[[maybe_unused]] const auto* const accessibleControls =
    ::testing::AddGlobalTestEnvironment(new AccessibleControlsInstalled);

}  // namespace

// Call this before anything else asks app for its controller: the port hook is read during
// construction, and a controller that already exists would keep its old ports. The hook stores a
// plain pointer, so windows must live as long as the controller uses it.
AppController& attachWindows(IsolatedApp& app, QtWindows& windows, const QRect& screen) {
    for (const QString& folder : {QStringLiteral("originals"), QStringLiteral("transfers"), QStringLiteral("incoming")}) {
        QDir().mkpath(app.root() + u'/' + folder);
    }
    app.configurePorts = [&windows](AppController::Ports& ports) { ports.windows = &windows; };
    windows.visibleFrames = [screen] { return QList<QRect> {screen}; };
    AppController& controller = app.controller();
    windows.attach(controller);
    return controller;
}

QStringList ScriptedDialogs::alertTexts() const {
    QStringList texts;
    for (const Alert& alert : alerts) {
        texts.append(alert.informativeText);
    }
    return texts;
}

// Records the alert, runs the callback, then takes an answer, so a callback can still queue the
// answer to its own alert. With answers 2 and 1 queued, three alerts return 2, 1 and then the
// default 0.
int ScriptedDialogs::alert(const Alert& alert) {
    alerts.push_back(alert);
    if (whileAlert) {
        whileAlert(alert);
    }
    if (answers.empty()) {
        return 0;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QUrl> ScriptedDialogs::savePanel(const SavePanel& panel) {
    savePanels.push_back(panel);
    if (whileSavePanel) {
        whileSavePanel(panel);
    }
    // With no scripted answer the panel returns no value, and the request stays recorded for the
    // test to inspect.
    if (savePanelAnswers.empty()) {
        return std::nullopt;
    }
    const std::optional<QUrl> answer = savePanelAnswers.front();
    savePanelAnswers.pop_front();
    return answer;
}

std::optional<QStringList> ScriptedDialogs::openPanel(const OpenPanel& panel) {
    openPanels.push_back(panel);
    if (duringOpenPanel) {
        duringOpenPanel();
    }
    if (openPanelAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = openPanelAnswers.front();
    openPanelAnswers.pop_front();
    return answer;
}

std::optional<DialogPort::FolderChoice> ScriptedDialogs::folderPanel(const FolderPanel& panel) {
    folderPanels.push_back(panel);
    if (folderPanelAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = folderPanelAnswers.front();
    folderPanelAnswers.pop_front();
    return answer;
}

IsolatedApp::IsolatedApp() {
    home.setEnvironment("TARNWICK_DATA_DIR", root());
    home.setEnvironment("TARNWICK_WATCH_DIR", std::nullopt);
    home.setEnvironment("TARNWICK_ENABLE_THUMBNAIL_LEASE", std::nullopt);
    home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", std::nullopt);
}

AppController& IsolatedApp::controller() {
    if (!controller_) {
        AppController::Ports ports;
        ports.dialogs = &dialogs;
        if (configurePorts) {
            configurePorts(ports);
        }
        controller_ = std::make_unique<AppController>(std::move(ports));
    }
    return *controller_;
}

// References returned earlier dangle after this. The next controller() call builds a new one and
// runs configurePorts again, much like a restart of the program.
void IsolatedApp::dropController() {
    controller_.reset();
}

void writePNG(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    writeFile(path, encodedImage(image, "png"));
}

QHash<QString, ReceivingLedger::File> ledgerFiles(const QString& root, const QString& folder) {
    // cleanPath drops trailing and doubled slashes, so /a/b/ is looked up as /a/b.
    return ReceivingLedger(root + QStringLiteral("/receiving-ledger.sqlite")).files(QDir::cleanPath(folder));
}

std::optional<ReceivingLedger::Folder> ledgerFolder(const QString& root, const QString& folder) {
    return ReceivingLedger(root + QStringLiteral("/receiving-ledger.sqlite")).folder(QDir::cleanPath(folder));
}

// Matches by the identity of the file on disk and not by its name in the ledger, so a listed file
// that no longer exists gives false. An empty list of names gives true.
bool ledgerDealtWith(const QString& root, const QString& folder, const QStringList& names) {
    const auto held = ledgerFiles(root, folder);
    return std::all_of(names.begin(), names.end(), [&](const QString& name) {
        const auto status = FileIdentity::tryStatus(folder + u'/' + name);
        return status && held.value(status->resourceIdentifier()).dealtWith;
    });
}

void age(const QString& path, double ageSeconds) {
    const double when = QDateTime::currentSecsSinceEpoch() - ageSeconds;
    struct timespec times[2];
    // The cast drops the fraction: an age of 1.5 at second 1000 gives 998. Access and modification
    // time get the same value, and a symbolic link is itself aged, not its target.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

WorkerGate::WorkerGate(WorkQueue& worker) : worker_(worker) {
    auto released = released_.get_future().share();
    auto entered = std::make_shared<std::promise<void>>();
    auto holding = entered->get_future();
    worker.submit([released, entered] {
        entered->set_value();
        released.wait();
    });
    // Whatever ran before it may take long under load; the gate is only
    // useful once it holds the worker.
    holding.wait();
}

bool WorkerGate::waitForQueued(std::size_t count, int milliseconds) {
    return waitUntil([&] { return worker_.waiting() >= count; }, milliseconds);
}

void WorkerGate::release() {
    // A second set_value on the promise would throw, so repeated releases do nothing.
    if (!open_) {
        open_ = true;
        released_.set_value();
    }
}

// Relies on order: the marker job is to run behind work already submitted, and its event is posted
// behind theirs. The flag is shared because after a timeout the event may still arrive when this
// function has returned.
bool waitForDeliveries(WorkQueue& worker, int milliseconds) {
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    worker.submit([arrived] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [arrived] { arrived->store(true); }, Qt::QueuedConnection);
    });
    return waitUntil([&] { return arrived->load(); }, milliseconds);
}

// Keeps the input's order and duplicates, so tests can compare whole lists.
std::vector<QUuid> idsOf(const std::vector<RecoveryRecord>& records) {
    std::vector<QUuid> ids;
    for (const RecoveryRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

std::vector<QUuid> idsOf(const std::vector<std::shared_ptr<ImageDocument>>& documents) {
    std::vector<QUuid> ids;
    for (const auto& document : documents) {
        ids.push_back(document->id());
    }
    return ids;
}
