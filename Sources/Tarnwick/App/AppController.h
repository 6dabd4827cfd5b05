#pragma once

#include "App/LastRunRecords.h"
#include "App/Pacer.h"
#include "App/ReceivingMode.h"
#include "App/ReceivingSources.h"
#include "App/SettingsPage.h"
#include "App/StartupStep.h"
#include "Capture/ScreenshotInbox.h"
#include "Appearance/AppAppearance.h"
#include "Commands/MenuCommand.h"
#include "Document/ContinuousClock.h"
#include "Document/ExportRequest.h"
#include "Files/FileVersion.h"
#include "Files/RecoveryRecord.h"
#include "Housekeeping/DataFolderHousekeeping.h"
#include "Housekeeping/TransferSource.h"
#include "Image/ExportResult.h"
#include "Image/ImageAsset.h"
#include "Models/Origin.h"
#include "Platform/PreferenceStore.h"
#include "Receiving/SystemScreenshotDestination.h"
#include "Recent/RecentImage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class BatchPort;
class Clock;
class CaptureHandoff;
class QMimeData;
class CardsPort;
class Clipboard;
class DialogPort;
class ImageDocument;
class WorkQueue;
class TextRecognitionPort;
class VideoDocument;
class VideoInbox;
struct VideoDescriptor;
struct VideoFileVersion;
struct VideoRecoveryRecord;
class WindowsPort;
class WorkToken;
struct ExportResult;

// The one application object: it owns the open images, the watchers, the
// worker queue, the thumbnail guard session and every port to the windows.
// Everything here runs on the main thread; background work comes back to it.
//
// Its definitions are split by concern:
//   AppController.cpp          construction, the error alert, edit and home, the editor's requests
//   AppControllerStartup.cpp   start-up and the callbacks it connects
//   AppControllerOpening.cpp   opening images into private copies
//   AppControllerCards.cpp     the order of the cards and hiding them all
//   AppControllerRecent.cpp    the recent images
//   AppControllerQuit.cpp      the quit decision and termination
//   AppControllerTransfers.cpp transfer copies for drag-out and the clipboard
//   AppControllerRecovery.cpp  the recovery lists
//   AppControllerRestore.cpp   bringing back the images of the last run, off the main thread
//   AppControllerClock.cpp     the clock and the activity and screen observers
//   AppControllerClosing.cpp   closing and removing images
//   AppControllerSaving.cpp    saving images to the user's files
//   AppControllerRequests.cpp  save, save as and copy that wait for an export
//   AppControllerVideos.cpp    recording cards: intake, their files, recovery
//   AppControllerFolderChoice.cpp the user's choice of screenshot folder
//   AppControllerWindows.cpp   the main window's modes, the batch panel, settings and About
//   AppControllerCommands.cpp  save, save as, undo and redo of the editor's image; crop mode
//   AppControllerMenus.cpp     what the menus enable and do
//   AppControllerNavigation.cpp stepping through and closing the editor's open images
// Where captures come from, and the thumbnail guard, are ReceivingSources' own.
class AppController final : public QObject {
    Q_OBJECT

public:
    // What the controller talks to besides the core. Absent ports get the
    // stand-ins of the parts not built yet.
    struct Ports {
        DialogPort* dialogs = nullptr;  // required
        std::function<std::unique_ptr<CardsPort>(AppController&)> makeCards;
        std::function<std::unique_ptr<BatchPort>(AppController&)> makeBatch;  // absent: the real session
        WindowsPort* windows = nullptr;
        // Applies an appearance to the running application.
        std::function<void(AppAppearance)> applyAppearance;
        // Windows: whether the status item has a tray to sit in; absent means it has.
        std::function<bool()> statusItemShown;
        // The screenshot watcher's time and timers; absent means the real clock.
        Clock* receivingClock = nullptr;
        // When the program's process began: what was made since is new to the
        // first watch. Absent means when the controller is made.
        std::optional<QDateTime> launchedAt;
    };

    using Completion = std::function<void(std::exception_ptr failure)>;
    using DocumentResult = std::variant<std::shared_ptr<ImageDocument>, std::exception_ptr>;
    using DocumentCompletion = std::function<void(const DocumentResult& result)>;

    explicit AppController(Ports ports, QObject* parent = nullptr);
    ~AppController() override;

    // --- Start-up ---
    // The start-up sequence once the event loop runs. False when the data
    // folder could not be prepared: the alert was shown and the program
    // should end with status 1.
    bool applicationDidFinishLaunching(const QStringList& arguments);
    // The image paths of a command line (program name first): those that do
    // not start with "-" and name something that exists, made absolute.
    static QStringList fileArguments(const QStringList& arguments);
    // Started at login: no window of its own at start-up.
    static bool startsInBackground(const QStringList& arguments);
    // Files the desktop (or a second launch) asks to open.
    void openFiles(const QStringList& paths);
    // Called with each start-up step as it begins.
    std::function<void(StartupStep)> onStartupStep;

