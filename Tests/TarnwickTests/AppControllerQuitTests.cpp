/*
 * Decides what becomes of a request to quit: granted, refused with an alert, or put off while
 * unsaved images are asked about. A fixture launches an isolated controller with a fake batch
 * panel and replaces the real termination with a counter. Tests open and edit images, queue the
 * dialog answers, request the quit and then read the counter, the alerts and the remaining
 * documents. Hooks that run while a dialog is up let a second request arrive in the middle of the
 * first. The last tests block the worker on purpose to show that a signal still ends the run.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Files/FileStore.h"
#include "Files/RecoveryRecord.h"
#include "Platform/WorkQueue.h"
#include "Localization/VorLocalization.h"
#include "Ports/BatchPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>
#include <optional>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;

namespace {

// A batch panel whose state the test sets; it counts the cancels it gets.
class FakeBatch final : public BatchPort {
public:
    bool isOpen() const override { return false; }
    bool running() const override { return running_; }
    void opened() override {}
    void closed() override {}
    bool saving() const override { return saving_; }
    // Clearing `running_` makes the job look stopped to whoever asks next, while the count still
    // shows how often a cancel was sent. `saving_` is left alone, so a cancel does not pretend
    // that a write has ended.
    void cancel() override {
        cancels += 1;
        running_ = false;
    }
    void syncDocuments() override {}
    void documentChanged(const QUuid&) override {}
    void documentRemoved(const QUuid&) override {}
    void includeImportedDocuments(const QSet<QUuid>&) override {}
    void updatePauses() override {}

    bool running_ = false;
    bool saving_ = false;
    int cancels = 0;
};

// A launched, isolated application with a fake batch panel, counting terminations.
class QuitFixture {
public:
    // The callbacks capture `this`, so a fixture must stay where it was built and not be copied or
    // moved. The port hook is installed before the controller is first used.
    QuitFixture() {
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.makeBatch = [this](AppController&) {
                auto made = std::make_unique<FakeBatch>();
                // The controller receives ownership; this plain pointer is just for looking in and
                // is valid no longer than the panel itself.
                batch = made.get();
                return made;
            };
        };
        // An `EXPECT` is used because fatal googletest assertions return from their function and
        // cannot be used in a constructor.
        EXPECT_TRUE(controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
        // `batch` stays null until the factory above has run, and tests reach through it without
        // checking.
        controller().batchSession();
        // Counting takes the place of ending the run, so a test can go on and notice a second
        // termination.
        controller().onTerminate = [this] { terminated += 1; };
    }

    AppController& controller() { return app.controller(); }

    // Opens the images one after the other, so the list keeps this order; each one ready.
    std::vector<std::shared_ptr<ImageDocument>> open(const QStringList& names, bool webCaptures = false) {
        std::vector<std::shared_ptr<ImageDocument>> opened;
        for (const QString& name : names) {
            const QString path = app.home.path() + (webCaptures ? u"/exchange/"_s : u"/pictures/"_s) + name;
            writePNG(path);
            // The size before the request tells the new image from earlier ones: with two open,
            // the wait is for a third that is also ready.
            const size_t before = controller().documents.size();
            controller().openURLs({QUrl::fromLocalFile(path)}, Origin::imported, false, webCaptures, webCaptures);
            EXPECT_TRUE(waitUntil([&] {
                return controller().documents.size() == before + 1 && controller().documents.back()->ready();
            }));
            // If nothing arrived, the result is shorter than `names`, and callers check its size
            // before indexing into it.
            if (controller().documents.size() == before + 1) {
                opened.push_back(controller().documents.back());
            }
        }
        return opened;
    }

    // Commits an edit so the image needs saving, and waits until it could be saved.
    static void edit(ImageDocument& document) {
        // One pixel less than the current width is a real change even when the image was edited
        // before. The new result is made afterwards, so the document has to be ready again before
        // a test reads its bytes or quits.
        document.change(editWithWidth(document.asset(), document.state().outputWidth - 1));
        EXPECT_TRUE(waitUntil([&] { return document.ready(); }));
    }

    IsolatedApp app;
    FakeBatch* batch = nullptr;
    int terminated = 0;
};

QStringList namesOf(const std::vector<std::shared_ptr<ImageDocument>>& documents) {
    QStringList names;
    for (const auto& document : documents) {
        names.append(document->name());
    }
    return names;
}

// Builds the expected message through the localization call with the file name filled in, so a
// comparison also proves which image was asked about.
QString question(const QString& name) {
    return VorLocalization::text(u"保存对“%1$@”的修改？"_s, {name});
}

// `arrange` runs once `open.png` is open and ready, directly before the quit is requested.
// `batchCancels` is the total number of cancels afterwards, including those sent by the
// termination steps.
struct QuitCase {
    const char* name;
    AppController::QuitSource source;
    std::function<void(QuitFixture&)> arrange;
    bool terminates;
    // The one alert shown, if any: its informative text, or the question's message.
    std::optional<QString> alert;
    int batchCancels;
};

}  // namespace

TEST(AppControllerQuit, decidesByWhatIsInProgress) {
    using Source = AppController::QuitSource;
    const auto edit = [](QuitFixture& f) { QuitFixture::edit(*f.controller().documents.front()); };
    // A granted quit cancels the batch once even when no job runs, which is why plain successes
    // expect 1 and refusals 0.
    const std::vector<QuitCase> cases {
        {"a saved image", Source::user, [](QuitFixture&) {}, true, std::nullopt, 1},
        {"file panel", Source::user, [](QuitFixture& f) { f.controller().filePanelShown = true; }, false,
         std::nullopt, 0},
        {"close sheet", Source::user, [](QuitFixture& f) { f.controller().closeConfirmationShown = true; }, false,
         std::nullopt, 0},
        {"crop open", Source::user, [](QuitFixture& f) { f.controller().cropEditingDocumentID = QUuid::createUuid(); },
         false, VorLocalization::text(u"请先应用或取消当前裁切，再退出。"_s), 0},
        {"batch copies being written", Source::user,
         [](QuitFixture& f) {
             // With both flags set, saving has to be looked at first. A job that is merely running
             // gets cancelled and the quit goes through, but here no cancel may be sent.
             f.batch->saving_ = true;
             f.batch->running_ = true;
         },
         false, VorLocalization::text(u"批量副本正在写入文件夹，请完成后再退出。"_s), 0},
        // Cancelled on the way, and again by the termination steps.
        {"batch job running", Source::user, [](QuitFixture& f) { f.batch->running_ = true; }, true, std::nullopt, 2},
        {"image saving", Source::user, [](QuitFixture& f) { f.controller().documents.front()->setSaving(true); },
         false, VorLocalization::text(u"图片正在保存，请完成后再退出。"_s), 0},
        {"crop wins over saving", Source::user,
         [](QuitFixture& f) {
             // Two obstacles at once must give one alert, and the open crop is the one named.
             f.controller().documents.front()->setSaving(true);
             f.controller().cropEditingDocumentID = QUuid::createUuid();
         },
         false, VorLocalization::text(u"请先应用或取消当前裁切，再退出。"_s), 0},
        {"unsaved image, question cancelled", Source::user,
         [&](QuitFixture& f) {
             // The edit makes the image unsaved and answer 2 is the cancel button, so this refusal
             // comes from the user and the text to compare is the question itself.
             edit(f);
             f.app.dialogs.answers = {2};
         },
         false, question(u"open.png"_s), 0},
        // A signal or the end of the session never waits on a question or an alert.
        {"signal while crop open", Source::signal,
         [](QuitFixture& f) { f.controller().cropEditingDocumentID = QUuid::createUuid(); }, true, std::nullopt, 1},
        {"signal with an unsaved image", Source::signal, edit, true, std::nullopt, 1},
        {"session end while saving", Source::sessionEnd,
         [](QuitFixture& f) { f.controller().documents.front()->setSaving(true); }, true, std::nullopt, 1},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps flags, counters and alerts from leaking into the next.
        QuitFixture f;
        ASSERT_EQ(f.open({u"open.png"_s}).size(), 1u);
        c.arrange(f);
        f.controller().requestQuit(c.source);
        // Nothing is waited for after the request, so these decisions have to be complete when
        // `requestQuit` returns.
        EXPECT_EQ(f.terminated, c.terminates ? 1 : 0);
        EXPECT_EQ(f.controller().isQuitting, c.terminates);
        EXPECT_EQ(f.batch->cancels, c.batchCancels);
        EXPECT_EQ(f.controller().documents.size(), 1u) << "quitting closes no image by itself";
        if (c.alert) {
            ASSERT_EQ(f.app.dialogs.alerts.size(), 1u);
            const DialogPort::Alert& shown = f.app.dialogs.alerts[0];
            // Questions carry their text in `message`, while refusals leave that empty and use
            // `informativeText`; this picks whichever was filled.
            EXPECT_EQ(shown.message.isEmpty() ? shown.informativeText : shown.message, *c.alert);
        } else {
            EXPECT_TRUE(f.app.dialogs.alerts.empty());
        }
        if (c.terminates) {
            // Termination also stops the watch on web captures, which shows as an inbox without a
            // directory.
            EXPECT_FALSE(f.controller().webInbox().directory().has_value());
        }
    }
}

TEST(AppControllerQuit, aGrantedQuitIsGrantedAgainAtOnce) {
    IsolatedApp app;
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    controller.requestQuit(AppController::QuitSource::user);
    // An open crop would normally refuse the quit with an alert. Set after the quit was granted,
    // it must change nothing: the reply is still `now` and no alert appears.
    controller.cropEditingDocumentID = QUuid::createUuid();
    EXPECT_EQ(controller.applicationShouldTerminate(AppController::QuitSource::user),
              AppController::TerminateReply::now);
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST(AppControllerQuit, asksAboutEachUnsavedImageInTurn) {
    struct Case {
        const char* name;
        std::deque<int> answers;  // 0 save, 1 don't save, 2 cancel
        QStringList asked;
        QStringList left;
        bool terminates;
    };
    // An image answered with "don't save" is closed at once, even if the quit is abandoned later:
    // with answers 1 and 2, `a.png` is gone while `b.png` and `c.png` stay. A dismissed alert, -1,
    // counts as a cancel, so the other two images are not asked about.
    const std::vector<Case> cases {
        {"don't save any", {1, 1, 1}, {u"a.png"_s, u"b.png"_s, u"c.png"_s}, {}, true},
        {"don't save the first, cancel at the second", {1, 2}, {u"a.png"_s, u"b.png"_s}, {u"b.png"_s, u"c.png"_s},
         false},
        {"dismissed", {-1}, {u"a.png"_s}, {u"a.png"_s, u"b.png"_s, u"c.png"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuitFixture f;
        const auto documents = f.open({u"a.png"_s, u"b.png"_s, u"c.png"_s});
        ASSERT_EQ(documents.size(), 3u);
        // Read before the edits, so the comparison at the end shows that discarding changes left
        // the file alone.
        const QByteArray fileBefore = readFile(f.app.home.path() + u"/pictures/a.png"_s);
        for (const auto& document : documents) {
            QuitFixture::edit(*document);
        }
        // Only the image asked about is held from running out while the question is up.
        QStringList held;
        // Runs while an alert is up and notes which documents are marked as in use. Because `held`
        // must equal the list of names asked, exactly one image may be marked per question.
        f.app.dialogs.whileAlert = [&](const DialogPort::Alert&) {
            for (const auto& document : f.controller().documents) {
                if (document->interacting()) {
                    held.append(document->name());
                }
            }
        };
        f.app.dialogs.answers = c.answers;
        f.controller().requestQuit(AppController::QuitSource::user);

        QStringList asked;
        for (const auto& alert : f.app.dialogs.alerts) {
            asked.append(alert.message);
            EXPECT_EQ(alert.informativeText, VorLocalization::text(u"退出前处理未保存的图片。"_s));
            EXPECT_EQ(alert.buttons, (QStringList {VorLocalization::text(u"保存"_s), VorLocalization::text(u"不保存"_s),
                                                   VorLocalization::text(u"取消"_s)}));
        }
        QStringList expected;
        for (const QString& name : c.asked) {
            expected.append(question(name));
        }
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(held, c.asked);
        EXPECT_EQ(namesOf(f.controller().documents), c.left);
        EXPECT_EQ(f.terminated, c.terminates ? 1 : 0);
        EXPECT_EQ(f.controller().isQuitting, c.terminates);
        // `documents` holds shared pointers, so images the controller has closed can still be
        // examined here.
        for (const auto& document : documents) {
            EXPECT_FALSE(document->questionShown());
        }
        EXPECT_EQ(readFile(f.app.home.path() + u"/pictures/a.png"_s), fileBefore) << "not saving writes nothing";
    }
}

TEST(AppControllerQuit, aSecondQuitAsksAgainFromTheFirstImageStillUnsaved) {
    QuitFixture f;
    const auto documents = f.open({u"a.png"_s, u"b.png"_s});
    ASSERT_EQ(documents.size(), 2u);
    for (const auto& document : documents) {
        QuitFixture::edit(*document);
    }
    // The first is not saved and the second is cancelled, so `a.png` is closed and `b.png` is left
    // unsaved.
    f.app.dialogs.answers = {1, 2};
    f.controller().requestQuit(AppController::QuitSource::user);
    ASSERT_EQ(f.app.dialogs.alerts.size(), 2u);

    // Clearing the alerts makes the next count cover the second round alone. A single answer is
    // queued because just one image is left to ask about.
    f.app.dialogs.alerts.clear();
    f.app.dialogs.answers = {1};
    f.controller().requestQuit(AppController::QuitSource::user);
    ASSERT_EQ(f.app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(f.app.dialogs.alerts[0].message, question(u"b.png"_s));
    EXPECT_TRUE(f.controller().documents.empty());
    EXPECT_EQ(f.terminated, 1);
}

TEST(AppControllerQuit, savingAnswersWriteEachImageAndThenQuit) {
    QuitFixture f;
    const auto linked = f.open({u"linked.png"_s});
    const auto captured = f.open({u"web-capture-1.png"_s}, true);
    ASSERT_EQ(linked.size(), 1u);
    ASSERT_EQ(captured.size(), 1u);
    // Only the linked image is edited; the capture needs saving without an edit because it has no
    // file of its own yet.
    QuitFixture::edit(*linked[0]);
    const QString linkedPath = f.app.home.path() + u"/pictures/linked.png"_s;
    const QString chosen = f.app.home.path() + u"/pictures/capture.png"_s;
    // The results are taken before quitting and after the edit has been worked in, so they are the
    // very bytes the two saves should write.
    const QByteArray linkedExport = linked[0]->result()->bytes();
    const QByteArray capturedExport = captured[0]->result()->bytes();
    // Two questions are answered with save but one panel answer is enough: the linked image goes
    // back to its own file.
    f.app.dialogs.answers = {0, 0};
    f.app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(chosen)};

    f.controller().requestQuit(AppController::QuitSource::user);
    // Saving can finish after the request has returned, so termination is waited for here.
    ASSERT_TRUE(waitUntil([&] { return f.terminated == 1; }));
    EXPECT_EQ(f.app.dialogs.alerts.size(), 2u);
    EXPECT_EQ(f.app.dialogs.savePanels.size(), 1u) << "only the image without a file asks where";
    EXPECT_EQ(readFile(linkedPath), linkedExport);
    EXPECT_EQ(readFile(chosen), capturedExport);
    EXPECT_EQ(f.controller().documents.size(), 2u) << "saved images are not closed, the run just ends";
}

TEST(AppControllerQuit, aCancelledSavePanelAbandonsQuitting) {
    QuitFixture f;
    const auto captured = f.open({u"web-capture-1.png"_s, u"web-capture-2.png"_s}, true);
    ASSERT_EQ(captured.size(), 2u);
    // Starts as false so that the test also fails if the panel hook does not run.
    bool refusedWhileUp = false;
    f.app.dialogs.whileSavePanel = [&](const DialogPort::SavePanel&) {
        // Quitting again while the panel is up is refused without a word.
        const size_t alerts = f.app.dialogs.alerts.size();
        refusedWhileUp = f.controller().applicationShouldTerminate(AppController::QuitSource::user) ==
                             AppController::TerminateReply::cancel &&
                         f.app.dialogs.alerts.size() == alerts;
    };
    // No answer is queued for the save panel, which stands for the user cancelling it. That must
    // stop the whole quit: the second capture is not asked about, leaving one alert and one panel.
    f.app.dialogs.answers = {0};
    f.controller().requestQuit(AppController::QuitSource::user);
    // Lets queued events run, so a termination or question that was merely delayed would show up
    // in the counts below.
    QCoreApplication::processEvents();

    EXPECT_TRUE(refusedWhileUp);
    EXPECT_EQ(f.app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(f.app.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(f.terminated, 0);
    EXPECT_FALSE(f.controller().isQuitting);
    EXPECT_EQ(f.controller().documents.size(), 2u);
    EXPECT_FALSE(f.controller().filePanelShown);
}

TEST(AppControllerQuit, aSignalWhileAQuestionOrPanelIsUpEndsTheRunAndItsAnswerDoesNothing) {
    struct Case {
        const char* name;
        int answer;
        bool signalDuringPanel;
    };
    const std::vector<Case> cases {
        {"question answered don't save", 1, false},
        {"question answered save", 0, false},
        {"save panel answered with a file", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuitFixture f;
        const auto captured = f.open({u"web-capture-1.png"_s}, true);
        ASSERT_EQ(captured.size(), 1u);
        // Called from inside a dialog hook, so the signal arrives while the user's own request is
        // still waiting further up the call stack. When the hook returns, the queued answer
        // reaches a quit that has already been overtaken.
        const auto signal = [&] { f.controller().requestQuit(AppController::QuitSource::signal); };
        if (c.signalDuringPanel) {
            f.app.dialogs.whileSavePanel = [&](const DialogPort::SavePanel&) { signal(); };
        } else {
            f.app.dialogs.whileAlert = [&](const DialogPort::Alert&) { signal(); };
        }
        const QString chosen = f.app.home.path() + u"/pictures/late.png"_s;
        f.app.dialogs.answers = {c.answer};
        f.app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(chosen)};
        f.controller().requestQuit(AppController::QuitSource::user);
        QCoreApplication::processEvents();

        // Exactly one termination is expected: the outer request must not end the run a second
        // time when its dialog returns.
        EXPECT_EQ(f.terminated, 1);
        EXPECT_EQ(f.controller().documents.size(), 1u) << "the answer comes too late to close it";
        // In the alert cases even an answer of save opens no panel, because the signal came before
        // the answer.
        EXPECT_EQ(f.app.dialogs.savePanels.size(), c.signalDuringPanel ? 1u : 0u);
        EXPECT_FALSE(captured[0]->saving());
        EXPECT_FALSE(QFileInfo::exists(chosen)) << "nothing is written once the run has ended";
    }
}

TEST(AppControllerQuit, aSignalDoesNotWaitForeverForAStuckWorker) {
    QuitFixture f;
    const auto captured = f.open({u"web-capture-1.png"_s}, true);
    ASSERT_EQ(captured.size(), 1u);
    // Something the worker reads never answers, until the test lets it go.
    std::promise<void> release;
    // The shared future is copied into the job, so the job does not depend on a local variable
    // while it blocks the worker.
    std::shared_future<void> released = release.get_future().share();
    f.controller().worker().submit([released] { released.wait(); });
    // With the old list removed, the one read below must have been written during the quit. It
    // also cannot have come from the blocked worker.
    ASSERT_TRUE(QFile::remove(f.controller().root() + u"/recovery.json"_s));
    std::optional<int> endedWith;
    // Records the status in place of ending the process, which would take the test program down
    // with it.
    f.controller().endProcessNow = [&](int status) { endedWith = status; };

    f.controller().requestQuit(AppController::QuitSource::signal);
    EXPECT_EQ(endedWith, std::optional(0));
    // The work is on disk for the next start.
    const auto records = RecoveryRecord::decodeList(readFile(f.controller().root() + u"/recovery.json"_s));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, captured[0]->id());
    // Frees the worker before the fixture is torn down.
    release.set_value();
}

TEST(AppControllerQuit, aSignalThatGivesUpOnAStuckWriteLeavesNoHalfWrittenFile) {
    QuitFixture f;
    const QString folder = f.app.home.path() + u"/chosen"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QUrl copy = QUrl::fromLocalFile(folder + u"/a-批量.png"_s);
    // The disk holding the folder stops answering in the middle of a copy.
    std::promise<void> writing;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // `writing` is captured by reference and therefore has to outlive the job; the drain at the
    // end of the test sees to that.
    f.controller().worker().submit([copy, released, &writing] {
        // Once released, the write may find its temporary file gone and throw. That failure is
        // expected, so it is kept inside the job.
        try {
            FileStore::write(QByteArray(1 << 20, 'x'), copy, std::nullopt, [&] {
                writing.set_value();
                released.wait();
            });
        } catch (...) {
        }
    });
    // Waits until the write has really begun; a signal sent earlier could find no unfinished file
    // to deal with.
    writing.get_future().wait();
    std::optional<int> endedWith;
    f.controller().endProcessNow = [&](int status) { endedWith = status; };

    f.controller().requestQuit(AppController::QuitSource::signal);
    EXPECT_EQ(endedWith, std::optional(0));
    // Hidden and system entries are listed too, because a temporary file could carry a name that a
    // plain listing leaves out.
    const auto left = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    EXPECT_EQ(left(), QStringList {}) << "a half-written file stays behind when the process ends now";
    release.set_value();
    std::promise<void> drained;
    auto done = drained.get_future();
    // The queue runs jobs in order, so this one finishes after the released write, and the folder
    // is then read in its final state.
    f.controller().worker().submit([&drained] { drained.set_value(); });
    done.wait();
    EXPECT_EQ(left(), QStringList {}) << "the write let go renamed a temporary already removed";
}
