#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Files/FileVersion.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/WorkQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;
using DocumentFixtures::HandClock;

namespace {

// Hidden and system entries are listed too, so that a leftover temporary file shows up even under
// a dot name. Folders are left out, and sorting by name makes the result comparable with a literal
// list.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The name a panel should propose: "shot" and "jpg" give "shot-已处理.jpg" where the text is not
// translated. The stem stays outside the translated text, so an empty stem gives the bare suffix,
// which the test of long names relies on.
QString proposal(const QString& stem, const char* extension) {
    return stem + VorLocalization::text(u"-已处理.%1$@"_s, {QString::fromLatin1(extension)});
}

QString changedText() {
    return ImageFailure::changed().errorDescription();
}

using DocumentFixtures::withFormat;

// A launched, isolated application; images come from the test home's "pictures" folder.
class Saving : public ::testing::Test {
public:
    // The clock goes in before the launch and before an image is opened, so that documents count
    // their time by the hand-moved clock. A failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        controller().documentClock = clock.function();
        ASSERT_TRUE(controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    }

    AppController& controller() { return app.controller(); }
    // Builds the path and creates nothing. A test that saves here without having put a file in the
    // folder first must make the folder itself.
    QString picture(const QString& name) const { return app.home.path() + u"/pictures/"_s + name; }

    // Opens an image the way the user opens a file, or (webCapture) the way a
    // page capture arrives: without a file of its own. Waits for its export.
    std::shared_ptr<ImageDocument> open(const QString& path, bool webCapture = false) {
        // A file already there is kept, so a test can lay down its own content first, such as a
        // JPEG or a larger image.
        if (!QFileInfo::exists(path)) {
            writePNG(path);
        }
        // Stays null when the result holds something other than a document.
        std::shared_ptr<ImageDocument> opened;
        bool finished = false;
        controller().openURLs({QUrl::fromLocalFile(path)}, Origin::imported, false, webCapture, webCapture, {},
                              [&](const AppController::DocumentResult& result) {
                                  finished = true;
                                  if (const auto* document = std::get_if<std::shared_ptr<ImageDocument>>(&result)) {
                                      opened = *document;
                                  }
                              });
        // The callback alone is not enough, because a save needs the export that follows it. A
        // failed open ends the wait at once with a null document, and the next expectation reports
        // it without running into the timeout.
        EXPECT_TRUE(waitUntil([&] { return finished && (!opened || opened->ready()); })) << path.toStdString();
        EXPECT_TRUE(opened) << path.toStdString();
        return opened;
    }

    // The file lies in the exchange folder, apart from the pictures, so listings of the pictures
    // folder do not contain it. The document it yields has no current URL and requires an initial
    // save.
    std::shared_ptr<ImageDocument> openWebCapture(const QString& name = u"web-capture-page.png"_s) {
        return open(app.home.path() + u"/exchange/"_s + name, true);
    }

    // Commits an edit and waits for its export, so that the image is ready to save.
    void edit(ImageDocument& document, const EditState& state) {
        // A fatal assertion in here leaves this helper alone; the calling test carries on after
        // it.
        document.change(state);
        ASSERT_TRUE(waitUntil([&] { return document.ready(); }));
    }
    // Asks for one pixel less than the current output width, so repeated calls keep making new
    // states: from 40 to 39, then to 38.
    void edit(ImageDocument& document) { edit(document, editWithWidth(document.asset(), document.state().outputWidth - 1)); }

    // Saves and waits for the write to finish; the count of completions.
    int saveAndWait(const std::shared_ptr<ImageDocument>& document, bool asNew = false) {
        // A count rather than a flag, so that a completion called twice would be noticed. It stays
        // 0 when the panel is cancelled or the write fails. A save that never starts leaves
        // saving() false, and the wait ends at once.
        int completed = 0;
        controller().save(document, asNew, [&completed] { completed += 1; });
        EXPECT_TRUE(waitUntil([&] { return !document->saving(); }));
        return completed;
    }

    // Declared before the application and therefore destroyed after it, since the controller holds
    // a function made from this clock.
    HandClock clock;
    IsolatedApp app;
};

}  // namespace

