/*
 * Drives a launched AppController through URL lists, import intents, open panels and drops, then
 * checks the documents, private copies, alerts and editor state that result. Most tests build an
 * Opening, write pictures under its home folder, start an import and wait in settled() before
 * looking at anything that arrives later. Fakes record what the controller tells its batch and
 * cards ports, while dialogs are answered from scripted lists. Two tests do without Opening: one
 * destroys its own controller in the middle of an import, and the last runs the QtDialogs file
 * panel and operates it from a timer.
 */
#include "AppTestSupport.h"

#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Files/FileVersion.h"
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Ports/BatchPort.h"
#include "Ports/CardsPort.h"
#include "Widgets/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reports an idle batch and keeps only what the tests ask about: how often documents were synced
// and which ids were offered for inclusion. The open flag is a plain field, so a test can change
// it after launch and before an import.
class FakeBatch final : public BatchPort {
public:
    bool isOpen() const override { return open; }
    bool running() const override { return false; }
    void opened() override {}
    void closed() override {}
    bool saving() const override { return false; }
    void cancel() override {}
    void syncDocuments() override { ++syncs; }
    void documentChanged(const QUuid&) override {}
    void documentRemoved(const QUuid&) override {}
    void includeImportedDocuments(const QSet<QUuid>& ids) override { included.push_back(ids); }
    void updatePauses() override {}

    bool open = false;
    int syncs = 0;
    // Holds one set per call, so a test can tell two documents offered together from two calls
    // with one document each.
    std::vector<QSet<QUuid>> included;
};

// Says that the cards are hidden whatever setHidden is told, which keeps the controller in the
// state where notifyHiddenCapture matters. Each notice is stored with its recording flag, in order
// of arrival.
class FakeCards final : public CardsPort {
public:
    bool hidden() const override { return true; }
    void setHidden(bool) override {}
    void update(bool) override {}
    void notifyHiddenCapture(const QUrl& url, bool recording) override { notices.emplace_back(url, recording); }

    std::vector<std::pair<QUrl, bool>> notices;
};

// A launched controller in an isolated data folder, with fakes for the
// batch panel and the cards that the tests can look into.
struct Opening {
    // The factories must be in place before the first controller() call, since the launch below
    // already works with the ports. They capture this, so an Opening has to stay where it was
    // built and must not be copied or moved.
    Opening() {
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.makeBatch = [this](AppController&) {
                auto fake = std::make_unique<FakeBatch>();
                // The raw pointer is taken before the return hands ownership to the controller.
                // From then on the fake lives as long as its new owner keeps it, and the test only
                // borrows it.
                batch = fake.get();
                return fake;
            };
            ports.makeCards = [this](AppController&) {
                auto fake = std::make_unique<FakeCards>();
                cards = fake.get();
                return fake;
            };
        };
        // EXPECT rather than ASSERT, because a fatal assertion returns from the enclosing function
        // with a value, which a constructor does not allow. A failed launch is therefore recorded
        // and the test body still runs.
        EXPECT_TRUE(controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
        // Tests write batch->open and read batch->syncs directly, so the session is forced into
        // being here; until its factory has run, batch is null.
        controller().batchSession();  // made on first use
    }

    AppController& controller() { return app.controller(); }
    // Only builds the path. Nothing exists there until png() or writeFile() puts it there.
    QString file(const QString& name) const { return app.home.path() + u"/pictures/"_s + name; }
    QString png(const QString& name, int width = 40, int height = 30) const {
        writePNG(file(name), width, height);
        return file(name);
    }
    // True at once when nothing was started, and true after failures too. It says that no import
    // is pending, not that one succeeded, so each test still has to check documents or alerts.
    bool settled() { return waitUntil([&] { return controller().importing == 0; }); }
    // Hidden files are listed as well, so a leftover under a dotted name would also show up when a
    // test expects the folder to be empty.
    QStringList originals() const {
        return QDir(app.root() + u"/originals"_s).entryList(QDir::Files | QDir::Hidden);
    }

    IsolatedApp app;
    // Both pointers are null until the factories run. Member initialisers finish before the
    // constructor body starts, so they cannot wipe what the launch fills in.
    FakeBatch* batch = nullptr;
    FakeCards* cards = nullptr;
};

// Rethrowing is the way to look inside an exception_ptr. An exception of another type gives
// nullopt, which compares unequal to any kind and so fails the expectation. The pointer must not
// be null, because rethrow_exception requires one that holds an exception.
std::optional<ImageFailure::Kind> imageFailureKind(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ImageFailure& image) {
        return image.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// fromLocalFile takes the text as a path. Parsing it as a URL instead would treat the # in a name
// such as "图 1 #%.png" as the start of a fragment and the % as an escape.
QUrl url(const QString& path) {
    return QUrl::fromLocalFile(path);
}

}  // namespace