    // --- Quitting ---
    enum class QuitSource { user, signal, sessionEnd };
    enum class TerminateReply { now, cancel };
    // Asks the one quit decision and, when granted, terminates. A signal or
    // the end of the session never waits on a question.
    void requestQuit(QuitSource source);
    TerminateReply applicationShouldTerminate(QuitSource source);
    // Asks about the first image that needs saving (save, don't save,
    // cancel); when none is left, persists and terminates.
    void quitNext();
    // The last clean-up; the caller ends the event loop with status 0 afterwards.
    // Queued imports and renders are dropped, saves and batch copies already
    // queued are written. With `bounded` (every quit the user or the system
    // asks for), a worker still busy once quitBound has passed since the
    // clean-up began is given up: the recovery lists are written again and
    // the process ends at once through endProcessNow.
    void applicationWillTerminate(bool bounded = false);
    // Leaves the rest of the 3 s a quit may take for the process's own end.
    static constexpr std::chrono::milliseconds quitBound {2500};
    // The bound this controller keeps; a test that must see queued work
    // written whatever the disk's speed lengthens it.
    std::chrono::milliseconds workerBound {quitBound};
    // Ends the process with the status, skipping every destructor (they would
    // wait for the stuck worker); tests replace it.
    std::function<void(int status)> endProcessNow;
    // Emitted once termination was granted and its steps ran.
    std::function<void()> onTerminate;

    // --- Settings ---
    // Stores a setting in the user defaults; when it cannot be written (a
    // full disk, a folder in place of the file) the error message says so.
    bool storeSetting(const QString& key, const QJsonValue& value);
    bool storeSettingData(const QString& key, const QByteArray& data);

    // --- Alerts, editor and home ---
    void present(const QString& text);
    void edit(const std::shared_ptr<ImageDocument>& document);
    void showHome();
    void setAppearance(AppAppearance appearance);
    QUrl tutorialURL() const;
    // Open the guide, or its page on web captures, in the browser; when no
    // browser opens, an alert gives the address to copy.
    void openTutorial();
    void openWebCaptureGuide();
    // Opens an address in the browser and calls `failed` when none opened. Tests replace it.
    std::function<void(const QUrl& url, const std::function<void()>& failed)> openURL;

    // --- Opening images ---
    void openURLs(const QList<QUrl>& urls, Origin origin, bool showEditor, bool ephemeral, bool requiresInitialSave,
                  Completion completion = {}, DocumentCompletion documentCompletion = {});
    // What files chosen in the open panel are for.
    enum class ImportIntent { edit, addToBatch };
    // Opens each file by itself; once all have finished, shows the opened
    // ones in the editor (the first of the list selected) or adds them to
    // the open batch panel. Failures get their own alert.
    void importURLs(const QList<QUrl>& urls, ImportIntent intent);
    // The open panel for PNG and JPEG files, several at a time.
    void presentOpenPanel(ImportIntent intent);
    // Where it starts: the watched screenshot folder unless it lies in the
    // data folder, else the pictures folder, else home; never the working
    // directory.
    QString openPanelDirectory() const;
    void openPanel();
    // Runs `panel` as the one file panel of the application. While another is
    // shown, `panel` does not run and the completion gets nothing (cancel).
    using FilePanel = std::function<std::optional<QStringList>()>;
    using FilePanelCompletion = std::function<void(const std::optional<QStringList>& chosen)>;
    void showFilePanel(const FilePanel& panel, const FilePanelCompletion& completion);
    // Dropped data: local files are opened linked to their file; image data
    // without a file is written under incoming/ and opened as a new image
    // that needs its first save.
    void receive(const QMimeData& data, bool showEditor);
    // The batch panel selects an image without leaving the panel.
    void focusDocumentInBatch(const QUuid& id);
    // Lists the images in the editor, in order, each once.
    void includeInEditor(const std::vector<std::shared_ptr<ImageDocument>>& documents);
    // Test seam: runs on the worker between the private copy and the second
    // identity read of its source.
    std::function<void(const QUrl& source)> afterPrivateCopy;

    // --- Card order ---
    // Files the card by its arrival number, after cards of the same number.
    void insertOverlay(const QUuid& id, quint64 arrival);
    // Lists the image among the open ones by its arrival number, after those
    // of the same number: imports and restores finish in any order.
    void listByArrival(const std::shared_ptr<ImageDocument>& document, quint64 arrival);
    // Every open card once, oldest arrival first; cards never filed come last.
    QList<QUuid> allOverlayIDs() const;
    // Hides (true) or shows every card; remembered under "overlaysHidden".
    // Showing them again ends the hidden-capture receipt.
    void setCardsHidden(bool hidden);
    // Why hidden cards matter, for the main window's banner.
    static QString hiddenCardsExplanation();

    // --- Transfer copies and clipboard ---
    // Wires the document's change hook: each committed edit re-exports and persists.
    void attach(const std::shared_ptr<ImageDocument>& document);
    // Renders the current output into a new transfer copy on the worker,
    // 0.15 s from now; with `smaller` the output is narrowed until it meets
    // the byte limit. A newer export of the document cancels this one.
    // Opening hands over the full decode it just made (`decoded`); only this
    // render draws it, and it is let go with the render.
    // `decodeHold` is the decode's share of the bound on decodes waiting for
    // their render (see holdDecode); without one the decode takes its share here.
    // The first render of an opened image starts at once (`atOnce`, or a
    // handed-over decode): no edits can be bunched yet.
    enum class ExportStart { afterDelay, atOnce };
    void exportDocument(const std::shared_ptr<ImageDocument>& document, bool smaller, QImage decoded = QImage(),
                        std::shared_ptr<void> decodeHold = {}, ExportStart start = ExportStart::afterDelay);
    // Puts the document's current export on the clipboard, once converted
    // on the worker, unless the image or the clipboard changed meanwhile.
    void copy(const std::shared_ptr<ImageDocument>& document);
    // Copies the editor's image (not from the home view or the batch panel,
    // nor while it is being cropped).
    void copyCurrent();
    // Someone else now holds the document's published transfer copy (a drag
    // began, or it was copied): it stays on disk when a newer copy replaces
    // it, until housekeeping ages it out. The card calls this as a drag starts.
    void markTransferOffered(const QUuid& id);