// A clean image has nothing to write, so a plain save merely completes, while a save under a new
// name has to ask even then.
TEST_F(Saving, cleanImageWithItsFileCompletesAtOnceWhileSaveAsAsks) {
    const QString path = picture(u"clean.png"_s);
    const auto document = open(path);
    ASSERT_TRUE(document);
    const QByteArray before = readFile(path);

    int completed = 0;
    controller().save(document, false, [&completed] { completed += 1; });
    // There is no wait before this check: the completion must have run inside the call to save.
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(document->saving());
    EXPECT_TRUE(app.dialogs.savePanels.empty());

    // No answer is queued, so the panel is cancelled and the count stays at the 1 left by the
    // first save.
    controller().save(document, true, [&completed] { completed += 1; });
    ASSERT_EQ(app.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(completed, 1) << "a cancelled panel completes nothing";
    EXPECT_FALSE(controller().filePanelShown);
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST_F(Saving, writesInPlaceOnlyOverItsOwnWritableFileOfTheSameType) {
    struct Case {
        const char* name;
        const char* file;
        // Runs after the image is open and before the save, to bring the image or its file into
        // the state the case is about.
        std::function<void(Saving&, ImageDocument&, const QString&)> arrange;
        // True when the save must go through without a panel. The two fields below are compared
        // just for the other cases.
        bool inPlace;
        bool jpegPanel;
        QString proposedName;
    };
    const auto editOnly = [](Saving& test, ImageDocument& document, const QString&) { test.edit(document); };
    const std::vector<Case> cases {
        {"edited PNG", "shot.png", editOnly, true, false, {}},
        {"upper-case extension", "SHOT.PNG", editOnly, true, false, {}},
        {"edited JPEG named .jpeg", "photo.jpeg", editOnly, true, false, {}},
        {"edited JPEG named .jpg", "photo.jpg", editOnly, true, false, {}},
        {"switched to JPEG", "shot.png",
         [](Saving& test, ImageDocument& document, const QString&) {
             // The linked file is still named .png, so JPEG bytes do not belong in it and the
             // panel has to propose a .jpg name.
             test.edit(document, withFormat(document, ImageFormat::jpeg));
         },
         false, true, proposal(u"shot"_s, "jpg")},
        {"read-only file", "locked.png",
         [](Saving& test, ImageDocument& document, const QString& path) {
             test.edit(document);
             // Write permission goes after the image was opened and edited, so what counts is the
             // file's mode at the time of the save.
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
         },
         false, false, proposal(u"locked"_s, "png")},
        {"clean image whose file was deleted", "gone.png",
         [](Saving&, ImageDocument&, const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, false, false,
         proposal(u"gone"_s, "png")},
        {"a folder now stands at the file's path", "moved.png",
         [](Saving& test, ImageDocument& document, const QString& path) {
             test.edit(document);
             // The file has to go first, because a folder cannot be made where a file stands.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkpath(path));
         },
         false, false, proposal(u"moved"_s, "png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.dialogs.savePanels.clear();
        const QString path = picture(QString::fromLatin1(c.file));
        const bool photo = path.endsWith(u".jpeg"_s) || path.endsWith(u".jpg"_s);
        // open() would fill a missing file with PNG data whatever its name, so the JPEG cases
        // write real JPEG content beforehand.
        if (photo) {
            QImage pixels(40, 30, QImage::Format_RGB32);
            pixels.fill(Qt::darkCyan);
            writeFile(path, encodedImage(pixels, "jpeg"));
        }
        const auto document = open(path);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->state().format, photo ? ImageFormat::jpeg : ImageFormat::png);
        c.arrange(*this, *document, path);
        // Taken before the save, to show that the bytes exported earlier are what lands on disk
        // and that the state belonging to them becomes the saved one.
        const QByteArray exported = document->result()->bytes();
        const EditState state = document->state();

        const int completed = saveAndWait(document);
        if (c.inPlace) {
            EXPECT_TRUE(app.dialogs.savePanels.empty());
            EXPECT_EQ(completed, 1);
            EXPECT_EQ(readFile(path), exported);
            // The document must remember the version of the file it has just written. With the
            // older one, its next save would look like writing over a change made elsewhere.
            EXPECT_EQ(document->fileVersion(), FileVersion::read(QUrl::fromLocalFile(path)));
            EXPECT_EQ(document->savedState(), state);
            EXPECT_FALSE(document->needsSaving());
        } else {
            ASSERT_EQ(app.dialogs.savePanels.size(), 1u);
            EXPECT_EQ(app.dialogs.savePanels[0].jpeg, c.jpegPanel);
            EXPECT_EQ(app.dialogs.savePanels[0].proposedName, c.proposedName);
            EXPECT_EQ(completed, 0);
        }
        EXPECT_TRUE(app.dialogs.alerts.empty());
        // Closes the card before the next case, which may use the same path: "shot.png" occurs
        // twice in the table.
        controller().remove(document);
    }
}

TEST_F(Saving, panelForAnImageWithoutAFileStartsInTheDataFolder) {
    const auto document = openWebCapture(u"web-capture-page.png"_s);
    ASSERT_TRUE(document);
    bool shownWhileUp = false;
    // The flag can be seen set from inside the panel alone, because save returns after the panel
    // has closed and the flag is down again by then.
    app.dialogs.whileSavePanel = [&](const DialogPort::SavePanel&) { shownWhileUp = controller().filePanelShown; };
    int completed = 0;
    controller().save(document, false, [&completed] { completed += 1; });

    ASSERT_EQ(app.dialogs.savePanels.size(), 1u);
    const DialogPort::SavePanel& panel = app.dialogs.savePanels[0];
    // This holds for an isolated run. SavingStartFolder covers the choice of folder outside one.
    EXPECT_EQ(panel.directory, app.root());
    EXPECT_EQ(panel.proposedName, proposal(u"web-capture-page"_s, "png"));
    EXPECT_FALSE(panel.jpeg);
    EXPECT_TRUE(panel.canCreateFolders);
    EXPECT_TRUE(shownWhileUp);
    EXPECT_FALSE(controller().filePanelShown);
    EXPECT_EQ(completed, 0);
}

TEST_F(Saving, anImageCannotRunOutWhileItsPanelIsUp) {
    const auto document = open(picture(u"screen.png"_s));
    ASSERT_TRUE(document);
    // The image is clean, so unsaved changes cannot be what keeps it alive below.
    ASSERT_FALSE(document->needsSaving());
    bool heldWhileUp = false;
    // Runs while the panel is up, inside the call to save. The tick after the clock's jump is the
    // moment at which the image would run out if the panel did not hold it.
    app.dialogs.whileSavePanel = [&](const DialogPort::SavePanel&) {
        heldWhileUp = document->interacting();
        // Far past the countdown: the image must still be there to be saved.
        clock.advance(2 * ImageDocument::countdownSeconds);
        controller().tick();
    };
    const QString chosen = picture(u"copy.png"_s);
    app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(chosen)};
    EXPECT_EQ(saveAndWait(document, true), 1);

    ASSERT_EQ(app.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(app.dialogs.savePanels[0].proposedName, proposal(u"screen"_s, "png"));
    // Titled from the program's own texts, so that Qt's English default never shows.
    EXPECT_EQ(app.dialogs.savePanels[0].title, VorLocalization::text(u"另存为"_s));
    EXPECT_TRUE(heldWhileUp);
    EXPECT_FALSE(document->questionShown());
    EXPECT_EQ(controller().documents.size(), 1u);
    EXPECT_EQ(readFile(chosen), document->result()->bytes());
}

TEST_F(Saving, longNamesAreShortenedSoTheProposalStaysWritable) {
    // 80 three-byte characters: 240 bytes, already close to the file system's limit.
    const QString stem = QString(80, QChar(0x622A));
    const auto document = openWebCapture(stem + u".png"_s);
    ASSERT_TRUE(document);
    controller().save(document, false);
    ASSERT_EQ(app.dialogs.savePanels.size(), 1u);
    const QString proposed = app.dialogs.savePanels[0].proposedName;
    // The suffix and extension must survive whole; shortening may take characters from the stem
    // alone.
    EXPECT_TRUE(proposed.endsWith(proposal(QString(), "png")));
    // Compares encoded bytes, because the file system's limit counts those: 80 characters look far
    // from 255, yet they already take 240 bytes.
    EXPECT_LE(QFile::encodeName(proposed).size(), 255);
    // What remains without the suffix must be a leading part of the stem. A cut through the middle
    // of a character's bytes would not match it.
    EXPECT_TRUE(stem.startsWith(proposed.left(proposed.size() - proposal(QString(), "png").size())));
}

TEST_F(Saving, firstSaveLinksTheImageAndTheNextOneWritesInPlace) {
    const auto document = openWebCapture();
    ASSERT_TRUE(document);
    const QString chosen = picture(u"kept.png"_s);
    // No image was opened from this folder, so it does not exist yet, and a write into a missing
    // folder fails.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(chosen).path()));
    app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(chosen)};
    const QByteArray exported = document->result()->bytes();

    EXPECT_EQ(saveAndWait(document), 1);
    EXPECT_EQ(readFile(chosen), exported);
    EXPECT_EQ(document->name(), u"kept.png"_s);
    EXPECT_EQ(document->currentURL(), QUrl::fromLocalFile(chosen));
    EXPECT_EQ(document->fileVersion(), FileVersion::read(QUrl::fromLocalFile(chosen)));
    EXPECT_TRUE(document->bookmark().has_value());
    EXPECT_FALSE(document->requiresInitialSave());
    EXPECT_FALSE(document->needsSaving());
    EXPECT_EQ(document->notice(),
              VorLocalization::text(u"已保存 · %1$@"_s, {ImageFailure::bytes(QFileInfo(chosen).size())}));

    // Without a new edit the second save would find a clean image and complete without writing.
    edit(*document);
    const QByteArray second = document->result()->bytes();
    EXPECT_EQ(saveAndWait(document), 1);
    EXPECT_EQ(app.dialogs.savePanels.size(), 1u) << "the second save asks nothing";
    EXPECT_EQ(readFile(chosen), second);
    // The capture itself lies in another folder, so a second name here could come only from the
    // two writes.
    EXPECT_EQ(namesIn(QFileInfo(chosen).path()), QStringList {u"kept.png"_s});
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST_F(Saving, replacingAFileNotOpenAnywhereThroughThePanelSucceeds) {
    const QString existing = picture(u"older.png"_s);
    // An image of another size, so its bytes differ from those about to replace it. Choosing an
    // existing file is not refused in itself; what is refused is one linked to another card or one
    // that changes after the choice.
    writePNG(existing, 12, 12);
    const auto document = openWebCapture();
    ASSERT_TRUE(document);
    app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(existing)};
    EXPECT_EQ(saveAndWait(document), 1);
    EXPECT_EQ(readFile(existing), document->result()->bytes());
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST_F(Saving, refreshesOnlyAnImageAlreadyInTheRecentList) {
    const auto recent = open(picture(u"recent.png"_s));
    const auto other = open(picture(u"other.png"_s));
    const auto unlisted = openWebCapture();
    ASSERT_TRUE(recent && other && unlisted);
    // The later edit goes to the front of the list. With `other` in front, the save of `recent`
    // below has to move its entry as well as rename it.
    controller().edit(recent);
    controller().edit(other);
    ASSERT_EQ(controller().recentImages.size(), 2u);
    ASSERT_EQ(controller().recentImages.front().documentID, other->id());

    const QString renamed = picture(u"renamed.png"_s);
    const QString unlistedPath = picture(u"unlisted.png"_s);
    // Answers are used up in order, one for each panel: the first for the save under a new name,
    // the second for the capture's first save.
    app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(renamed), QUrl::fromLocalFile(unlistedPath)};
    ASSERT_EQ(saveAndWait(recent, true), 1);
    ASSERT_EQ(saveAndWait(unlisted), 1);

    ASSERT_EQ(controller().recentImages.size(), 2u) << "saving alone makes no image recent";
    const RecentImage& front = controller().recentImages.front();
    // The entry is found by the document's id, so its name, URL and bookmark follow the image to
    // the new file while the list keeps its length of two.
    EXPECT_EQ(front.documentID, recent->id());
    EXPECT_EQ(front.name, u"renamed.png"_s);
    EXPECT_EQ(front.url, QUrl::fromLocalFile(renamed));
    EXPECT_EQ(front.bookmark, recent->bookmark());
}

TEST_F(Saving, anEditDuringTheWriteStaysUnsaved) {
    const QString path = picture(u"busy.png"_s);
    const auto document = open(path);
    ASSERT_TRUE(document);
    edit(*document);
    const QByteArray written = document->result()->bytes();
    const EditState savedEdit = document->state();

    int completed = 0;
    controller().save(document, false, [&completed] { completed += 1; });
    EXPECT_TRUE(document->saving());
    // Comes straight after the request, before the wait below lets the finished write report back.
    // The document then holds a state newer than the one being written.
    document->change(editWithWidth(document->asset(), savedEdit.outputWidth - 1));
    ASSERT_TRUE(waitUntil([&] { return !document->saving(); }));

    EXPECT_EQ(completed, 1);
    EXPECT_EQ(readFile(path), written);
    // The saved state is the one whose bytes were written, not the current one; that difference is
    // what keeps needsSaving() true.
    EXPECT_EQ(document->savedState(), savedEdit);
    EXPECT_TRUE(document->needsSaving());
    EXPECT_EQ(document->notice(), VorLocalization::text(u"此版本已保存；还有新的修改未保存。"_s));
}

TEST(SavingNotice, namesTheWrittenSizeInChinese) {
    RUN_IN_OWN_PROCESS();
    IsolatedApp app;
    // Set before the controller is first asked for, so that its texts come up in this language
    // from the start.
    app.home.useLanguage(u"zh-Hans"_s);
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    const QString path = app.home.path() + u"/pictures/chinese.png"_s;
    writePNG(path, 300, 200);
    controller.openURLs({QUrl::fromLocalFile(path)}, Origin::imported, false, false, false);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1 && controller.documents[0]->ready(); }));
    const auto document = controller.documents[0];
    document->change(editWithWidth(document->asset(), 150));
    ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
    controller.save(document, false);
    ASSERT_TRUE(waitUntil([&] { return !document->saving(); }));
    // The expected words are spelled out instead of looked up, so the test fails if another
    // language is in effect. The size still comes from the program's own formatter, which is why
    // the unit is checked separately below.
    EXPECT_EQ(document->notice(), u"已保存 · "_s + ImageFailure::bytes(QFileInfo(path).size()));
    EXPECT_TRUE(document->notice().endsWith(u" KB"_s));
}