TEST(Opening, importsAByteIdenticalPrivateCopyLinkedToItsSource) {
    Opening opening;
    AppController& controller = opening.controller();
    // The name mixes a non-ASCII character, a space, # and %, so a step that passes the path
    // through URL text without proper encoding would lose the file or change the document's name.
    const QString source = opening.png(u"图 1 #%.png"_s, 64, 48);
    std::vector<std::string> calls;
    std::shared_ptr<ImageDocument> reported;
    controller.openURLs(
        {url(source)}, Origin::imported, false, false, false,
        [&](std::exception_ptr failure) { calls.push_back(failure ? "completion failed" : "completion"); },
        [&](const AppController::DocumentResult& result) {
            calls.push_back("document");
            reported = std::get<std::shared_ptr<ImageDocument>>(result);
        });
    // The import is counted and its path registered before openURLs returns. That is why settled()
    // cannot finish too early, and why the path can be recognised as being under way.
    EXPECT_EQ(controller.importing, 1);
    EXPECT_TRUE(controller.importingURLs.contains(source));
    ASSERT_TRUE(opening.settled());

    // For a successful import the completion comes first, with a null failure, and the document
    // callback second.
    EXPECT_EQ(calls, (std::vector<std::string> {"completion", "document"}));
    ASSERT_EQ(controller.documents.size(), 1u);
    const auto& document = controller.documents.front();
    EXPECT_EQ(document, reported);
    EXPECT_EQ(document->name(), u"图 1 #%.png"_s);
    EXPECT_EQ(document->currentURL(), url(source));
    // The version is compared with a fresh read of the source, so this also shows that importing
    // did not alter the source file.
    EXPECT_EQ(document->fileVersion(), FileVersion::read(url(source)));
    EXPECT_EQ(document->scopedURL(), url(source));
    ASSERT_TRUE(document->bookmark().has_value());
    EXPECT_EQ(Bookmark::resolve(*document->bookmark()), (Bookmark::Resolution {source, false}));
    EXPECT_FALSE(document->requiresInitialSave());
    EXPECT_EQ(document->expiration().origin(), Origin::imported);
    EXPECT_EQ(document->asset().width, 64);

    // The private copy is named after the document's id, in upper case without braces, and ends in
    // .image whatever the source's extension was. A PNG therefore does not keep .png here.
    const QString copy = opening.app.root() + u"/originals/"_s +
                         document->id().toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
    EXPECT_EQ(document->asset().url, url(copy));
    EXPECT_EQ(readFile(copy), readFile(source));
    EXPECT_TRUE(controller.importingURLs.isEmpty());
    EXPECT_EQ(controller.overlayOrder, QList<QUuid> {document->id()});
    // Arrival numbers count from 1: nextOverlayArrival is 0 before anything arrives, and the first
    // document takes the next value.
    EXPECT_EQ(controller.overlayArrival.value(document->id()), 1u);
    EXPECT_EQ(opening.batch->syncs, 1);
    EXPECT_TRUE(controller.editorDocumentIDs.isEmpty());
    EXPECT_TRUE(opening.app.dialogs.alerts.empty());
}

TEST(Opening, sameFileTwiceInOneCallIsImportedOnceAndFoundOpenLater) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString source = opening.png(u"shot.png"_s);
    // A dot component and a doubled slash name the same file.
    const QString sameFile = opening.app.home.path() + u"/pictures/./sub/..//shot.png"_s;
    std::vector<std::exception_ptr> completions;
    controller.openURLs({url(source), url(sameFile)}, Origin::imported, false, false, false,
                        [&](std::exception_ptr failure) { completions.push_back(failure); });
    // The second is refused at once, while the first is still under way.
    ASSERT_EQ(completions.size(), 1u);
    // The refusal reaches the completion first because it needs no copy. The accepted URL answers
    // later, so completions[0] belongs to the second URL in the list and completions[1] to the
    // first.
    EXPECT_EQ(imageFailureKind(completions[0]), ImageFailure::Kind::invalid);
    ASSERT_TRUE(opening.settled());
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_FALSE(completions[1]);
    ASSERT_EQ(controller.documents.size(), 1u);
    // The refused duplicate used up no arrival number, so one import leaves the counter at 1.
    EXPECT_EQ(controller.nextOverlayArrival, 1u);

    std::shared_ptr<ImageDocument> found;
    controller.openURLs({url(sameFile)}, Origin::imported, true, false, false, {},
                        [&](const AppController::DocumentResult& result) {
                            found = std::get<std::shared_ptr<ImageDocument>>(result);
                        });
    // No wait is needed before this check: a file that is already open is answered inside
    // openURLs, without raising the importing count. The third argument is true here, which also
    // brings the found document into the editor.
    EXPECT_EQ(found, controller.documents.front());
    EXPECT_EQ(controller.importing, 0);
    EXPECT_EQ(controller.selected, found);
    EXPECT_EQ(controller.editorDocumentIDs, QList<QUuid> {found->id()});

    // Once the image is linked to another file, its first file is imported anew.
    found->setCurrentURL(url(opening.png(u"saved-as.png"_s)));
    // An open document is matched by its current URL, not by the file it first came from. With the
    // first document now linked to saved-as.png, shot.png matches nothing and is copied again.
    controller.openURLs({url(source)}, Origin::imported, false, false, false);
    ASSERT_TRUE(opening.settled());
    EXPECT_EQ(controller.documents.size(), 2u);
    // The relinked document keeps its own private copy, so the second import adds to the folder
    // instead of replacing a file in it.
    EXPECT_EQ(opening.originals().size(), 2);
    EXPECT_TRUE(opening.app.dialogs.alerts.empty());
}