    // --- Recovery of open work ---
    // Rewrites recovery.json and video-recovery.json, each only while it was
    // readable at launch; true when nothing failed. Failures go to errorMessage,
    // each one once until a write succeeds again, and the write is made again
    // by itself after a pause that grows up to recordRetryLimit.
    bool persist();
    // The message for a data folder deleted while the application runs; nothing while it is there.
    std::optional<QString> dataFolderGone() const;
    // Whether a restored image still waits for the check of its file.
    bool restoredLinksPending() const { return !pendingLinks_.isEmpty(); }
    // Whether the images of the last run are still being read or decoded:
    // start-up does not wait for them, they come to their cards as they are ready.
    bool restoring() const { return lastRun_.restoring(); }
    // The records of the last run on their way back; those that could not come back.
    const LastRunRecords& lastRun() const { return lastRun_; }
    LastRunRecords& lastRun() { return lastRun_; }
    // The auto-collapse switch: stores the setting, settles every card's
    // countdown under the old value before giving it the new one, persists.
    void setCountdownDisabled(bool value);

    // --- Recent images ---
    // Newest first, at most 10 written to recent-images.json.
    std::vector<RecentImage> recentImages;
    void loadRecentImages();
    // Puts the document's entry at the front and writes the file.
    void rememberRecentImage(const std::shared_ptr<ImageDocument>& document);
    void persistRecentImages();
    // The open image the entry stands for, if any.
    std::shared_ptr<ImageDocument> recentDocument(const RecentImage& entry) const;
    // Shows the entry's image in the editor, importing its file again when it is not open.
    void openRecentImage(const RecentImage& entry);

    // --- Housekeeping ---
    void cleanOldTransfers();

    // --- Saving ---
    // Saves the image: in place over its own file when that file is still as
    // the image last saw it, else through a save panel (always with asNew).
    // The completion runs once the file is written, or at once when there is
    // nothing to write; never after a refusal, a cancelled panel or a failure.
    void save(const std::shared_ptr<ImageDocument>& document, bool asNew, std::function<void()> completion = {});
    // Writes the export to `url` on the worker and links the image to it.
    // Without an expected version nothing may exist at `url`.
    void write(const std::shared_ptr<ImageDocument>& document, const ExportResult& result, const QUrl& url,
               const std::optional<FileVersion>& expected, std::function<void()> completion = {});
    // The crop of this image is being edited.
    bool isCropping(const ImageDocument& document) const;

    // --- Requests waiting for an export (AppControllerRequests.cpp) ---
    // Save, save as or copy asked for while the image's export is being made
    // (or a save while the image is being written) is remembered on the
    // image and carried out once the export is ready and the write done,
    // with whatever edit is newest then; a newer save or save as takes the
    // place of an older one, whose completion still runs after the write.
    // Closing the image drops it; a failed export or an invalid entry is told
    // instead. False (nothing remembered) when there is nothing to wait for.
    bool awaitExport(const std::shared_ptr<ImageDocument>& document, ExportRequest request,
                     std::function<void()> completion = {});

    // --- Clock and activity ---
    // One step of the 1 s clock: the receiving sources may reconnect, then
    // every image's countdown moves on and an image whose countdown ran out
    // is removed.
    void tick();
    // How long from `now` (milliseconds of the wall clock) until the clock's
    // next step: the next whole second, or the one after when that is under
    // half a second away.
    static int millisecondsToNextSecond(qint64 now);
    // The application came to the front: a stopped source retries at once.
    void applicationDidBecomeActive();
    // The screens changed: the cards are laid out again and the main window
    // is brought back onto a screen.
    void screenParametersChanged();
    // Centres the main window when it is shown but overlaps no screen's visible area.
    void placeEditorIfOffscreen();
    // The countdown clock of the images this controller makes; tests set it by hand.
    ContinuousClockFunction documentClock = ContinuousClock::now;
    // The date that file times are compared with; tests set it by hand.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };

    // --- Closing and removing images ---
    // The user closes an image: nothing while it or a window is busy; a saved
    // image goes at once, an unsaved one is asked about first.
    void close(const std::shared_ptr<ImageDocument>& document);
    // Takes the image out of every list and state, cancels its work, moves the
    // editor to its neighbour, closes its card and rewrites the recovery list.
    // Nothing on disk is deleted.
    void remove(const std::shared_ptr<ImageDocument>& document);
    // The images listed in the editor that are still open, in list order.
    std::vector<std::shared_ptr<ImageDocument>> editorDocuments() const;
    // The editor-queued rule: each image counts as shown while it is listed
    // in the editor and the main window is visible showing the editor.
    void updateEditorQueued();