TEST_F(Saving, refusesAFileAnotherCardIsLinkedTo) {
    const QString taken = picture(u"taken.png"_s);
    const auto other = open(taken);
    ASSERT_TRUE(other);
    const QByteArray before = readFile(taken);
    const auto document = openWebCapture();
    ASSERT_TRUE(document);
    // The same file named another way is the same file.
    for (const QString& chosen : {taken, app.home.path() + u"/pictures/../pictures/./taken.png"_s}) {
        SCOPED_TRACE(chosen.toStdString());
        app.dialogs.alerts.clear();
        app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(chosen)};
        // The same document goes through both rounds, so a refused save must also leave it fit to
        // be saved again.
        EXPECT_EQ(saveAndWait(document), 0);
        ASSERT_EQ(app.dialogs.alerts.size(), 1u);
        EXPECT_EQ(app.dialogs.alerts[0].informativeText,
                  VorLocalization::text(u"“%1$@”已经在另一个卡片中打开，请选择不同的文件名。"_s, {u"taken.png"_s}));
        EXPECT_EQ(readFile(taken), before);
        EXPECT_TRUE(document->requiresInitialSave());
        EXPECT_FALSE(document->currentURL().has_value());
    }
}

TEST_F(Saving, neverWritesOverAFileThatChangedElsewhere) {
    struct Case {
        const char* name;
        bool webCapture;
        // Runs while the write waits on the worker; returns the bytes the other program left.
        std::function<QByteArray(const QString& path)> meanwhile;
        QString message;
    };
    // A 9 by 9 red image stands for the other program's data, to be told apart from the exported
    // bytes.
    const auto otherBytes = [] {
        QImage image(9, 9, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return encodedImage(image, "png");
    };
    const std::vector<Case> cases {
        {"rewritten in place", false,
         [&](const QString& path) {
             QFile file(path);
             // Opening for reading and writing does not truncate, so the same file stays in place
             // and its leading bytes are overwritten. A longer old content keeps its tail, hence
             // the result is read back from disk.
             EXPECT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(otherBytes());
             file.close();
             return readFile(path);
         },
         changedText()},
        {"replaced by another file", false,
         [&](const QString& path) {
             writeFile(path + u".new"_s, otherBytes());
             // The rename puts a different file at the same path, unlike the case above, where the
             // file itself stays.
             EXPECT_EQ(::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()),
                       0);
             return readFile(path);
         },
         changedText()},
        {"only touched", false,
         [&](const QString& path) {
             // The bytes stay the same and just the time changes; the save must refuse this too.
             age(path, 3600);
             return readFile(path);
         },
         changedText()},
        {"deleted", false,
         [&](const QString& path) {
             EXPECT_TRUE(QFile::remove(path));
             // A null array means that no file is left, and the checks below tell the cases apart
             // by it.
             return QByteArray();
         },
         ImageFailure::missing().errorDescription()},
        {"a file appears at the new name", true,
         [&](const QString& path) {
             // The name was free when the panel returned it. A file that turns up before the write
             // runs must be kept like a changed one.
             writeFile(path, otherBytes());
             return readFile(path);
         },
         changedText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.dialogs.alerts.clear();
        const QString path = picture(QString::fromLatin1(c.name).replace(u' ', u'-') + u".png"_s);
        const auto document = c.webCapture ? openWebCapture() : open(path);
        ASSERT_TRUE(document);
        if (c.webCapture) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(path)};
        } else {
            // A clean image would complete without a write, and there would be nothing to refuse.
            edit(*document);
        }
        const auto linkedBefore = document->currentURL();
        const auto versionBefore = document->fileVersion();
        // The folder also holds the files of earlier cases. The expected listing is therefore what
        // stands there now without this case's file, which is added back below if the other
        // program left one.
        QStringList namesAfter = namesIn(QFileInfo(path).path());
        namesAfter.removeAll(QFileInfo(path).fileName());

        int completed = 0;
        QByteArray left;
        {
            // The gate must close before the save, so that the write queues behind it. The
            // document counts as saving while the file is still untouched, and leaving the block
            // lets the write run into the changed file.
            WorkerGate gate(controller().worker());
            controller().save(document, false, [&completed] { completed += 1; });
            ASSERT_TRUE(document->saving());
            left = c.meanwhile(path);
        }
        ASSERT_TRUE(waitUntil([&] { return !document->saving(); }));

        EXPECT_EQ(completed, 0);
        EXPECT_EQ(controller().errorMessage, c.message);
        ASSERT_EQ(app.dialogs.alerts.size(), 1u);
        EXPECT_EQ(app.dialogs.alerts[0].informativeText, c.message);
        // A deleted file must not be brought back by the save.
        EXPECT_EQ(QFileInfo::exists(path), !left.isNull());
        EXPECT_EQ(readFile(path), left);
        if (!left.isNull()) {
            namesAfter.append(QFileInfo(path).fileName());
            namesAfter.sort();
        }
        EXPECT_EQ(namesIn(QFileInfo(path).path()), namesAfter) << "no temporary file is left";
        EXPECT_TRUE(document->needsSaving());
        // A refused save keeps the old link and version. Taking on the file's new version here
        // would let the next save overwrite the other program's data.
        EXPECT_EQ(document->currentURL(), linkedBefore);
        EXPECT_EQ(document->fileVersion(), versionBefore);
        controller().remove(document);
    }
}