TEST(Opening, ephemeralSourceGivesAnUnlinkedImageThatNeedsItsFirstSave) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString source = opening.png(u"web-capture.png"_s);
    for (int round = 0; round < 2; ++round) {
        // The fourth argument marks the source as one that will not last. The name is still taken
        // from it, but no URL, version or bookmark is kept, so the document has to be saved before
        // it has a file of its own.
        controller.openURLs({url(source)}, Origin::imported, false, true, false);
        // Waiting inside the loop keeps the two rounds apart. Started together, they would be
        // about the same path while it is still under way, which is a different case from opening
        // it again later.
        ASSERT_TRUE(opening.settled());
    }
    // Nothing links it to the temporary file, so the second opening imports it again.
    ASSERT_EQ(controller.documents.size(), 2u);
    for (const auto& document : controller.documents) {
        EXPECT_FALSE(document->currentURL().has_value());
        EXPECT_FALSE(document->fileVersion().has_value());
        EXPECT_FALSE(document->bookmark().has_value());
        EXPECT_TRUE(document->requiresInitialSave());
        EXPECT_EQ(document->name(), u"web-capture.png"_s);
    }
}

TEST(Opening, sourceRewrittenDuringTheCopyFailsAsChangedAndLeavesNoPrivateCopy) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString source = opening.png(u"busy.png"_s, 40, 30);
    // The hook runs once the private copy exists and turns the 40 by 30 source into one of 41 by
    // 30. The file then no longer matches the version that was copied, and the import has to give
    // up although the copy itself is readable.
    controller.afterPrivateCopy = [&](const QUrl& copied) { writePNG(copied.toLocalFile(), 41, 30); };
    std::vector<std::exception_ptr> failures;
    std::vector<std::exception_ptr> documentFailures;
    controller.openURLs(
        {url(source)}, Origin::screenshot, false, false, false,
        [&](std::exception_ptr failure) { failures.push_back(failure); },
        [&](const AppController::DocumentResult& result) {
            // std::get throws if the result holds a document instead of a failure, so a wrongly
            // successful import cannot slip through here.
            documentFailures.push_back(std::get<std::exception_ptr>(result));
        });
    ASSERT_TRUE(opening.settled());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(imageFailureKind(failures[0]), ImageFailure::Kind::changed);
    ASSERT_EQ(documentFailures.size(), 1u);
    EXPECT_EQ(imageFailureKind(documentFailures[0]), ImageFailure::Kind::changed);
    EXPECT_TRUE(controller.documents.empty());
    EXPECT_TRUE(opening.originals().isEmpty());
    EXPECT_TRUE(controller.importingURLs.isEmpty());
    // A caller with a completion hears of it there, not in an alert.
    EXPECT_TRUE(opening.app.dialogs.alerts.empty());
    // The origin is screenshot and the fake reports hidden cards, so a finished import would have
    // sent a notice. A failed one must not.
    EXPECT_TRUE(opening.cards->notices.empty());
}

TEST(Opening, theImageIsTheDecodeOfItsPrivateCopyHoweverTheSourceWasRead) {
    // A plain file is read once for its test decode and its copy; a link is
    // copied from the file; a copy that is not what was read is decoded itself.
    struct Case {
        const char* name;
        bool linked;
        bool copyReplaced;
        QSize expected;
    };
    const std::vector<Case> cases {
        {"plain file", false, false, QSize(64, 48)},
        {"link to the file", true, false, QSize(64, 48)},
        {"copy replaced before it is checked", false, true, QSize(50, 20)},
    };
    for (const Case& c : cases) {
        Opening opening;
        AppController& controller = opening.controller();
        const QString file = opening.png(u"picture.png"_s, 64, 48);
        QString source = file;
        if (c.linked) {
            source = opening.file(u"link.png"_s);
            ASSERT_TRUE(QFile::link(file, source)) << c.name;
        }
        if (c.copyReplaced) {
            // Only the copy is replaced, while the source keeps its version. The import therefore
            // succeeds, but the document must describe the 50 by 20 picture now in the copy, not
            // the 64 by 48 one read from the source.
            controller.afterPrivateCopy = [&](const QUrl&) {
                const QStringList copies = opening.originals();
                // A failed ASSERT inside a lambda leaves only the lambda. The import would then go
                // on with the copy unreplaced, and the size check further down would fail as well.
                ASSERT_EQ(copies.size(), 1);
                writePNG(opening.app.root() + u"/originals/"_s + copies.front(), 50, 20);
            };
        }
        controller.openURLs({url(source)}, Origin::screenshot, false, false, false);
        ASSERT_TRUE(opening.settled()) << c.name;
        ASSERT_EQ(controller.documents.size(), 1u) << c.name;
        const auto document = controller.documents.front();
        EXPECT_EQ(document->fileVersion(), FileVersion::read(url(source))) << c.name;
        const QString copy = document->asset().url.toLocalFile();
        if (!c.copyReplaced) {
            EXPECT_EQ(readFile(copy), readFile(file)) << c.name;
        }
        // Decoded afresh from the private copy on disk, independently of the controller, so size,
        // preview and first render are all compared with what the file really holds.
        const ImageAsset decoded = ImageAsset::load(document->asset().url);
        EXPECT_EQ(QSize(document->asset().width, document->asset().height), c.expected) << c.name;
        EXPECT_EQ(document->asset().preview, decoded.preview) << c.name;
        // The first render draws what the copy holds.
        ASSERT_TRUE(waitUntil([&] { return document->ready(); })) << c.name;
        // The reference render uses the document's own state, so the comparison does not depend on
        // what the default state contains.
        EXPECT_EQ(document->result()->bytes(), ImagePipeline::render(decoded, document->state(), {}).data) << c.name;
        EXPECT_TRUE(opening.app.dialogs.alerts.empty()) << c.name;
    }
}