    // --- Editor navigation (AppControllerNavigation.cpp) ---
    // Stepping, switching and closing from the editor are allowed: the editor
    // shows (not home, not the batch panel), no image is being cropped, and
    // no close confirmation or file panel is open.
    bool canNavigateEditorDocuments() const;
    // Where the selected image stands in editorDocuments(); none when nothing
    // is selected or the selected image is not listed.
    std::optional<int> editorDocumentIndex() const;
    // Shows the image `offset` places away in the editor's list. Stops at both
    // ends without wrapping, and does nothing while navigation is not allowed.
    void moveEditorDocument(int offset);
    // The close command: closes the editor's image while navigation is allowed.
    void closeCurrentEditorDocument();
    // The main window's close button. False keeps the window open: while it
    // shows an image, the button closes that image instead (asking first when
    // it is unsaved), and does nothing while navigation is not allowed.
    bool windowShouldClose();
    // Empties the recent images and writes the empty list.
    void clearRecentImages();

    // --- Recordings ---
    // The recording cards, in the order they were added.
    std::vector<std::shared_ptr<VideoDocument>> videos;
    // The recordings watcher's receiver; completes before it returns: with
    // VideoFailure::leaseNotReady while receiving is not allowed, with success
    // and no second card for a file already shown at the same path in the
    // same version, otherwise with success once the new card is listed.
    void receiveVideo(const VideoDescriptor& descriptor, const Completion& completion);
    // Cards of the pinned records, in order, each checked against its file;
    // a usable file is probed again off the main thread. A record of a card
    // already open is skipped. The caller lays out the cards; nothing is persisted.
    void restoreVideoCards(const std::vector<VideoRecoveryRecord>& records);
    // What video-recovery.json keeps: one record per pinned recording, in list order.
    std::vector<VideoRecoveryRecord> videoRecoveryRecords() const;
    // Checks the recording's file: a file moved or renamed within reach of
    // its bookmark is followed, otherwise the card says why it cannot be used.
    void refreshVideoReference(VideoDocument& video);
    // Takes the recording out of the list and the card order, closes its card
    // and persists. Its file is untouched.
    void remove(const std::shared_ptr<VideoDocument>& video);
    // Plays the recording with the desktop's default application, or says why not.
    void open(const std::shared_ptr<VideoDocument>& video);
    // Shows the recording's file selected in the file manager, or says why not.
    void reveal(const std::shared_ptr<VideoDocument>& video);
    // Shows a file selected in the file manager; empty means the desktop's. Tests replace it.
    std::function<void(const QString& path)> revealFile;
    // The file a drag-out hands over; throws VideoFailure::missing when the
    // recording cannot be used, or what validateVideoDragURL throws.
    QUrl videoURLForDrag(VideoDocument& video);
    // The last check before a dragged recording is handed over; any thread.
    // Throws VideoFailure::missing, VideoFailure::changed or the read's FileError.
    static void validateVideoDragURL(const QUrl& url, const VideoFileVersion& expected);
    // Probes a restored recording; empty means the system probe. Tests replace it.
    std::function<VideoDescriptor(const QUrl& url)> restoreProbe;
    // Runs on the checking thread before a restored image's file is
    // checked; tests hold the check there.
    std::function<void()> beforeLinkCheck;
    // Runs on a worker thread before the private copy of a restored image,
    // named here, is decoded; tests hold a decode there.
    std::function<void(const QString& snapshotName)> beforeRestoreDecode;
    // Runs on the reading thread before the last run's list is read; tests hold the read there.
    std::function<void()> beforeRestoreRead;
    // Runs as the read of the last run's list begins, on whichever thread
    // took it on; tests hold a read under way there.
    std::function<void()> duringRestoreRead;
    // The first pause before a record that could not be written is written
    // again; each further failure doubles it, up to the limit.
    std::chrono::milliseconds recordRetryStart {1000};
    static constexpr std::chrono::milliseconds recordRetryLimit {10000};
    // Runs as such a write is made again; tests count the attempts.
    std::function<void()> beforeRecordRetry;

    // --- Receiving sources ---
    ReceivingSources& receiving() { return receiving_; }
    const ReceivingSources& receiving() const { return receiving_; }

    // --- Screenshot folder choice ---
    using SettingsPage = ::SettingsPage;
    SettingsPage settingsPage = SettingsPage::general;
    // The settings window is to be shown on settingsPage.
    Q_SIGNAL void settingsRequested();
    // The folder panel with its "all images" check box; a picked folder is adopted.
    void chooseDirectory();
    // Makes the folder the screenshot source: watched now when the gate is
    // open, remembered either way; a failure keeps the previous source.
    void selectCustomReceivingDirectory(const QUrl& folder, bool acceptAll);
    // The user's folder (asking for one when none is stored) or the system's.
    void setCustomReceiving(bool on);
    // The folder screenshots come from now, and its name (else the status line).
    std::optional<QUrl> receivingLocation() const;
    QString receivingLocationName() const;
    // Opens that folder in the file manager, else the capture settings.
    void openStorageDirectory();
    // Opens the screenshots of the watched folder from the last 300 s.
    void receiveRecentScreenshots();
    // Opens a folder in the file manager; empty means the desktop's. Tests replace it.
    std::function<void(const QString& path)> openFolder;