TEST_F(Saving, failedWritesKeepTheUsersFileAndTheImageUnsaved) {
    struct Case {
        const char* name;
        bool webCapture;
        // The destination; prepares the obstacle.
        std::function<QString(Saving&)> destination;
        // Empty where the obstacle stands from the beginning. Calling an empty std::function
        // throws, hence the test before the call.
        std::function<void(const QString& path)> whilePanelUp;
        std::function<QString(const QString& path)> message;
    };
    const auto noSuchFile = [](const QString& path) {
        return FileError(FileError::Code::fileNoSuchFile, path).localizedDescription();
    };
    const std::vector<Case> cases {
        {"folder removed while the panel was up", true,
         [](Saving& test) {
             const QString folder = test.app.home.path() + u"/vanishing"_s;
             // The folder exists when the path is handed out and is removed from inside the panel,
             // so the chosen destination is gone by the time of the write.
             EXPECT_TRUE(QDir().mkpath(folder));
             return folder + u"/saved.png"_s;
         },
         [](const QString& path) { EXPECT_TRUE(QDir().rmdir(QFileInfo(path).path())); }, noSuchFile},
        {"a file stands where the folder should be", true,
         [](Saving& test) {
             const QString obstacle = test.app.home.path() + u"/obstacle"_s;
             // A plain file takes the place of the parent folder, so the path below it cannot
             // exist. The same error is expected as for a missing folder.
             writeFile(obstacle, "not a folder");
             return obstacle + u"/saved.png"_s;
         },
         {}, noSuchFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.dialogs.alerts.clear();
        const auto document = openWebCapture();
        ASSERT_TRUE(document);
        const QString path = c.destination(*this);
        app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(path)};
        app.dialogs.whileSavePanel = [&](const DialogPort::SavePanel&) {
            if (c.whilePanelUp) {
                c.whilePanelUp(path);
            }
        };
        EXPECT_EQ(saveAndWait(document), 0);
        EXPECT_EQ(controller().errorMessage, c.message(path));
        EXPECT_EQ(app.dialogs.alerts.size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(document->requiresInitialSave());
        EXPECT_FALSE(document->currentURL().has_value());
        controller().remove(document);
    }
}

TEST_F(Saving, fullDiskLeavesTheUsersFileAsItWas) {
    const QString path = picture(u"full.png"_s);
    // Written before open(), which then keeps it, so that the export is well above the limit of 64
    // bytes.
    writePNG(path, 200, 150);
    const auto document = open(path);
    ASSERT_TRUE(document);
    edit(*document);
    const QByteArray before = readFile(path);
    const auto versionBefore = document->fileVersion();
    ASSERT_GT(document->result()->bytes().size(), 64);

    int completed = 0;
    {
        WorkerGate gate(controller().worker());
        controller().save(document, false, [&completed] { completed += 1; });
        // The limit stands in for a full disk. It is set once the save is queued and before the
        // gate opens, so it meets the write itself, and it ends with the block so that the second
        // save can succeed.
        FileSizeLimit full(64);
        gate.release();
        ASSERT_TRUE(waitUntil([&] { return !document->saving(); }));
    }
    EXPECT_EQ(completed, 0);
    // A write past a file size limit fails with EFBIG, and the message must name the user's path,
    // not that of a temporary file.
    EXPECT_EQ(controller().errorMessage, FileError::writing(EFBIG, path).localizedDescription());
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(namesIn(QFileInfo(path).path()), QStringList {u"full.png"_s}) << "no temporary file is left";
    EXPECT_TRUE(document->needsSaving());
    EXPECT_EQ(document->fileVersion(), versionBefore);

    // Space again: the same save goes through.
    EXPECT_EQ(saveAndWait(document), 1);
    EXPECT_EQ(readFile(path), document->result()->bytes());
}

TEST_F(Saving, refusesWhileTheImageOrAPanelIsBusy) {
    struct Case {
        const char* name;
        std::function<void(AppController&, ImageDocument&)> arrange;
        // The text of the alert the user must see, or nothing where the request is dropped
        // silently.
        std::optional<QString> alert;
    };
    const std::vector<Case> cases {
        {"crop open", [](AppController& c, ImageDocument& d) { c.cropEditingDocumentID = d.id(); }, std::nullopt},
        {"already saving", [](AppController&, ImageDocument& d) { d.setSaving(true); }, std::nullopt},
        {"another panel shown", [](AppController& c, ImageDocument&) { c.filePanelShown = true; }, std::nullopt},
        {"invalid entry", [](AppController&, ImageDocument& d) { d.setInputError(u"宽度无效"_s); }, u"宽度无效"_s},
        {"export failed",
         [](AppController&, ImageDocument& d) {
             // Leaves an edited image with no bytes to write, just the error that explains why.
             d.setResult(std::nullopt);
             d.setExportError(u"渲染失败"_s);
         },
         u"渲染失败"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.dialogs.alerts.clear();
        app.dialogs.savePanels.clear();
        const QString path = picture(u"busy.png"_s);
        const auto document = open(path);
        ASSERT_TRUE(document);
        // Gives the save something to write; a clean image would complete at once and hide a
        // missing refusal.
        edit(*document);
        const QByteArray before = readFile(path);
        c.arrange(controller(), *document);

        for (const bool asNew : {false, true}) {
            int completed = 0;
            controller().save(document, asNew, [&completed] { completed += 1; });
            // Lets queued work run, so that a late panel, write or completion would still be
            // caught by the checks.
            QCoreApplication::processEvents();
            EXPECT_EQ(completed, 0);
        }
        EXPECT_TRUE(app.dialogs.savePanels.empty());
        EXPECT_EQ(readFile(path), before);
        if (c.alert) {
            // One alert for the plain save and one for the save under a new name.
            ASSERT_EQ(app.dialogs.alerts.size(), 2u);
            EXPECT_EQ(app.dialogs.alerts[0].informativeText, *c.alert);
        } else {
            EXPECT_TRUE(app.dialogs.alerts.empty());
        }
        // These flags belong to the controller and would outlast the document, blocking the saves
        // of the next case.
        controller().cropEditingDocumentID.reset();
        controller().filePanelShown = false;
        document->setSaving(false);
        document->setComputing(false);
        controller().remove(document);
    }
}

TEST_F(Saving, aSavedFileIsTakenByNeitherWatcher) {
    // Both folders must be set, because the loop below dereferences them.
    ASSERT_TRUE(controller().inbox().directory().has_value());
    ASSERT_TRUE(controller().webInbox().directory().has_value());
    const std::vector<std::pair<const char*, ScreenshotInbox*>> watchers {
        {"screenshot folder", &controller().inbox()},
        {"page-capture folder", &controller().webInbox()},
    };
    for (const auto& [name, watcher] : watchers) {
        SCOPED_TRACE(name);
        const auto document = openWebCapture(u"web-capture-saved.png"_s);
        ASSERT_TRUE(document);
        const QString path = watcher->directory()->toLocalFile() + u"/kept-已处理.png"_s;
        app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(path)};
        ASSERT_EQ(saveAndWait(document), 1);

        // The written file is known to the watcher of its folder, so no later
        // look at the folder takes it. (The other watcher forgets it at its
        // next look at its own folder, which a busy machine may run late.)
        const QString identity = FileIdentity::status(path).resourceIdentifier();
        EXPECT_TRUE(watcher->known().contains(identity));
        // Looks at both folders right away instead of waiting for the watchers. A file taken by
        // mistake would appear in flight, as an import or as a second document.
        controller().inbox().scan();
        controller().webInbox().scan();
        EXPECT_TRUE(controller().inbox().inFlight().isEmpty());
        EXPECT_TRUE(controller().webInbox().inFlight().isEmpty());
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(controller().documents.size(), 1u);
        EXPECT_EQ(controller().importing, 0);
        controller().remove(document);
    }
}

TEST(SavingStartFolder, outsideAnIsolatedRunIsTheImagesFolderElseTheDesktop) {
    IsolatedApp app;
    // Without the variable the run is not isolated. It has to go before the controller is first
    // asked for, as the assertion below confirms.
    app.home.setEnvironment("TARNWICK_DATA_DIR", std::nullopt);
    AppController& controller = app.controller();
    ASSERT_FALSE(controller.isolated());
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    const QString folder = app.home.path() + u"/shots"_s;
    writePNG(folder + u"/linked.png"_s);
    writePNG(app.home.path() + u"/exchange/capture.png"_s);
    controller.openURLs({QUrl::fromLocalFile(folder + u"/linked.png"_s)}, Origin::imported, false, false, false);
    // Waiting for the first image before opening the second fixes their order: the linked file is
    // at 0 and the capture at 1.
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1 && controller.documents[0]->ready(); }));
    controller.openURLs({QUrl::fromLocalFile(app.home.path() + u"/exchange/capture.png"_s)}, Origin::imported, false,
                        true, true);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 2 && controller.documents[1]->ready(); }));

    // No answers are queued, so both panels are cancelled and nothing is written; the folders they
    // started in are what counts.
    controller.save(controller.documents[0], true);
    controller.save(controller.documents[1], true);
    ASSERT_EQ(app.dialogs.savePanels.size(), 2u);
    EXPECT_EQ(app.dialogs.savePanels[0].directory, folder);
    EXPECT_EQ(app.dialogs.savePanels[1].directory, app.home.path() + u"/Desktop"_s);
}

