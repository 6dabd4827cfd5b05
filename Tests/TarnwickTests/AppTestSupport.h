#pragma once

#include "App/AppController.h"
#include "Capture/ReceivingLedger.h"
#include "Ports/DialogPort.h"

#include "TestSupport.h"

#include <QRect>
#include <QString>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

// Answers every alert from a script (the first button when the script is
// empty) and remembers what was asked.
class ScriptedDialogs final : public DialogPort {
public:
    int alert(const Alert& alert) override;
    // Answers from openPanelAnswers in turn (cancel when it is empty), after
    // running duringOpenPanel as if it happened while the panel was up.
    std::optional<QStringList> openPanel(const OpenPanel& panel) override;
    // Answers from savePanelAnswers in turn, cancelling when it is empty.
    std::optional<QUrl> savePanel(const SavePanel& panel) override;
    // Answers from folderPanelAnswers in turn, cancelling when it is empty.
    std::optional<FolderChoice> folderPanel(const FolderPanel& panel) override;

    std::vector<Alert> alerts;
    // The informative texts of the alerts asked, in order.
    QStringList alertTexts() const;
    std::deque<int> answers;
    // Runs while an alert is up, before it answers.
    std::function<void(const Alert&)> whileAlert;
    std::vector<OpenPanel> openPanels;
    std::deque<std::optional<QStringList>> openPanelAnswers;
    std::function<void()> duringOpenPanel;
    std::vector<SavePanel> savePanels;
    std::deque<std::optional<QUrl>> savePanelAnswers;
    // Runs while a save panel is up, before it answers.
    std::function<void(const SavePanel&)> whileSavePanel;
    std::vector<FolderPanel> folderPanels;
    std::deque<std::optional<FolderChoice>> folderPanelAnswers;
};


// A test home with an isolated, empty data folder and no receiving overrides.
class IsolatedApp {
public:
    IsolatedApp();

    QString root() const { return home.path() + QStringLiteral("/app-data"); }
    // Creates the controller with the scripted dialogs and idle ports.
    AppController& controller();
    // Ends the controller, as a quit would; the next controller() starts a
    // new run on the same folders.
    void dropController();

    TestHome home;
    ScriptedDialogs dialogs;
    // Runs on the ports before the controller is made (to give it fakes).
    std::function<void(AppController::Ports&)> configurePorts;

private:
    std::unique_ptr<AppController> controller_;
};

class QtWindows;

// Makes the app's controller with `windows` as its windows port, shown on
// one screen, in a data folder holding what start-up would make; the
// controller is not launched.
AppController& attachWindows(IsolatedApp& app, QtWindows& windows, const QRect& screen = QRect(0, 0, 1920, 1080));

// A small PNG file written at `path`.
void writePNG(const QString& path, int width = 40, int height = 30);

// Sets the file's modification time to `ageSeconds` before now.
void age(const QString& path, double ageSeconds);

// What the ledger the program keeps in the data folder `root` holds of
// `folder`, read as its next run reads it.
QHash<QString, ReceivingLedger::File> ledgerFiles(const QString& root, const QString& folder);
std::optional<ReceivingLedger::Folder> ledgerFolder(const QString& root, const QString& folder);
// That ledger holds every one of `names` in `folder` as dealt with.
bool ledgerDealtWith(const QString& root, const QString& folder, const QStringList& names);

class WorkQueue;

// Waits until what the jobs queued on `worker` so far posted to the main
// thread has been delivered: a marker takes the same way behind them. A test
// that expects nothing to arrive waits for this instead of for a while.
bool waitForDeliveries(WorkQueue& worker, int milliseconds = 30000);

// Holds a worker queue until released, so a test decides when the jobs queued
// after it run. Declared after the app, it lets go before the controller waits
// for its worker. The gate holds the worker once constructed, so from then on
// the worker's waiting() counts only the jobs queued behind it.
class WorkerGate {
public:
    explicit WorkerGate(WorkQueue& worker);
    ~WorkerGate() { release(); }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;
    void release();

    // Waits, letting the event loop run, until `count` jobs are queued behind the gate.
    bool waitForQueued(std::size_t count = 1, int milliseconds = 30000);

private:
    WorkQueue& worker_;
    std::promise<void> released_;
    bool open_ = false;
};

// The identifiers of records or of documents, in their order.
std::vector<QUuid> idsOf(const std::vector<RecoveryRecord>& records);
std::vector<QUuid> idsOf(const std::vector<std::shared_ptr<ImageDocument>>& documents);