TEST(Opening, badSourcesGiveAnAlertOfTheirNameAndMessage) {
    struct Case {
        const char* name;
        std::function<QString(Opening&)> prepare;  // the path to open
        QString expected;                           // the alert, after the file name and "："
    };
    const std::vector<Case> cases {
        {"not an image",
         [](Opening& o) {
             // The name ends in .png but the content is plain text, so the extension alone must
             // not be enough to accept a file.
             writeFile(o.file(u"notes.png"_s), "just some words");
             return o.file(u"notes.png"_s);
         },
         ImageFailure::invalid().errorDescription()},
        {"another image format",
         [](Opening& o) {
             // This is a well-formed picture that Qt can encode. It separates a format that is not
             // accepted from data that is no image, and the two have different messages.
             writeFile(o.file(u"old.bmp"_s), encodedImage(QImage(8, 8, QImage::Format_RGB32), "bmp"));
             return o.file(u"old.bmp"_s);
         },
         ImageFailure::unsupported().errorDescription()},
        {"past the size limit",
         [](Opening& o) {
             // A sparse file: large on paper, nothing written.
             const QString path = o.png(u"huge.png"_s);
             // One byte past the limit is the smallest size that must be refused. The file still
             // begins with a valid PNG, so only its length can be the reason.
             QFile(path).resize(ImageAsset::maximumFileBytes + 1);
             return path;
         },
         ImageFailure::tooLarge().errorDescription()},
    };
    for (const Case& c : cases) {
        Opening opening;
        AppController& controller = opening.controller();
        const QString path = c.prepare(opening);
        // No completion is passed, so the controller has to report the failure itself, both as an
        // alert and in errorMessage.
        controller.openURLs({url(path)}, Origin::imported, false, false, false);
        ASSERT_TRUE(opening.settled()) << c.name;
        // The name and the reason joined with the language's own colon.
        const QString told = VorLocalization::text(u"%1$@：%2$@"_s, {QFileInfo(path).fileName(), c.expected});
        EXPECT_EQ(opening.app.dialogs.alertTexts(), QStringList {told}) << c.name;
        EXPECT_EQ(controller.errorMessage, told) << c.name;
        EXPECT_TRUE(controller.documents.empty()) << c.name;
        EXPECT_TRUE(opening.originals().isEmpty()) << c.name;
        EXPECT_TRUE(controller.importingURLs.isEmpty()) << c.name;
    }
}

TEST(Opening, copyThatCannotBeWrittenFailsWithoutAnImage) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString source = opening.png(u"fine.png"_s);
    const QString originals = opening.app.root() + u"/originals"_s;
    ASSERT_TRUE(QDir(originals).removeRecursively());
    // A plain file now stands where the folder was, so no copy can be created below it. Unlike
    // removed write permission, this also stops an account that may write anywhere. It has to
    // happen after the launch, while the controller already counts on the folder.
    writeFile(originals, "not a folder");
    controller.openURLs({url(source)}, Origin::imported, false, false, false);
    ASSERT_TRUE(opening.settled());
    ASSERT_EQ(opening.app.dialogs.alerts.size(), 1u);
    // Only the beginning is compared. With an empty reason the format yields the file name and the
    // colon, and the text after that may differ between systems.
    EXPECT_TRUE(opening.app.dialogs.alertTexts().front().startsWith(
        VorLocalization::text(u"%1$@：%2$@"_s, {u"fine.png"_s, QString()})));
    EXPECT_TRUE(controller.documents.empty());
    // The import must not clear the obstacle away in order to make room for its folder.
    EXPECT_EQ(readFile(originals), "not a folder");
}