// A screenshot edited and saved over its own file leaves the program's own
// file in the watched folder: the next start, after a quit or a kill, makes
// no new card of it.
TEST(SavingAcrossRuns, aScreenshotSavedOverItsFileComesAsNoNewCardAtTheNextStart) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "quit");
        IsolatedApp app;
        AppController& first = app.controller();
        ASSERT_TRUE(first.applicationDidFinishLaunching({u"Tarnwick"_s}));
        const QString shot = first.root() + u"/incoming/Screenshot 2026-12-14 at 10.00.00.png"_s;
        // Written outside the watched folder and then renamed into it, so that the watcher meets a
        // complete file and not a half-written one.
        writePNG(app.home.path() + u"/staged.png"_s, 60, 40);
        ASSERT_TRUE(QFile::rename(app.home.path() + u"/staged.png"_s, shot));
        ASSERT_TRUE(waitUntil([&] { return first.documents.size() == 1 && first.documents[0]->ready(); }));
        const auto document = first.documents[0];
        document->change(editWithWidth(document->asset(), document->state().outputWidth - 10));
        ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
        // Used if the save asks for a place. With or without a panel the image ends up over its
        // own file.
        app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(shot)};
        first.save(document, false);
        ASSERT_TRUE(waitUntil([&] { return !document->saving() && !document->needsSaving(); }));
        ASSERT_TRUE(QFileInfo::exists(shot));
        // Read after the save, because this is the identity the next start has to recognise.
        const QString saved = FileIdentity::status(shot).resourceIdentifier();
        if (killed) {
            // Nothing more reaches the disk.
            first.inbox().setLedger(nullptr);
            first.webInbox().setLedger(nullptr);
        } else {
            first.applicationWillTerminate();
        }
        // Ends the first run, after which `first` must not be used. `document` stays valid through
        // its shared pointer, and its id is compared at the end.
        app.dropController();

        AppController& next = app.controller();
        ASSERT_TRUE(next.applicationDidFinishLaunching({u"Tarnwick"_s}));
        // Waits until the new run has recognised the saved file and has nothing under way;
        // checking earlier could pass just because the folder had not been looked at.
        ASSERT_TRUE(waitUntil([&] {
            return next.inbox().known().contains(saved) && next.inbox().inFlight().isEmpty() && next.importing == 0;
        }));
        next.inbox().scan();
        QCoreApplication::processEvents();
        EXPECT_TRUE(next.inbox().inFlight().isEmpty());
        // The screenshot's own card may come back under its old id, so the list need not be empty.
        // A document with another id would be the unwanted new card.
        EXPECT_TRUE(std::none_of(next.documents.begin(), next.documents.end(),
                                 [&](const auto& open) { return open->id() != document->id(); }))
            << next.documents.size() << " images open";
    }
}