    // --- Windows (AppControllerWindows.cpp) ---
    // The settings window (on settingsPage) and the About window; each is
    // made once and brought to the front on every request.
    void showSettings();
    void about();
    // The user asked for the program again (a second launch without files):
    // the main window shows the editor when it was left there with images
    // open, else the home view.
    void showMainWindow();
    Q_SIGNAL void aboutRequested();
    // The batch panel in the main window. Closing it cancels its job and
    // lets its images count down again.
    void presentBatchPanel();
    void closeBatchPanel();
    // The main window is about to show the editor or the batch panel: an
    // image is selected (the first open one when none is) and marked as
    // being edited. Nothing in home mode.
    void prepareEditorContent();
    // The user closed the main window: text recognition and the batch panel
    // stop and no image counts as shown; the mode and the selection stay.
    void editorWindowWillClose();
    // A drag of files hovers over the main window while it shows the home view.
    bool homeDropTargeted = false;
    void setHomeDropTargeted(bool value);

    // --- Commands of the editor's image (AppControllerCommands.cpp) ---
    // Save, save as, undo and redo act on the editor's image: only while the
    // main window shows the editor with an image, not the home view or the
    // batch panel.
    bool canUseSingleDocumentCommands() const;
    // The editor's crop controls: on puts the image in crop mode (ending
    // another image's); off ends it only when that image is the one in crop
    // mode, so a late "off" never ends another image's crop mode.
    void setCropping(bool on, const QUuid& documentID);
    // Nothing while the image is being cropped.
    void saveCurrent();
    void saveAsCurrent();
    // Typing wins: editable text with the focus undoes its own typing, even
    // with nothing to undo; otherwise the editor's image steps, unless it is
    // being cropped.
    void routeUndo(QObject* firstResponder);
    void routeRedo(QObject* firstResponder);
    // The same for the focused widget of the active window.
    void undoCurrent();
    void redoCurrent();
    // The widget with the keyboard focus in the active window; none without
    // an active window.
    QObject* firstResponder() const;
    // Replaces firstResponder() when set. Tests set it.
    std::function<QObject*()> firstResponderOverride;

    // --- Menus (AppControllerMenus.cpp) ---
    // Whether a menu command can be chosen now, with the given focused widget.
    bool validateMenuCommand(MenuCommand command, const QObject* firstResponder) const;
    // Carries out a chosen menu item; `subject` names its image or recording.
    void performMenuCommand(MenuCommand command, const QUuid& subject = {});
    void toggleCards();
    // Opens the desktop's screenshot program; an alert names the programs
    // looked for when none is installed.
    void showScreenshotOptions();
    // The image or recording of a status menu entry; nothing once it is gone.
    void selectMenuDocument(const QUuid& id);
    void openMenuVideo(const QUuid& id);

    // --- Collaborators, created on first use ---
    CardsPort& overlays();
    BatchPort& batchSession();

    // --- State (read by the views and the tests) ---
    AppAppearance appearance = AppAppearance::system;
    std::vector<std::shared_ptr<ImageDocument>> documents;
    // Whether this very image or recording is still open: work that finishes
    // late checks this before it touches one.
    bool isOpen(const ImageDocument* document) const;
    bool isOpen(const VideoDocument* video) const;
    QList<QUuid> overlayOrder;
    QHash<QUuid, quint64> overlayArrival;
    quint64 nextOverlayArrival = 0;
    std::shared_ptr<ImageDocument> selected;
    QList<QUuid> editorDocumentIDs;
    QHash<QUuid, QUrl> transferURLs;
    std::optional<QString> errorMessage;
    // What start-up found wrong with the files of the last run, or the last
    // thing the user had to hear; it stays the error message until the user
    // dismisses it.
    std::optional<QString> launchNotice;
    bool countdownDisabled = false;
    int importing = 0;
    // More screenshots or imports are on their way, so a pass made now would
    // soon be made again; a lone capture, or the last of a burst, is not paced.
    bool burstUnderWay() const;
    bool batchPresented = false;
    bool homePresented = true;
    std::optional<QUuid> cropEditingDocumentID;
    // The image whose text recognition the editor starts as soon as it shows
    // that image: the request may come before its editor exists.
    std::optional<QUuid> pendingOCRID;
    void setPendingOCRID(const std::optional<QUuid>& id);
    // The image whose export form puts the focus in its width field.
    std::optional<QUuid> exportFocusID;
    void setExportFocusID(const std::optional<QUuid>& id);
    bool filePanelShown = false;
    bool closeConfirmationShown = false;
    QHash<QUuid, std::shared_ptr<WorkToken>> tokens;
    QSet<QString> importingURLs;  // standardized paths of imports under way
    bool isQuitting = false;
    bool recoveryReadable = true;
    // recovery.json could not be read at this start and was moved aside.
    bool recoveryKeptAside = false;
    bool videoRecoveryReadable = true;
    bool launched = false;
    bool startupFailed = false;  // the data folder could not be prepared
    QList<QUrl> launchURLs;
    TextRecognitionPort* activeOCRSession = nullptr;

    ScreenshotInbox& inbox() { return *inbox_; }
    ScreenshotInbox& webInbox() { return *webInbox_; }
    VideoInbox& videoInbox() { return *videoInbox_; }
    WorkQueue& worker() { return *worker_; }
    const QString& root() const { return root_; }
    const PreferenceStore& defaults() const { return defaults_; }
    bool isolated() const { return isolated_; }
    DialogPort& dialogs() const { return *ports_.dialogs; }
    QTimer* clockTimer() const { return clockTimer_; }
    // Whether anything needs the clock's seconds now.
    bool clockNeeded() const;
    // Starts the clock when something needs it, stops it when nothing does.
    void updateClock();