TEST(Opening, showingInTheEditorSelectsOnlyTheFirstFinishedImage) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString first = opening.png(u"a.png"_s);
    const QString second = opening.png(u"b.png"_s);
    controller.openURLs({url(first), url(second)}, Origin::imported, true, false, false);
    ASSERT_TRUE(opening.settled());
    ASSERT_EQ(controller.documents.size(), 2u);
    // The checks go by position in documents, not by file name, so they do not depend on which of
    // the two copies is finished first. Both join the editor's list, but only one is selected and
    // editing.
    EXPECT_EQ(controller.selected, controller.documents[0]);
    EXPECT_TRUE(controller.documents[0]->editing());
    EXPECT_FALSE(controller.documents[1]->editing());
    EXPECT_EQ(controller.editorDocumentIDs,
              (QList<QUuid> {controller.documents[0]->id(), controller.documents[1]->id()}));
    EXPECT_FALSE(controller.homePresented);
}

TEST(Opening, onlyScreenshotsTellTheHiddenCards) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString screenshot = opening.png(u"Screenshot 2024-05-01 at 10.00.00.png"_s);
    controller.openURLs({url(screenshot)}, Origin::screenshot, false, false, false);
    controller.openURLs({url(opening.png(u"imported.png"_s))}, Origin::imported, false, false, false);
    ASSERT_TRUE(opening.settled());
    ASSERT_EQ(controller.documents.size(), 2u);
    // The whole list is compared, so this also shows that imported.png caused no notice. The false
    // is the recording flag, since the capture is a still image.
    EXPECT_EQ(opening.cards->notices, (std::vector<std::pair<QUrl, bool>> {{url(screenshot), false}}));
}

TEST(Opening, emptyListsCallNothing) {
    Opening opening;
    AppController& controller = opening.controller();
    int calls = 0;
    controller.openURLs({}, Origin::imported, true, false, false, [&](std::exception_ptr) { ++calls; },
                        [&](const AppController::DocumentResult&) { ++calls; });
    controller.importURLs({}, AppController::ImportIntent::edit);
    // The completion is called for each URL, not for each call: two URLs gave two completions in
    // the duplicate test, so an empty list gives none. A caller cannot use it as a signal that the
    // call is over.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(controller.importing, 0);
    EXPECT_EQ(controller.nextOverlayArrival, 0u);
    EXPECT_EQ(controller.selected, nullptr);
    EXPECT_TRUE(opening.app.dialogs.alerts.empty());
}

TEST(Opening, importWithOneUnreadableFileAlertsOnceAndEditsTheFirstOtherInListOrder) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString broken = opening.file(u"broken.png"_s);
    // Starts like a PNG and then breaks off, so neither the name nor the first bytes give it away.
    writeFile(broken, "\x89PNG\r\n\x1a\n cut short");
    const QString second = opening.png(u"second.png"_s);
    const QString third = opening.png(u"third.png"_s);
    // The third is already open, so it completes first, before the second is even copied.
    controller.openURLs({url(third)}, Origin::imported, false, false, false);
    ASSERT_TRUE(opening.settled());
    const auto thirdDocument = controller.documents.front();

    controller.importURLs({url(broken), url(second), url(third)}, AppController::ImportIntent::edit);
    // The third file is already open and is found at once, yet nothing is selected. Which document
    // to show can only be decided when the whole list has finished, because an earlier entry may
    // still succeed.
    EXPECT_EQ(controller.selected, nullptr);
    ASSERT_TRUE(opening.settled());
    ASSERT_EQ(controller.documents.size(), 2u);
    // Position 1, because third.png was opened before and holds position 0. The order of documents
    // is the order of arrival, not that of the list being imported.
    const auto secondDocument = controller.documents[1];
    EXPECT_EQ(secondDocument->name(), u"second.png"_s);
    EXPECT_EQ(opening.app.dialogs.alertTexts(),
              QStringList {VorLocalization::text(u"%1$@：%2$@"_s, {u"broken.png"_s, ImageFailure::invalid().errorDescription()})});
    // In list order broken.png fails, second.png is the first to succeed and third.png comes after
    // it. Choosing by completion time would have selected third.png.
    EXPECT_EQ(controller.selected, secondDocument);
    // The editor's list also follows the order of the request, second before third, although
    // documents holds them the other way round.
    EXPECT_EQ(controller.editorDocumentIDs, (QList<QUuid> {secondDocument->id(), thirdDocument->id()}));
    ASSERT_FALSE(controller.recentImages.empty());
    EXPECT_EQ(controller.recentImages.front().documentID, secondDocument->id());
}

TEST(Opening, addingToTheBatchNeedsTheBatchPanelShownAndOpen) {
    struct Case {
        bool presented;
        bool open;
        bool included;
    };
    // All four combinations are run, since a panel can be presented with no open session and a
    // session can be open without its panel. Only the case where both are true passes the ids on.
    for (const Case c : {Case {true, true, true}, Case {false, false, false}, Case {true, false, false},
                         Case {false, true, false}}) {
        Opening opening;
        AppController& controller = opening.controller();
        controller.batchPresented = c.presented;
        opening.batch->open = c.open;
        controller.importURLs({url(opening.png(u"a.png"_s)), url(opening.png(u"b.png"_s))},
                              AppController::ImportIntent::addToBatch);
        ASSERT_TRUE(opening.settled());
        ASSERT_EQ(controller.documents.size(), 2u);
        // Either way they are cards, not editor images.
        EXPECT_EQ(controller.overlayOrder.size(), 2);
        EXPECT_TRUE(controller.editorDocumentIDs.isEmpty());
        EXPECT_EQ(controller.selected, nullptr);
        if (c.included) {
            // Both ids arrive in one set from one call, so the batch hears of the import as a
            // whole.
            EXPECT_EQ(opening.batch->included,
                      (std::vector<QSet<QUuid>> {{controller.documents[0]->id(), controller.documents[1]->id()}}));
        } else {
            EXPECT_TRUE(opening.batch->included.empty()) << c.presented << c.open;
        }
    }
}

TEST(Opening, openPanelAsksForSeveralImagesAndImportsTheChosenOnes) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString first = opening.png(u"one.png"_s);
    const QString second = opening.png(u"two.png"_s);
    opening.app.dialogs.duringOpenPanel = [&] { EXPECT_TRUE(controller.filePanelShown); };
    // Answers are used in order: nullopt stands for a cancelled panel, and the list stands for two
    // chosen files.
    opening.app.dialogs.openPanelAnswers = {std::nullopt, QStringList {first, second}};

    controller.openPanel();  // cancelled
    EXPECT_FALSE(controller.filePanelShown);
    EXPECT_EQ(controller.importing, 0);
    controller.openPanel();
    EXPECT_FALSE(controller.filePanelShown);
    ASSERT_TRUE(opening.settled());

    ASSERT_EQ(opening.app.dialogs.openPanels.size(), 2u);
    const DialogPort::OpenPanel& panel = opening.app.dialogs.openPanels.back();
    EXPECT_EQ(panel.title, VorLocalization::text(u"打开图片"_s)) << "a short title, not a sentence of help";
    EXPECT_EQ(panel.message, VorLocalization::text(u"打开图片，圈出重点或调整大小。"_s));
    EXPECT_EQ(panel.directory, opening.app.home.path()) << "no pictures folder: home, not the data folder";
    EXPECT_EQ(panel.mimeTypes, (QStringList {u"image/png"_s, u"image/jpeg"_s}));
    EXPECT_TRUE(panel.multipleSelection);
    ASSERT_EQ(controller.documents.size(), 2u);
    EXPECT_EQ(controller.selected, controller.documents[0]);
    EXPECT_EQ(controller.editorDocumentIDs.size(), 2);
}

TEST(Opening, openPanelStartsWhereCapturesAreNeverInTheDataFolder) {
    Opening opening;
    AppController& controller = opening.controller();
    const QString home = opening.app.home.path();
    const QString pictures = home + u"/Pictures"_s;
    const QString shots = home + u"/Shots"_s;
    QDir().mkpath(shots);
    // The folder has to exist, so that it is passed over because it lies in the data folder and
    // not merely because it is missing.
    QDir().mkpath(controller.root() + u"/incoming"_s);
    struct Case {
        const char* name;
        bool makePictures;
        std::optional<QString> watched;
        QString expected;
    };
    // The cases share one home folder and their order matters. Once Pictures has been made it
    // stays, so the case without it has to come first.
    const Case cases[] = {
        {"nothing watched, no pictures folder", false, std::nullopt, home},
        {"nothing watched", true, std::nullopt, pictures},
        {"the watched screenshot folder", true, shots, shots},
        {"the data folder's incoming is passed over", true, controller.root() + u"/incoming"_s, pictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.makePictures) {
            QDir().mkpath(pictures);
        }
        // Ends the previous case's watching, so that a case with nothing watched really starts
        // that way.
        controller.inbox().stop();
        if (c.watched) {
            controller.inbox().start(QUrl::fromLocalFile(*c.watched), true, std::nullopt);
        }
        EXPECT_EQ(controller.openPanelDirectory(), c.expected);
    }
    controller.inbox().stop();
}

TEST(Opening, aSecondFilePanelWhileOneIsShownAnswersCancelAtOnce) {
    Opening opening;
    AppController& controller = opening.controller();
    int innerPanels = 0;
    std::vector<std::optional<QStringList>> innerAnswers;
    // Runs while the first panel is still up, which is the moment a second request has to be
    // refused. It tries both ways in: showFilePanel with its own panel function, and
    // presentOpenPanel.
    opening.app.dialogs.duringOpenPanel = [&] {
        controller.showFilePanel(
            [&]() -> std::optional<QStringList> {
                ++innerPanels;
                // An empty list differs from nullopt, so if this function were run, its answer
                // could not be mistaken for the cancel that is expected.
                return QStringList {};
            },
            [&](const std::optional<QStringList>& chosen) { innerAnswers.push_back(chosen); });
        controller.presentOpenPanel(AppController::ImportIntent::addToBatch);
    };
    controller.presentOpenPanel(AppController::ImportIntent::edit);
    EXPECT_EQ(innerPanels, 0);
    EXPECT_EQ(innerAnswers, (std::vector<std::optional<QStringList>> {std::nullopt}));
    EXPECT_EQ(opening.app.dialogs.openPanels.size(), 1u);
    EXPECT_FALSE(controller.filePanelShown);
}