    std::optional<QString> prepareChromeExtension();

signals:
    // Published state changed (documents, status lines, error message...).
    void changed();
    // The transfer copy of one image was published or withdrawn: only that
    // image's card needs to look again.
    void transferChanged(const QUuid& id);
    // An open image or recording announced a change of its own (its
    // countdown, its edit...): one connection serves however many are open.
    void documentChanged();
    // A capture was skipped for good and is new on the list: the user must hear of it.
    void captureSkipped(const QString& name, const QString& reason);
    // Something the user must learn where they look, windows or none (the
    // thumbnail guard could not be started again); the main window's error
    // row says it as well.
    void userMustHear(const QString& text);

private:
    void openInBrowser(const QUrl& url);
    void runStartupStep(StartupStep step);
    bool createDataFolders();
    void connectWatchers();
    // The page captures in the exchange folder; `listed` gets every name met, or nothing when it cannot be read.
    QStringList leftoverCaptures(std::optional<QSet<QString>>& listed) const;
    void startWebInbox(const std::optional<QSet<QString>>& listed);
    void openLeftoverCapture(const QString& path);
    // A page capture from the exchange folder: imported as needing its first
    // save, and its exchange file deleted once the document holds its own copy.
    void openPageCapture(const QString& path, Completion completion);
    void openLaunchFiles(const QStringList& arguments);
    void startClock();
    void restore();
    void restoreVideos();
    // Lists the image of one finished import, or lets the failed one go;
    // the image when one was listed. What it reports waits for the pass.
    std::shared_ptr<ImageDocument> finishImport(const QUuid& id,
                      std::variant<std::pair<DecodedImageAsset, FileVersion>, std::exception_ptr> result,
                      std::shared_ptr<void> decodeHold);
    // Waits until every task queued so far has run; with a limit, false when it passed first.
    bool waitForWorker(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // --- Transfer copies and clipboard ---
    struct ExportOutcome;
    struct CopyOutcome;
    struct TransferCopy {
        QString path;
        bool offered = false;
    };
    void finishExport(const std::weak_ptr<ImageDocument>& document, const std::shared_ptr<WorkToken>& token,
                      bool smaller, const ExportOutcome& outcome);
    void finishCopy(const std::weak_ptr<ImageDocument>& document, const CopyOutcome& outcome);
    void publishTransfer(const QUuid& id, const QString& path);
    // The transfer copies of the last run that nobody was given, by image:
    // a restored image takes its copy over when neither the private copy nor
    // the edit changed since; the others go once restoring is done.
    using EarlierCopy = ::EarlierCopy;
    QHash<QUuid, EarlierCopy> earlierCopies_;
    // What the decodes handed to waiting first renders may hold together: about
    // fifteen screenshots of 1920 x 1080, or four of 3840 x 2160.
    static constexpr qint64 heldDecodeLimit = 128 * 1024 * 1024;
    // Bytes of the decodes that first renders waiting on the worker hold;
    // each render gives its share back once it is done with the decode.
    std::shared_ptr<std::atomic<qint64>> heldDecodeBytes_ = std::make_shared<std::atomic<qint64>>(0);
    // Counts `pixels` in `held`, and charges them to the decode work bound,
    // until the returned share goes; past the bound it lets the pixels go
    // instead (the render then decodes them itself).
    static std::shared_ptr<void> holdDecode(const std::shared_ptr<std::atomic<qint64>>& held, QImage& pixels);
    // The same for a decode that may carry its charge already, which the share then takes over.
    static std::shared_ptr<void> holdDecode(const std::shared_ptr<std::atomic<qint64>>& held,
                                            DecodedImageAsset& decoded);
    QSet<QString> earlierCopyFolders_;
    // A listing gathered by image, less the folders named in `leftOut`.
    using EarlierCopies = ::EarlierCopies;
    static EarlierCopies earlierCopiesIn(const QList<DataFolderHousekeeping::EarlierTransfer>& listed,
                                         const QSet<QString>& leftOut);
    // Takes a listing made off the main thread, less the folders this run
    // made meanwhile; `gathered` is that listing already gathered there.
    // True when nothing was left out, so what was gathered stands as is.
    bool receiveEarlierCopies(const QList<DataFolderHousekeeping::EarlierTransfer>& listed,
                              std::optional<EarlierCopies> gathered = std::nullopt);
    // Until the earlier copies are listed, the names of the folders this
    // run's exports make; none of them is an earlier copy.
    std::optional<QSet<QString>> foldersMadeBeforeListing_;
    // The earlier copy the record's image can take over, as far as the
    // record tells; earlierCopyIntact then checks the files off the main thread.
    std::optional<EarlierCopy> reusableCopy(const RecoveryRecord& record) const;
    static std::optional<EarlierCopy> reusableCopy(const QHash<QUuid, EarlierCopy>& copies,
                                                   const RecoveryRecord& record);
    // The private copy untouched since the render, and the copy still whole.
    static bool earlierCopyIntact(const EarlierCopy& copy, const QString& snapshot);
    void removeEarlierCopies();

    // --- Requests waiting for an export ---
    struct AwaitedExport {
        std::weak_ptr<ImageDocument> document;
        std::function<void()> saved;  // the completion of the waiting save
    };
    QHash<QUuid, AwaitedExport> awaitedExports_;
    bool awaitedPassScheduled_ = false;
    // Looks at the waiting requests on the next turn: after the change that
    // called it, and never inside a save panel's or an alert's own loop.
    void scheduleAwaitedPass();
    void carryOutAwaitedRequests();

    // --- Previews ---
    // Full previews for the editor's image, small ones for every other, none
    // for one whose card waits to show while no batch panel lists it: rests
    // or stows the image, or decodes its previews off the main thread.
    void settlePreviews(const std::shared_ptr<ImageDocument>& document);
    // settlePreviews for an image known to be open.
    void settleOpenPreviews(const std::shared_ptr<ImageDocument>& document);
    void settleEveryPreview();
    bool keepsNoPreviews(const ImageDocument& document);
    QSet<QUuid> previewLoads_;
    Clipboard& clipboard();
    // The last published transfer copy of each document; it stays here while
    // a newer export runs, so that the newer one can retire it.
    QHash<QUuid, TransferCopy> transferCopies_;
    Clipboard* clipboard_ = nullptr;  // a child, made on the first copy

    // --- Recovery of open work ---
    // A file that cannot be used is moved aside (kept as it is when it
    // cannot be) and the launch notice says so.
    void setRecoveryUnreadable(const QString& reason);
    static LastRunRecords::Outcome loadRestoredImage(const QString& snapshot, std::optional<EarlierCopy> transfer,
                                                     int restingSide, const EditState& state);
    // Keeps the record of an image that could not come back, and says why.
    void keepUnrestored(const RecoveryRecord& record, const QString& reason, quint64 arrival);
    void sayRestoreFailure(quint64 arrival, const QString& message);
    // Lists the restored image with its card and its first export, or the
    // transfer copy it took over.
    void showRestored(const std::shared_ptr<ImageDocument>& document, const std::optional<ExportResult>& transfer,
                      quint64 arrival, QImage decoded, std::shared_ptr<void> decodeHold);
    // Links the restored image to the user's file (the recorded one, or where
    // the bookmark leads) once a check off the main thread finds that file
    // still the recorded version.
    struct RestoredLink {
        std::optional<QUrl> url;      // the recorded file, unchanged
        std::optional<QUrl> address;  // where the bookmark leads, unchanged
        FileVersion version;
    };
    void verifyRestoredLink(const std::shared_ptr<ImageDocument>& document, const RecoveryRecord& record);
    static RestoredLink checkRestoredLink(const RecoveryRecord& record);
    void finishRestoredLink(const std::weak_ptr<ImageDocument>& document, const RestoredLink& link);
    // The recorded link of each restored image whose check is under way.
    QHash<QUuid, std::pair<std::optional<QUrl>, std::optional<FileVersion>>> pendingLinks_;
    // How writing recovery.json went: held while the last run's list is read.
    enum class RecordWrite { written, held, failed };
    // Writes recovery.json: the qualifying open images, the records still
    // being restored, then the unrestored records. The failure's description
    // goes to `failure`.
    RecordWrite writeImageRecovery(QString* failure = nullptr);
    // Page captures whose images are listed, waiting for a record of them on
    // disk before their exchange files go; and those being imported.
    QStringList exchangeFilesAwaitingRecord_;
    QSet<QString> pageCapturesImporting_;
    // A page capture waits for a record that could not be written: the
    // user hears it once, until a record is written again.
    void tellUnrecordedCaptures();
    bool toldRecordFailure_ = false;
    // A failed write is made again after a pause, without waiting for the
    // next change; the user heard its reason once.
    void retryRecordsLater();
    // Tells a failure of the records unless it was told since the last
    // success; with `retry`, the write is made again after a pause.
    void tellRecordFailure(const QString& message, bool retry);
    // Writes the delivery mark and the two recovery lists, adding the reason
    // of each failure to `messages`: whether the list was written, and
    // whether a write failed, which is worth making again.
    std::pair<bool, bool> writeRecords(QStringList& messages);
    QTimer* recordRetry_ = nullptr;
    std::chrono::milliseconds recordRetryPause_ {0};
    std::optional<QString> toldRecordWriteFailure_;

    // --- Restoring (AppControllerRestore.cpp) ---
    LastRunRecords lastRun_;
    static LastRunRecords::Read readRestore(const QString& path, const QString& root, const QStringList& leftovers);
    void receiveRestoreRead(LastRunRecords::Read read, bool quitting = false);
    // The records as read off the main thread, or why the file could not be
    // used. Unless `copiesAsGathered`, each record's copy is looked up again.
    void receiveRecoveryList(LastRunRecords::List list, bool copiesAsGathered, bool quitting = false);
    // The run ends while the last run's list is read: it is read to the end
    // (or awaited) and merged, so that the last write holds every record.
    void finishRestoreRead();
    // Starts decodes while cores are free and the decodes waiting for their
    // renders leave room.
    void startRestoreDecodes();
    void finishRestore(quint64 arrival, LastRunRecords::Outcome outcome, std::shared_ptr<void> decodeHold);
    // Lists the records whose outcome is already known.
    void listRestored();
    void deliverRestored(quint64 arrival, LastRunRecords::Pending& pending);
    // Once every record is in: what was not taken over goes, and a dropped record leaves the file.
    void endRestore();
    void scheduleRestoredLayout();
    // The page captures left over from the last run, once its list is in.
    void openLeftoverCaptures();

    // --- Opening images ---
    // What an import under way reports to; kept on the main thread so that
    // the worker holds no closure that might own a document.
    struct PendingImport {
        QUrl source;
        QString destination;
        quint64 arrival = 0;
        Origin origin = Origin::imported;
        bool showEditor = false;
        bool ephemeral = false;
        bool requiresInitialSave = false;
        bool scoped = false;
        std::shared_ptr<bool> shown;  // one per openURLs call
        Completion completion;
        DocumentCompletion documentCompletion;
    };
    QHash<QUuid, PendingImport> pendingImports_;
    // Set as the run terminates: imports still queued do not start, since
    // no image of theirs will be listed (the next start receives them again).
    std::shared_ptr<std::atomic<bool>> importsStopped_ = std::make_shared<std::atomic<bool>>(false);
    // Stops the imports and removes the private copies of those whose image
    // was never listed: nothing names them, and their captures come again.
    void abandonPendingImports();
    // Imports decode side by side but finish in the order they began: the
    // ones under way by arrival, and the results that wait for an earlier one.
    using ImportResult = std::variant<std::pair<DecodedImageAsset, FileVersion>, std::exception_ptr>;
    std::map<quint64, QUuid> importsUnderWay_;
    QHash<QUuid, std::pair<ImportResult, std::shared_ptr<void>>> importsDone_;
    void importDone(const QUuid& id, ImportResult result, std::shared_ptr<void> decodeHold);
    // Finished imports are listed in passes, each within a short budget on a
    // turn of its own, so a burst never holds the main thread (nor a quit)
    // for long; the change notice and the records are done once per pass,
    // the layout and the batch list a few times a second.
    static constexpr std::chrono::milliseconds importPassBudget {8};
    bool importPassScheduled_ = false;
    void scheduleImportPass();
    void finishImportPass();
    // What the pass reports once its records are written: completions and alerts.
    std::vector<std::function<void()>> afterImportPass_;
    // Images the pass listed that need no record: told delivered as the pass
    // ends, before their first renders start, so that no transfer copy of a
    // capture exists on disk while its delivery is not held.
    std::vector<std::function<void()>> deliveredInPass_;
    std::vector<std::function<void()>> firstRendersInPass_;
    // A burst lists thousands of images that need a record each, and every
    // write of the list names all of them: written a few times a second,
    // and the completions, which mark the captures delivered, wait for it.
    bool importRecordsOwed_ = false;
    void recordImportsSoon();
    // Writes the records owed, then reports the passes and writes the mark.
    void recordImports();
    // The cards and the batch list of every open image, for all the imports listed meanwhile.
    void layoutImports();
    // How often what grows with a burst is done during one.
    static constexpr std::chrono::milliseconds burstSpacing {250};
    // The batch list's part of layoutImports is done; the cards' part is owed.
    bool cardLayoutOwed_ = false;
    // Images listed since the cards were last laid out.
    int listedSinceLayout_ = 0;
    void layoutImportedCards();
    Pacer importRecordsPacer_ {this, burstSpacing, [this] {
                                   if (!terminating_) {
                                       recordImports();
                                   }
                               }};
    Pacer importLayoutPacer_ {this, burstSpacing, [this] { layoutImports(); }};

    // --- Recent images ---
    // recent-images.json could not be read at start: it is kept aside before
    // the first write, so its entries are never lost.
    bool recentImagesUnreadable_ = false;

    // --- Saving ---
    // Applies a finished write on the main thread: links the image to the file, or shows the failure.
    void finishWrite(const std::shared_ptr<ImageDocument>& document, const EditState& written, const QUrl& url,
                     qint64 bytes, const std::optional<FileVersion>& version, std::exception_ptr failure,
                     const std::function<void()>& completion);

    // --- Closing and removing images ---
    // Hands freed memory back to the system shortly after the last of a burst of removals.
    void releaseMemorySoon();
    QTimer* memoryRelease_ = nullptr;
    void showCloseConfirmation(const std::shared_ptr<ImageDocument>& document);
    void answerCloseConfirmation(const std::shared_ptr<ImageDocument>& document, int answer);

    // --- Recordings ---
    // Checks the recording's file again; an alert says why it cannot be used.
    bool usableVideo(const std::shared_ptr<VideoDocument>& video);
    // Runs the probe of a restored recording off the main thread; only its
    // result, back on the main thread, touches the card.
    void startRestoreProbe(const std::shared_ptr<VideoDocument>& video);
    void finishRestoreProbe(const std::weak_ptr<VideoDocument>& video, const VideoDescriptor* descriptor,
                            std::exception_ptr failure);


    Ports ports_;
    QString root_;
    PreferenceStore defaults_;
    bool isolated_ = false;
    // The screenshot watcher's test decodes, for the imports that follow them.
    std::shared_ptr<CaptureHandoff> captureHandoff_;
    std::unique_ptr<ScreenshotInbox> inbox_;
    std::unique_ptr<ScreenshotInbox> webInbox_;
    std::unique_ptr<VideoInbox> videoInbox_;
    // Made after the defaults it reads; gone before the watchers it drives.
    ReceivingSources receiving_ {*this, ports_.launchedAt.value_or(QDateTime::currentDateTime())};
    std::unique_ptr<WorkQueue> worker_;
    std::unique_ptr<CardsPort> overlays_;
    std::unique_ptr<BatchPort> batchSession_;
    QTimer* clockTimer_ = nullptr;
    bool terminating_ = false;
    // Paths start-up is importing: housekeeping must not delete them underneath.
    QSet<QString> importsInFlight_;
};