TEST(Opening, dropsOpenLocalFilesOrWriteImageDataIntoIncoming) {
    struct Case {
        const char* name;
        // Receives the case's own Opening because dropped files have to be written into that home
        // folder, which does not exist yet when the table is built.
        std::function<void(Opening&, QMimeData&)> fill;
        bool showEditor;
        int documents;
        bool linked;     // opened from the dropped file, else from a written copy
        bool selected;   // shown in the editor
        QString alert;
    };
    const QString dropMessage = VorLocalization::text(u"请拖入 PNG 或 JPEG 图片文件。"_s);
    QImage picture(12, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::vector<Case> cases {
        {"files, status item",
         [](Opening& o, QMimeData& d) { d.setUrls({url(o.png(u"a.png"_s)), url(o.png(u"b.png"_s))}); }, false, 2,
         true, false, {}},
        {"files, main window",
         [](Opening& o, QMimeData& d) { d.setUrls({url(o.png(u"a.png"_s)), url(o.png(u"b.png"_s))}); }, true, 2, true,
         true, {}},
        {"PNG data", [&](Opening&, QMimeData& d) { d.setData(u"image/png"_s, encodedImage(picture, "png")); }, true, 1,
         false, true, {}},
        {"JPEG data", [&](Opening&, QMimeData& d) { d.setData(u"image/jpeg"_s, encodedImage(picture, "jpeg")); },
         false, 1, false, false, {}},
        {"an image object", [&](Opening&, QMimeData& d) { d.setImageData(picture); }, false, 1, false, false, {}},
        {"files beside image data",
         [&](Opening& o, QMimeData& d) {
             // When a drop carries both forms, the file wins: one document, linked to a.png, and
             // nothing imported from the picture data beside it.
             d.setUrls({url(o.png(u"a.png"_s))});
             d.setData(u"image/png"_s, encodedImage(picture, "png"));
         },
         false, 1, true, false, {}},
        {"a web address only", [](Opening&, QMimeData& d) { d.setUrls({QUrl(u"https://example.com/a.png"_s)}); },
         false, 0, false, false, dropMessage},
        {"text", [](Opening&, QMimeData& d) { d.setText(u"hello"_s); }, true, 0, false, false, dropMessage},
        {"damaged PNG data", [](Opening&, QMimeData& d) { d.setData(u"image/png"_s, "\x89PNG broken"); }, false, 0,
         false, false,
         VorLocalization::text(u"%1$@：%2$@"_s, {VorLocalization::text(u"拖入的图片"_s) + u".png"_s,
                                                 ImageFailure::invalid().errorDescription()})},
    };
    for (const Case& c : cases) {
        Opening opening;
        AppController& controller = opening.controller();
        QMimeData data;
        c.fill(opening, data);
        controller.receive(data, c.showEditor);
        ASSERT_TRUE(opening.settled()) << c.name;
        ASSERT_EQ(int(controller.documents.size()), c.documents) << c.name;
        EXPECT_EQ(opening.app.dialogs.alertTexts(), c.alert.isEmpty() ? QStringList {} : QStringList {c.alert}) << c.name;
        EXPECT_EQ(controller.selected != nullptr, c.selected) << c.name;
        for (const auto& document : controller.documents) {
            EXPECT_EQ(document->currentURL().has_value(), c.linked) << c.name;
            EXPECT_EQ(document->requiresInitialSave(), !c.linked) << c.name;
            EXPECT_EQ(document->expiration().origin(), Origin::imported) << c.name;
        }
        // This applies to the PNG data, JPEG data and image object cases. They have no file of
        // their own, so one is written first and then opened as a source that is not linked.
        if (c.documents == 1 && !c.linked) {
            // Written into a folder of its own under incoming, and kept there.
            const QDir incoming(opening.app.root() + u"/incoming"_s);
            const QStringList folders = incoming.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            ASSERT_EQ(folders.size(), 1) << c.name;
            // Equal to its own upper-case form, so the folder's name contains no lower-case
            // letters.
            EXPECT_EQ(folders.front(), folders.front().toUpper()) << c.name;
            const QStringList files = QDir(incoming.filePath(folders.front())).entryList(QDir::Files);
            ASSERT_EQ(files.size(), 1) << c.name;
            EXPECT_EQ(controller.documents.front()->name(), files.front()) << c.name;
            // The private copy is byte for byte the file written to incoming, so the picture is
            // not encoded again between the two.
            EXPECT_EQ(readFile(controller.documents.front()->asset().url.toLocalFile()),
                      readFile(incoming.filePath(folders.front() + u'/' + files.front())))
                << c.name;
        }
    }
}

TEST(Opening, aCardsTransferCopyDroppedOnTheProgramOpensNothingNew) {
    for (const bool mainWindow : {true, false}) {
        SCOPED_TRACE(mainWindow ? "main window" : "canvas");
        Opening opening;
        AppController& controller = opening.controller();
        controller.openURLs({url(opening.png(u"a.png"_s)), url(opening.png(u"b.png"_s))}, Origin::screenshot, false,
                            false, false);
        ASSERT_TRUE(opening.settled());
        ASSERT_EQ(controller.documents.size(), 2u);
        // The second document is used so that simply selecting the first one in the list would not
        // pass the check at the end.
        const auto second = controller.documents[1];
        // A finished import is not enough here, because the transfer copy may be written later.
        // value() gives an empty URL for an id that is not in the map yet, hence the test for that
        // before looking at the disk.
        ASSERT_TRUE(waitUntil([&] {
            const QUrl copy = controller.transferURLs.value(second->id());
            return !copy.isEmpty() && QFileInfo::exists(copy.toLocalFile());
        }));

        // What a card's drag offers: its image's transfer copy.
        QMimeData data;
        data.setUrls({controller.transferURLs.value(second->id())});
        controller.receive(data, mainWindow);
        ASSERT_TRUE(opening.settled());
        EXPECT_EQ(controller.documents.size(), 2u) << "the copy was opened as a new image";
        EXPECT_TRUE(opening.app.dialogs.alertTexts().isEmpty());
        // On the main window it brings that image forward.
        EXPECT_EQ(controller.selected, mainWindow ? second : nullptr);
    }
}

TEST(Opening, focusingInTheBatchSelectsAndRemembersWithoutShowingTheEditor) {
    Opening opening;
    AppController& controller = opening.controller();
    controller.openURLs({url(opening.png(u"a.png"_s)), url(opening.png(u"b.png"_s))}, Origin::imported, false, false,
                        false);
    ASSERT_TRUE(opening.settled());
    const auto first = controller.documents[0];
    const auto second = controller.documents[1];
    controller.focusDocumentInBatch(first->id());
    controller.focusDocumentInBatch(second->id());
    // An id that belongs to no document is ignored: the selection stays on the second image, and
    // the recent list keeps two entries.
    controller.focusDocumentInBatch(QUuid::createUuid());
    EXPECT_EQ(controller.selected, second);
    EXPECT_TRUE(second->editing());
    EXPECT_FALSE(first->editing());
    EXPECT_TRUE(controller.editorDocumentIDs.isEmpty());
    EXPECT_TRUE(controller.homePresented);
    ASSERT_EQ(controller.recentImages.size(), 2u);
    // The most recently focused image comes first, so the list runs opposite to the order of the
    // calls.
    EXPECT_EQ(controller.recentImages[0].documentID, second->id());
    EXPECT_EQ(controller.recentImages[1].documentID, first->id());
}

TEST(Opening, controllerGoneBeforeTheImportFinishesCallsNothing) {
    // Opening is not used because this test has to end the controller's life while its home folder
    // and dialogs live on. The dialogs are lent by plain pointer, so app is declared outside the
    // inner scope and outlives the controller.
    IsolatedApp app;
    writePNG(app.home.path() + u"/a.png"_s);
    bool called = false;
    {
        AppController::Ports ports;
        ports.dialogs = &app.dialogs;
        AppController controller(std::move(ports));
        ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
        controller.openURLs({url(app.home.path() + u"/a.png"_s)}, Origin::imported, false, false, false,
                            [&](std::exception_ptr) { called = true; });
    }
    // Nothing ran the event loop between openURLs and the controller's destruction. Whatever the
    // import left queued is delivered now, when a late callback would set called or raise an
    // alert.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST(OpenPanelWindow, offersPngAndJpegFilesTogetherFromTheGivenFolder) {
    TestHome home;
    const QString folder = home.path() + u"/pictures"_s;
    writePNG(folder + u"/a.png"_s);
    writeFile(folder + u"/b.JPG"_s, encodedImage(QImage(4, 4, QImage::Format_RGB32), "jpeg"));
    writeFile(folder + u"/notes.txt"_s, "words");
    QtDialogs dialogs;
    QString title;
    QStringList filters;
    // Starts at a value other than the expected one, so the later check cannot pass unless the
    // timer really looked at a dialog.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString directory;
    // Acts as the person in front of the panel: looks at it and picks a file.
    QTimer person;
    // openPanel blocks until the dialog closes, so the answer has to come from a timer started
    // beforehand. It looks every 10 ms, since the dialog may not exist or be visible on the first
    // ticks.
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        // Stopped before the dialog is touched, so that a later tick cannot read or accept it a
        // second time.
        person.stop();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        directory = dialog->directory().absolutePath();
        dialog->selectFile(folder + u"/a.png"_s);
        // accept is protected in QFileDialog, but as a slot it can still be called by name through
        // the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    person.start();
    // Never left waiting: whatever is still shown after a while is closed.
    QTimer::singleShot(10000, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    const auto chosen =
        dialogs.openPanel({u"Pick"_s, u"A sentence of help."_s, folder, {u"image/png"_s, u"image/jpeg"_s}, true});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringList {folder + u"/a.png"_s});
    EXPECT_EQ(title, u"Pick"_s);
    // This mode lets several existing files be chosen, which is what the final true in the request
    // asks for.
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(directory, folder);
    // A single filter has to carry all the patterns. With one filter per type, a person would see
    // PNG or JPEG files but not both at once.
    ASSERT_EQ(filters.size(), 1);
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg"}) {
        EXPECT_TRUE(filters.front().contains(QLatin1String(pattern))) << filters.front().toStdString();
    }
}
