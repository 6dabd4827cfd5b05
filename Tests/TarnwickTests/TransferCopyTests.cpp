/*
 * Follows an image from being opened to its encoded copy in the transfers folder, and on to what
 * edits, drags, clipboard copies, card previews and failed exports do to that copy. The
 * TransferCopies fixture starts one isolated application per test, and open() writes a PNG, hands
 * it to the controller and waits for the first export. An edit withdraws the published copy at
 * once, a worker renders and writes the new one, and the event loop delivers the result, which the
 * tests compare with transferURLs, result() and the files on disk. Tests aimed at a moment between
 * those steps hold the worker with a WorkerGate, wait for the job to queue, release the gate and
 * then call drain(), in that order.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Localization/ErrorDescription.h"
#include "Batch/BatchPanelView.h"
#include "Batch/BatchSession.h"
#include "Document/ImageDocument.h"
#include "Editor/EditorModel.h"
#include "Files/GeneratedName.h"
#include "Housekeeping/TransferSource.h"
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/VorLocalization.h"
#include "Platform/WorkQueue.h"
#include "Ports/CardsPort.h"
#include "Platform/BackgroundPool.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Four coloured quadrants and some noise, so that sizes, crops and
// compression all show in the pixels and the PNG is not trivially small.
QImage pattern(int width = 64, int height = 48, bool noisy = false) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Each right and lower quadrant takes the remainder, width - width / 2, so odd sizes are
    // covered too: a width of 5 splits into 2 and 3. The image starts with undefined pixels, so a
    // gap would make the results vary.
    painter.fillRect(0, 0, width / 2, height / 2, QColor(220, 40, 40));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(40, 200, 60));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 60, 220));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(120, 120, 120));
    // Painting ends here because setPixel below writes to the same image, which must not happen
    // while a painter is still active on it.
    painter.end();
    if (noisy) {
        // The fixed seed gives the same noise on each run. The noise replaces the quadrants
        // completely, so a noisy pattern cannot be used for the colour checks, only where
        // incompressible or distinctive pixels are wanted.
        std::mt19937 random(3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
            }
        }
    }
    return image;
}

// Gives the localized ending of a copy's name. The extension is passed without its dot, which the
// text itself contains: "png" gives "-处理后.png" in the source language.
QString suffix(const char* extension) {
    return VorLocalization::text(u"-处理后.%1$@"_s, {extension});
}

// Every file under the folder, at any depth; what a copy was made from is
// left out while the copy lies beside it.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString file = entries.next();
        const QFileInfo info(file);
        // The source record is skipped only while another file shares its folder. A folder holding
        // the record and a copy therefore counts as one file, and a folder where just the record
        // was left behind still counts as one, so a retirement that forgets the record shows up in
        // the lists.
        if (info.fileName() == QLatin1String(TransferSource::fileName) &&
            QDir(info.path()).entryList(QDir::Files | QDir::Hidden).size() > 1) {
            continue;
        }
        files << file;
    }
    // The iterator promises no order, and callers compare the result with exact lists.
    files.sort();
    return files;
}

// Blocks until everything queued on the worker so far has run, without
// running the event loop, so results it posted are not delivered yet.
void drain(WorkQueue& worker) {
    std::promise<void> done;
    auto finished = done.get_future();
    // The marker job is queued behind the earlier ones, so its promise is fulfilled after they
    // have run. It may capture the local promise by reference because wait() keeps this function
    // from returning before then. With the worker still held by a gate, the wait would not end.
    worker.submit([&done] { done.set_value(); });
    finished.wait();
}

// Cards whose pictures need `pixels` on their longer side, as on a screen of that density.
class DenseCards final : public CardsPort {
public:
    explicit DenseCards(const int& pixels) : pixels_(pixels) {}
    bool hidden() const override { return false; }
    void setHidden(bool) override {}
    void update(bool) override {}
    void notifyHiddenCapture(const QUrl&, bool) override {}
    int thumbnailPixels() const override { return pixels_; }

private:
    // Held by reference so that a test can change the fixture's number and have the next
    // thumbnailPixels() call return it, without building new cards. The number must outlive this
    // object.
    const int& pixels_;
};

class TransferCopies : public ::testing::Test {
public:
    void SetUp() override {
        // Installed before the controller is first used, so that the cards it asks are the ones
        // whose density the test controls.
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.makeCards = [this](AppController&) { return std::make_unique<DenseCards>(cardPixels); };
        };
        ASSERT_TRUE(controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    }

    AppController& controller() { return app.controller(); }
    QString transfers() const { return app.root() + u"/transfers"_s; }

    // Opens the image as a file named `name` and waits for its first transfer copy.
    std::shared_ptr<ImageDocument> open(const QString& name, const QImage& image = pattern()) {
        // The content is PNG whatever the name says, so a source called "图.jpeg" still holds PNG
        // bytes. The result can be null when opening failed, which is why callers assert it before
        // going on.
        const QString path = app.home.path() + u"/sources/"_s + name;
        writeFile(path, encodedImage(image, "png"));
        std::shared_ptr<ImageDocument> opened;
        bool finished = false;
        // The callback writes to locals of this function, so the wait below has to see it run
        // before the function returns. A result that is not a document leaves `opened` null.
        controller().openURLs({QUrl::fromLocalFile(path)}, Origin::screenshot, false, false, false, {},
                              [&](const AppController::DocumentResult& result) {
                                  finished = true;
                                  if (const auto* document = std::get_if<std::shared_ptr<ImageDocument>>(&result)) {
                                      opened = *document;
                                  }
                              });
        // A failed opening ends the wait at once through !opened instead of running into the time
        // limit; a successful one has to wait further, until the first export is ready.
        EXPECT_TRUE(waitUntil([&] { return finished && (!opened || opened->ready()); })) << name.toStdString();
        EXPECT_TRUE(opened) << name.toStdString();
        return opened;
    }

    // Commits the edit and waits until its copy is published.
    void changeAndWait(ImageDocument& document, const EditState& state) {
        // ready() turns false inside change(), so the wait cannot be satisfied by the export from
        // before the edit. Callers that may have nothing to change compare the states first.
        document.change(state);
        ASSERT_TRUE(waitUntil([&] { return document.ready(); }));
    }

    // Returns an empty string while no copy is published, since value() then yields an empty URL.
    QString transferPath(const ImageDocument& document) {
        return controller().transferURLs.value(document.id()).toLocalFile();
    }

    // Declared before `app` so that it is destroyed after it: the cards inside the application
    // keep a reference to this number.
    int cardPixels = 204;
    IsolatedApp app;
};

using DocumentFixtures::withFormat;

// Returns an edited copy of the state and leaves the document alone until the caller passes it to
// change(). The original size goes along so that the height can follow the width: 32 on a 64 x 48
// image comes out as 32 x 24.
EditState withWidth(const ImageDocument& document, int width) {
    EditState state = document.state();
    state.setOutputWidth(width, document.asset().width, document.asset().height);
    return state;
}

}  // namespace

TEST_F(TransferCopies, copyIsNamedAfterTheImageInAFolderOfItsOwn) {
    struct Case {
        QString source;
        ImageFormat format;
        QString expected;
    };
    // Only the last extension is replaced, so "archive.tar.png" keeps "archive.tar", and a leading
    // dot does not start an extension, so ".hidden" stays whole.
    const std::vector<Case> cases {
        {u"图.jpeg"_s, ImageFormat::png, u"图"_s + suffix("png")},
        {u"截图 1.png"_s, ImageFormat::jpeg, u"截图 1"_s + suffix("jpg")},
        {u"archive.tar.png"_s, ImageFormat::png, u"archive.tar"_s + suffix("png")},
        {u"no extension"_s, ImageFormat::jpeg, u"no extension"_s + suffix("jpg")},
        {u".hidden"_s, ImageFormat::png, u".hidden"_s + suffix("png")},
    };
    for (const Case& c : cases) {
        const auto document = open(c.source);
        ASSERT_TRUE(document);
        if (document->state().format != c.format) {
            changeAndWait(*document, withFormat(*document, c.format));
        }
        const QFileInfo file(transferPath(*document));
        EXPECT_EQ(file.fileName(), c.expected) << c.source.toStdString();
        EXPECT_TRUE(file.isFile()) << c.source.toStdString();
        // transfers/<new upper-case UUID>/<name>, not the document's identifier.
        const QString folder = file.dir().dirName();
        // fromString() gives a null identifier for text that is not a UUID, so this is the check
        // that the folder's name is one. The comparison with toUpper() then settles its letter
        // case.
        EXPECT_FALSE(QUuid::fromString(folder).isNull()) << folder.toStdString();
        EXPECT_EQ(folder, folder.toUpper());
        EXPECT_NE(QUuid::fromString(folder), document->id());
        EXPECT_EQ(QFileInfo(file.dir().path()).dir().path(), transfers());
    }
}

TEST_F(TransferCopies, aNameAtTheFileSystemLimitStillGetsItsCopy) {
    // 246 bytes of three-byte characters and ".png": 250 bytes.
    const QString stem = u"截图"_s.repeated(41);
    // 41 repeats of two characters are 82 characters, or 246 bytes in UTF-8. The source name still
    // fits in the usual 255-byte limit, but with the Chinese ending, 14 bytes long, the copy's
    // name would reach 260, so part of the stem has to go.
    const QString name = stem + u".png"_s;
    ASSERT_EQ(QFile::encodeName(name).size(), 250);
    const auto document = open(name);
    ASSERT_TRUE(document);

    const QString copy = QFileInfo(transferPath(*document)).fileName();
    EXPECT_TRUE(QFileInfo(transferPath(*document)).isFile());
    EXPECT_TRUE(GeneratedName::fits(copy));
    ASSERT_TRUE(copy.endsWith(suffix("png")));
    // What precedes the ending must be a non-empty beginning of the original stem, which shows
    // that the stem was shortened and not the ending or the extension.
    const QString kept = copy.chopped(suffix("png").size());
    EXPECT_TRUE(stem.startsWith(kept));
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_EQ(QFile::decodeName(QFile::encodeName(copy)), copy);  // cut between characters, not inside one
}

TEST_F(TransferCopies, anImageAwayFromTheEditorKeepsACardsPreviewAndTheEditorGetsTheFullOnesBack) {
    const auto document = open(u"wide.png"_s, pattern(2000, 1200));
    ASSERT_TRUE(document);
    // A decode that fails becomes a null image, so the comparisons below fail with a message
    // instead of reading an empty optional.
    const auto fullDecode = [](const QString& path) {
        return ImageAsset::normalizedImage(QUrl::fromLocalFile(path), ImageAsset::previewSide).value_or(QImage());
    };
    // No editor shows it: a card's preview, shared by the untouched export.
    ASSERT_TRUE(waitUntil([&] { return !document->detailed(); }));
    // The longer side is brought to the 204 pixels the cards ask for: 1200 * 204 / 2000 = 122.4,
    // rounded to 122.
    EXPECT_EQ(document->orientedPreview().size(), QSize(204, 122));
    // Equal cache keys mean that both images share one pixel buffer, which is a stronger claim
    // than equal pixels: the untouched export costs no second preview in memory.
    EXPECT_EQ(document->result()->image.cacheKey(), document->orientedPreview().cacheKey());

    controller().edit(document);
    ASSERT_TRUE(waitUntil([&] { return document->detailed() && !document->resultResting(); }));
    EXPECT_EQ(document->orientedPreview(), fullDecode(document->asset().url.toLocalFile()));
    EXPECT_EQ(document->result()->image.cacheKey(), document->orientedPreview().cacheKey());

    // A JPEG's preview shows its compression, so it is its own image.
    changeAndWait(*document, withFormat(*document, ImageFormat::jpeg));
    // The editor's preview is bounded on its longer side as well: 2000 x 1200 becomes 1600 x 960.
    EXPECT_EQ(document->result()->image.size(), QSize(1600, 960));
    controller().showHome();
    // Checked with no wait in between: leaving the editor swaps both previews for the small ones
    // before showHome() returns.
    EXPECT_FALSE(document->detailed());
    EXPECT_TRUE(document->resultResting());
    EXPECT_EQ(document->image().size(), QSize(204, 122));

    // The cards move to a screen of twice the density: both previews are
    // decoded again at what the cards need there, and go back when it leaves.
    cardPixels = 408;
    controller().screenParametersChanged();
    ASSERT_TRUE(waitUntil([&] { return document->image().size() == QSize(408, 245); }));
    // 1200 * 408 / 2000 = 244.8, rounded to 245. Doubling the earlier 122 would give 244, so this
    // height also shows a fresh decode from the full picture rather than an enlarged small one.
    EXPECT_EQ(document->orientedPreview().size(), QSize(408, 245));
    EXPECT_EQ(document->image(), ImageAsset::normalizedImage(QUrl::fromLocalFile(transferPath(*document)), 408)
                                     .value_or(QImage()));
    cardPixels = 204;
    controller().screenParametersChanged();
    // Unlike the larger size, which needed a wait for its decode, the smaller one is in place as
    // soon as screenParametersChanged() returns.
    EXPECT_EQ(document->orientedPreview().width(), 204);
    EXPECT_EQ(document->image().width(), 204);

    controller().edit(document);
    ASSERT_TRUE(waitUntil([&] { return document->detailed() && !document->resultResting(); }));
    // The two previews come from different files: the result's from the JPEG copy in the transfers
    // folder, with its compression visible, and the oriented one from the document's own source
    // file.
    EXPECT_EQ(document->result()->image, fullDecode(transferPath(*document)));
    EXPECT_EQ(document->orientedPreview(), fullDecode(document->asset().url.toLocalFile()));
}

// A backlog of cards waiting for a place on screen keeps no pixels; a card
// gets its picture back, at the card's size, when it shows.
TEST_F(TransferCopies, aCardWaitingForItsFirstShowingKeepsNoPixelsUntilItShowsAndThenDecodesNothing) {
    const auto document = open(u"waiting.png"_s, pattern(2000, 1200));
    ASSERT_TRUE(document);
    ASSERT_TRUE(waitUntil([&] { return !document->detailed() && !document->image().isNull(); }));

    // Found waiting and shown in the same layout pass: nothing is let go.
    const qint64 shownKey = document->image().cacheKey();
    document->awaitCard();
    // awaitCard() does not drop the pixels at once, so a showing that follows before the event
    // loop runs can still call it off. The unchanged cache key after processEvents() proves that
    // the picture was kept and not dropped and rebuilt with equal pixels.
    document->cardShown();
    QCoreApplication::processEvents();
    EXPECT_EQ(document->image().cacheKey(), shownKey);

    const auto waiting = open(u"backlog.png"_s, pattern(2000, 1200));
    ASSERT_TRUE(waiting);
    waiting->awaitCard();
    ASSERT_TRUE(waitUntil([&] { return waiting->image().isNull(); }));
    EXPECT_TRUE(waiting->orientedPreview().isNull());
    EXPECT_TRUE(waiting->asset().preview.isNull());
    // Only pixels are given up. The export itself remains, so a waiting image still has a finished
    // result.
    EXPECT_TRUE(waiting->result());

    // It shows what it kept compressed: neither file is decoded again.
    const quint64 decodes = ImageAsset::decodesStarted();
    // The decode counter is read just before this call, so any decode started by the showing would
    // change it. The picture has to return without one and still equal a fresh decode of the copy
    // at 204 pixels.
    waiting->cardShown();
    ASSERT_TRUE(waitUntil([&] { return !waiting->image().isNull(); }));
    EXPECT_EQ(ImageAsset::decodesStarted(), decodes);
    EXPECT_EQ(waiting->image().size(), QSize(204, 122));
    EXPECT_EQ(waiting->image(),
              ImageAsset::normalizedImage(QUrl::fromLocalFile(transferPath(*waiting)), 204).value_or(QImage()));
}

// The batch panel lists every image with its picture: one that its waiting
// card let go is decoded again for the panel's row, and goes again once the
// panel closes.
TEST_F(TransferCopies, theBatchPanelShowsThePictureOfAnImageWhoseCardWaits) {
    const auto waiting = open(u"listed.png"_s, pattern(2000, 1200));
    ASSERT_TRUE(waiting);
    waiting->awaitCard();
    ASSERT_TRUE(waitUntil([&] { return waiting->image().isNull(); }));

    controller().presentBatchPanel();
    // The panel is built directly on the controller's batch session, with plain widgets from the
    // factory in place of real document views, because just the list of rows matters here.
    BatchPanelView panel(static_cast<BatchSession&>(controller().batchSession()), controller(),
                         [](QWidget* parent, const std::shared_ptr<ImageDocument>&) { return new QWidget(parent); });
    panel.resize(1100, 700);
    panel.show();
    QCoreApplication::processEvents();

    // The row's 36 x 32 picture: the red and the green quadrant side by side.
    const auto rowPicture = [&]() -> QImage {
        // The row is recognised by its accessible name and the picture inside it by its exact
        // size. A null image means that the row or its picture was not found, which shown() treats
        // as not shown yet, so waitUntil can keep asking.
        for (auto* row : panel.findChildren<QPushButton*>()) {
            if (row->accessibleName() != waiting->name()) {
                continue;
            }
            for (auto* part : row->findChildren<QWidget*>()) {
                if (part->size() == QSize(36, 32)) {
                    return part->grab().toImage();
                }
            }
        }
        return QImage();
    };
    const auto shown = [&] {
        const QImage picture = rowPicture();
        if (picture.isNull()) {
            return false;
        }
        // The picture's middle is at x = 18 and y = 16, so (8, 10) falls in the upper left
        // quadrant and (27, 10) in the upper right, both clear of the blended edge. The thresholds
        // leave room for scaling around the painted 220, 40, 40 and 40, 200, 60.
        const QColor left = picture.pixelColor(8, 10);
        const QColor right = picture.pixelColor(27, 10);
        return left.red() > 180 && left.green() < 80 && right.green() > 160 && right.red() < 80;
    };
    ASSERT_TRUE(waitUntil(shown));

    // Whatever settles the previews meanwhile leaves the listed picture.
    controller().screenParametersChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting->image().isNull());
    EXPECT_TRUE(shown());

    controller().closeBatchPanel();
    ASSERT_TRUE(waitUntil([&] { return waiting->image().isNull(); }));

    // Closed again before the pictures it asked for arrive: they are not kept.
    controller().presentBatchPanel();
    controller().closeBatchPanel();
    // The order matters: first the decodes finish on the pool, then the event loop delivers what
    // they posted. Looking any earlier would find a null image merely because nothing had arrived.
    backgroundPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(waiting->image().isNull());
}

TEST_F(TransferCopies, copyHoldsTheRenderedOutput) {
    const QImage source = pattern(64, 48);
    struct Case {
        const char* name;
        ImageFormat format;
        int width;
    };
    const std::vector<Case> cases {{"png at full width", ImageFormat::png, 64},
                                   {"png narrowed", ImageFormat::png, 32},
                                   {"jpeg narrowed", ImageFormat::jpeg, 32}};
    for (const Case& c : cases) {
        const auto document = open(QString::fromLatin1(c.name) + u".png"_s, source);
        ASSERT_TRUE(document);
        EditState state = withWidth(*document, c.width);
        state.format = c.format;
        // At full width and in PNG the requested state may equal the current one. That case is
        // meant to look at the copy from opening, so no edit is made.
        if (state != document->state()) {
            changeAndWait(*document, state);
        }
        const QByteArray bytes = readFile(transferPath(*document));
        // The encoded copy lives on disk only; the image reads it there when asked.
        EXPECT_TRUE(document->result()->data.isEmpty()) << c.name;
        EXPECT_EQ(document->result()->file, transferPath(*document)) << c.name;
        // The document's data is empty, so bytes() has to fetch from the file named by `file`;
        // equality with the published file shows that both lead to the same export.
        EXPECT_EQ(bytes, document->result()->bytes()) << c.name;
        // An untouched PNG keeps one preview, shared by the export and the image.
        EXPECT_EQ(document->result()->image.cacheKey() == document->orientedPreview().cacheKey(),
                  c.format == ImageFormat::png && c.width == 64)
            << c.name;
        // The bound of 10000 is far above these sizes, so the decode is not scaled and its
        // dimensions are those of the encoded copy.
        const auto decoded = ImageAsset::normalizedImage(bytes, 10000);
        ASSERT_TRUE(decoded) << c.name;
        // The height keeps the proportions of 64 x 48: a width of 32 gives 32 * 48 / 64 = 24.
        EXPECT_EQ(decoded->size(), QSize(c.width, c.width * 48 / 64)) << c.name;
        EXPECT_EQ(document->result()->width, c.width) << c.name;
        if (c.format == ImageFormat::png && c.width == 64) {
            // Exact pixels can be expected only where nothing was scaled or compressed with loss.
            // The other cases are held to a tolerance of 12 per channel below, sampled at an
            // eighth of the width, which is well inside the red quadrant at both sizes.
            EXPECT_EQ(decoded->convertToFormat(QImage::Format_RGB32), source) << c.name;
        }
        // Each quadrant keeps its colour, whatever the encoder.
        const QColor topLeft = decoded->pixelColor(c.width / 8, c.width / 8);
        EXPECT_NEAR(topLeft.red(), 220, 12) << c.name;
        EXPECT_NEAR(topLeft.green(), 40, 12) << c.name;
    }
}

TEST_F(TransferCopies, exportClearsTheCopyWhileItRuns) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    ASSERT_TRUE(controller().transferURLs.contains(document->id()));
    // The checks that follow run without a turn of the event loop, so they describe what change()
    // itself does: the old copy is withdrawn at once, and nobody can be given a file that no
    // longer matches the edit.
    document->change(withWidth(*document, 40));
    EXPECT_FALSE(controller().transferURLs.contains(document->id()));
    EXPECT_TRUE(document->computing());
    EXPECT_FALSE(document->result());
    EXPECT_FALSE(document->exportError());
    EXPECT_FALSE(document->ready());
    ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
    // The result carries the state it was rendered from, so a finished export can be matched with
    // the edit it belongs to.
    EXPECT_EQ(document->result()->state, document->state());
    EXPECT_TRUE(controller().transferURLs.contains(document->id()));
}

TEST_F(TransferCopies, aLaterEditRetiresTheCopyNobodyWasGiven) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    const QString first = transferPath(*document);
    changeAndWait(*document, withWidth(*document, 40));
    const QString second = transferPath(*document);
    EXPECT_NE(QFileInfo(first).path(), QFileInfo(second).path());  // a new folder per export
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).path()));
    // The list covers the whole transfers folder, so neither the retired copy nor a source record
    // left alone in its folder may remain.
    EXPECT_EQ(filesUnder(transfers()), QStringList {second});
}

TEST_F(TransferCopies, aCopyThatWasHandedOutStaysAfterLaterEdits) {
    const std::vector<std::pair<const char*, std::function<void(AppController&, ImageDocument&)>>> ways {
        {"dragged out", [](AppController& c, ImageDocument& d) { c.markTransferOffered(d.id()); }},
        {"dragged from the editor",
         [](AppController& c, ImageDocument& d) {
             // The lambda receives a plain reference, but EditorModel and copy() need the shared
             // pointer, so the owner is looked up by address. This relies on open() having put the
             // document into the controller's list.
             const auto shared = *std::find_if(c.documents.begin(), c.documents.end(),
                                               [&](const auto& listed) { return listed.get() == &d; });
             EditorModel editor(shared, c, true);
             const DragSurface surface = editor.exportSurface();
             // The drag has to offer the very copy that is published now; otherwise marking it
             // would protect some other file.
             ASSERT_EQ(surface.url, c.transferURLs.value(d.id()));
             // The drag is reported as begun and then as ended, and the copy has to count as
             // handed out after both.
             surface.dragChanged(true);
             surface.dragChanged(false);
         }},
        {"copied",
         [](AppController& c, ImageDocument& d) {
             const auto shared = *std::find_if(c.documents.begin(), c.documents.end(),
                                               [&](const auto& listed) { return listed.get() == &d; });
             c.copy(shared);
             // The copying has to finish first, since an edit made while it is being prepared
             // cancels it.
             ASSERT_TRUE(waitUntil([&] { return !d.copying(); }));
         }},
    };
    for (const auto& [how, offer] : ways) {
        const auto document = open(QString::fromLatin1(how) + u".png"_s);
        ASSERT_TRUE(document);
        const QString offered = transferPath(*document);
        offer(controller(), *document);
        // The widths 40 and 30 differ from each other and from the original 64, so each change is
        // a real edit with an export of its own.
        changeAndWait(*document, withWidth(*document, 40));
        const QString second = transferPath(*document);
        EXPECT_TRUE(QFileInfo(offered).isFile()) << how;
        // The copy after it was never handed out: the next edit retires it.
        changeAndWait(*document, withWidth(*document, 30));
        EXPECT_FALSE(QFileInfo::exists(second)) << how;
        EXPECT_TRUE(QFileInfo(offered).isFile()) << how;
        EXPECT_TRUE(QFileInfo(transferPath(*document)).isFile()) << how;
    }
}

TEST_F(TransferCopies, offeringWhileAnExportRunsMarksNothing) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    const QString first = transferPath(*document);
    document->change(withWidth(*document, 40));
    // No copy is published now: there is nothing a drag could hand out.
    controller().markTransferOffered(document->id());
    ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
    // Had the mark landed on the withdrawn copy, the file would have been kept like a handed-out
    // one. Its absence shows that an offer without a published copy has no effect, even later.
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST_F(TransferCopies, burstOfEditsRendersOnlyTheLast) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    const QString first = transferPath(*document);
    {
        // Holds the worker so that the first render cannot start before the second edit has
        // cancelled it.
        WorkerGate gate(controller().worker());
        document->change(withWidth(*document, 40));
        // Makes sure that the first render really stands in the queue. Without this wait the
        // second edit could replace a render that had not been queued yet, and the cancelled job
        // would not be tested.
        ASSERT_TRUE(gate.waitForQueued());
        document->change(withWidth(*document, 30));
        gate.release();
        // The gate is opened before this call because drain() waits for a job behind the held
        // ones. Afterwards the 40-pixel job has run its course, and the folder listing shows
        // whether it wrote anything.
        drain(controller().worker());
        // The first job met its cancelled token before rendering anything.
        EXPECT_EQ(filesUnder(transfers()), QStringList {first});
    }
    ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
    EXPECT_EQ(document->result()->width, 30);
    EXPECT_EQ(filesUnder(transfers()), QStringList {transferPath(*document)});
}

TEST_F(TransferCopies, aRenderOvertakenByAnEditIsDiscarded) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    // Starts with the width from opening, 64, so that the final list shows the complete sequence
    // of published widths.
    QList<int> publishedWidths {document->result()->width};
    QObject watching;
    // result() is empty while an export runs, so it is tested before use, and repeated notices for
    // the same width are recorded once. `watching` is the connection's context object and is
    // declared after the list, so the connection ends before the list is destroyed.
    QObject::connect(document.get(), &ImageDocument::changed, &watching, [&] {
        if (document->result() && (publishedWidths.isEmpty() || publishedWidths.last() != document->result()->width)) {
            publishedWidths << document->result()->width;
        }
    });
    {
        WorkerGate gate(controller().worker());
        document->change(withWidth(*document, 40));
        ASSERT_TRUE(gate.waitForQueued());
        gate.release();
        // Blocks without delivering anything, which leaves the finished 40-pixel render waiting
        // between the worker and the document.
        drain(controller().worker());
        // Rendered and written, but its result has not reached the main thread yet.
        EXPECT_EQ(filesUnder(transfers()).size(), 2);
        // This edit comes after the file was written but before the event loop could deliver its
        // result. The delivery therefore meets a document that has moved on, and has to be dropped
        // along with its file.
        document->change(withWidth(*document, 30));
    }
    ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
    EXPECT_EQ(publishedWidths, (QList<int> {64, 30}));  // 40 never
    EXPECT_EQ(document->result()->width, 30);
    // Neither the discarded render's file nor the first copy stays.
    EXPECT_EQ(filesUnder(transfers()), QStringList {transferPath(*document)});
}

TEST_F(TransferCopies, anImageClosedWhileItRendersGetsNothing) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    {
        WorkerGate gate(controller().worker());
        document->change(withWidth(*document, 40));
        ASSERT_TRUE(gate.waitForQueued());
        // The document is taken out of the controller by hand while its render is held. The test's
        // own shared pointer keeps it alive, so its state can still be examined afterwards.
        controller().documents.clear();
        controller().transferURLs.remove(document->id());
        gate.release();
        drain(controller().worker());
    }
    // The late result has to arrive before the checks; otherwise they would pass simply because
    // nothing had been delivered yet.
    ASSERT_TRUE(waitForDeliveries(controller().worker()));
    // The document stays in its computing state because the result for a document no longer listed
    // is dropped and nothing else will finish it.
    EXPECT_TRUE(document->computing());
    EXPECT_FALSE(document->result());
    EXPECT_FALSE(controller().transferURLs.contains(document->id()));
    // The first copy was published and stays; the late render's file does not.
    EXPECT_EQ(filesUnder(transfers()).size(), 1);
}

TEST_F(TransferCopies, failedExportSetsTheErrorAndPublishesNothing) {
    struct Case {
        const char* name;
        std::function<void(TransferCopies&, ImageDocument&)> arrange;
        std::function<EditState(const ImageDocument&)> edit;
        std::function<QString(const ImageDocument&)> expected;
    };
    // A limit of 10 bytes cannot be met at any width: a PNG's signature and header chunk alone
    // take 33 bytes.
    const auto unreachableLimit = [](const ImageDocument& d) {
        EditState state = d.state();
        state.byteLimit = 10;
        return state;
    };
    const std::vector<Case> cases {
        {"byte limit out of reach", [](TransferCopies&, ImageDocument&) {}, unreachableLimit,
         [&](const ImageDocument& d) {
             // The expected text is obtained by running the same render directly and describing
             // its exception, so the test does not repeat the wording. An empty string means that
             // no particular text is required, just some error.
             try {
                 ImagePipeline::render(d.asset(), unreachableLimit(d), {});
             } catch (const std::exception& failure) {
                 return describeError(failure);
             }
             return QString();
         }},
        {"transfers folder unusable",
         [](TransferCopies& t, ImageDocument&) {
             // With a plain file in place of the folder, no folder can be created below it, so the
             // render succeeds but its copy cannot be written.
             QDir(t.transfers()).removeRecursively();
             writeFile(t.transfers(), "not a folder");
         },
         [](const ImageDocument& d) { return withWidth(d, 40); },
         [](const ImageDocument&) { return QString(); }},
    };
    for (const Case& c : cases) {
        const auto document = open(QString::fromLatin1(c.name) + u".png"_s);
        ASSERT_TRUE(document);
        c.arrange(*this, *document);
        document->change(c.edit(*document));
        // Waits for the end of computing and not for ready(), which a failed export does not
        // reach.
        ASSERT_TRUE(waitUntil([&] { return !document->computing(); })) << c.name;
        ASSERT_TRUE(document->exportError()) << c.name;
        EXPECT_FALSE(document->exportError()->isEmpty()) << c.name;
        if (const QString expected = c.expected(*document); !expected.isEmpty()) {
            EXPECT_EQ(*document->exportError(), expected) << c.name;
        }
        EXPECT_FALSE(document->result()) << c.name;
        EXPECT_FALSE(controller().transferURLs.contains(document->id())) << c.name;
        // A failed export is recorded on the document alone. An alert appears only when the user
        // asks for something that needs the export, as copyWithoutAUsableExportAlerts shows.
        EXPECT_TRUE(app.dialogs.alerts.empty()) << c.name;
        // Clears the plain file from the second case and restores the folder. After the first case
        // the path is still a folder, which QFile::remove() does not delete, and mkpath() is
        // content with one that exists.
        QFile::remove(transfers());
        QDir().mkpath(transfers());
    }
}

TEST_F(TransferCopies, furtherReductionNarrowsTheEditOrPublishesAtOnce) {
    // Noise hardly compresses, so the size of the PNG depends closely on the number of pixels and
    // a narrower image is a real way to meet the limit.
    const QImage noise = pattern(200, 150, true);
    struct Case {
        const char* name;
        // The byte limit, from the size of the full-width PNG.
        std::function<qint64(qint64)> limit;
        bool narrows;
    };
    // A limit one byte below the full-width size forces a narrower image. One that is 1000 bytes
    // above it leaves room for a fresh encoding that differs a little from the opened file.
    const std::vector<Case> cases {
        {"limit met only narrower", [](qint64 full) { return full - 1; }, true},
        {"limit met at full width", [](qint64 full) { return full + 1000; }, false},
    };
    for (const Case& c : cases) {
        const auto document = open(QString::fromLatin1(c.name) + u".png"_s, noise);
        ASSERT_TRUE(document);
        EditState limited = document->state();
        limited.byteLimit = c.limit(document->result()->bytes().size());
        document->change(limited);
        // In the narrowing case this export may end with an error instead of a result, so the wait
        // is for the end of computing.
        ASSERT_TRUE(waitUntil([&] { return !document->computing(); })) << c.name;
        const auto undoSteps = document->undoStates().size();
        const EditState before = document->state();
        // Worked out before exportDocument() runs, because that call may change the document's
        // state, and from the same state it will start with.
        const ExportResult expected = ImagePipeline::smallerResult(document->asset(), before, {});

        controller().exportDocument(document, true);
        ASSERT_TRUE(waitUntil([&] { return document->ready(); })) << c.name;
        EXPECT_EQ(document->result()->width, expected.width) << c.name;
        EXPECT_EQ(document->result()->bytes(), expected.data) << c.name;
        EXPECT_EQ(readFile(transferPath(*document)), expected.data) << c.name;
        if (c.narrows) {
            EXPECT_LT(expected.width, 200) << c.name;
            EXPECT_EQ(document->state(), expected.state) << c.name;
            // The narrowing counts as one edit of its own: a single undo step brings back the
            // state with the limit but the full width.
            ASSERT_EQ(document->undoStates().size(), undoSteps + 1) << c.name;
            EXPECT_EQ(document->undoStates().back(), before) << c.name;
            EXPECT_EQ(document->notice(),
                      VorLocalization::text(u"已进一步缩小到 %1$@ px，请检查清晰度后导出。"_s,
                                            {QString::number(expected.width)}))
                << c.name;
        } else {
            EXPECT_EQ(expected.width, 200) << c.name;
            EXPECT_EQ(document->undoStates().size(), undoSteps) << c.name;
            EXPECT_TRUE(document->notice().isEmpty()) << c.name;
        }
        // Copies of earlier cases stay in the transfers folder within one test, so the list is
        // narrowed to names that contain this case's name.
        EXPECT_EQ(filesUnder(transfers()).filter(QString::fromLatin1(c.name)),
                  QStringList {transferPath(*document)})
            << c.name;
    }
}

TEST_F(TransferCopies, copyPutsTheExportOnTheClipboard) {
    for (const ImageFormat format : {ImageFormat::png, ImageFormat::jpeg}) {
        const auto document = open(u"copy %1.png"_s.arg(int(format)));
        ASSERT_TRUE(document);
        if (format == ImageFormat::jpeg) {
            changeAndWait(*document, withFormat(*document, format));
        }
        // Text is put there first so that its absence afterwards proves that the clipboard was
        // replaced and not merely added to.
        QGuiApplication::clipboard()->setText(u"earlier"_s);
        controller().copy(document);
        // True as soon as copy() returns, while the clipboard is filled later. This gap is what
        // the following tests use to interfere.
        EXPECT_TRUE(document->copying());
        EXPECT_EQ(document->notice(), VorLocalization::text(u"正在准备复制…"_s));
        ASSERT_TRUE(waitUntil([&] { return !document->copying(); }));
        EXPECT_EQ(document->notice(), VorLocalization::text(u"已复制图片；粘贴应用可能重新编码。"_s));

        const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(contents);
        EXPECT_FALSE(contents->hasText());
        const QByteArray png = contents->data(u"image/png"_s);
        const auto decoded = ImageAsset::normalizedImage(png, 10000);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), QSize(64, 48));
        if (format == ImageFormat::png) {
            EXPECT_EQ(contents->formats(), QStringList {u"image/png"_s});
            EXPECT_EQ(png, document->result()->bytes());
        } else {
            // A JPEG export is offered twice: its own bytes unchanged, and a PNG made from them
            // for applications that accept only PNG. A PNG export needs just the one format, with
            // the bytes of the copy itself.
            EXPECT_EQ(contents->formats(), (QStringList {u"image/jpeg"_s, u"image/png"_s}));
            EXPECT_EQ(contents->data(u"image/jpeg"_s), document->result()->bytes());
            EXPECT_TRUE(png.startsWith("\x89PNG"));
        }
        EXPECT_TRUE(app.dialogs.alerts.empty());
    }
}

TEST_F(TransferCopies, copyChecksThatNothingChangedMeanwhile) {
    const std::vector<std::pair<const char*, std::function<void(ImageDocument&)>>> cases {
        {"another application copied", [](ImageDocument&) { QGuiApplication::clipboard()->setText(u"other"_s); }},
        {"image edited", [](ImageDocument& d) { d.change(withWidth(d, 40)); }},
    };
    for (const auto& [name, meanwhile] : cases) {
        const auto document = open(QString::fromLatin1(name) + u".png"_s);
        ASSERT_TRUE(document);
        QGuiApplication::clipboard()->setText(u"before"_s);
        controller().copy(document);
        // Runs after the request but before the event loop can deliver the prepared picture, which
        // is the moment the check has to cover.
        meanwhile(*document);
        // Read after the interference, so it is "other" in the first case and "before" in the
        // second; either must survive the abandoned copy.
        const QString expectedText = QGuiApplication::clipboard()->text();
        ASSERT_TRUE(waitUntil([&] { return !document->copying(); })) << name;
        EXPECT_EQ(document->notice(), VorLocalization::text(u"图片或剪贴板已变化，请重新复制。"_s)) << name;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expectedText) << name;
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(u"image/png"_s)) << name;
        EXPECT_TRUE(app.dialogs.alerts.empty()) << name;
    }
}

TEST_F(TransferCopies, copyWithoutAUsableExportAlerts) {
    struct Case {
        const char* name;
        std::function<void(ImageDocument&)> arrange;
        std::function<QString()> alert;
    };
    // The empty string from the first case's alert function means that the alert has to repeat the
    // document's own export error; this one names a fixed failure instead.
    const auto failedConversion = [] { return describeError(ImageFailure::encode()); };
    const std::vector<Case> cases {
        {"export failed",
         [](ImageDocument& d) {
             EditState state = d.state();
             state.byteLimit = 10;
             d.change(state);
             ASSERT_TRUE(waitUntil([&] { return d.exportError().has_value(); }));
         },
         [] { return QString(); }},
        // A JPEG export whose bytes cannot be turned into PNG.
        {"conversion failed",
         [](ImageDocument& d) {
             d.change(withFormat(d, ImageFormat::jpeg));
             ASSERT_TRUE(waitUntil([&] { return d.ready(); }));
             // Starts from the valid result and gives it undecodable bytes in memory, so that the
             // conversion to PNG fails while the published file remains intact.
             ExportResult broken = *d.result();
             broken.data = "not a JPEG";
             d.setResult(broken);
         },
         failedConversion},
    };
    for (const Case& c : cases) {
        const auto document = open(QString::fromLatin1(c.name) + u".png"_s);
        ASSERT_TRUE(document);
        c.arrange(*document);
        const QString expected = c.alert().isEmpty() ? document->exportError().value_or(QString()) : c.alert();
        QGuiApplication::clipboard()->setText(u"kept"_s);
        // The application is shared by the cases, so alerts from the case before, or from
        // arranging this one, must not count.
        app.dialogs.alerts.clear();
        controller().copy(document);
        ASSERT_TRUE(waitUntil([&] { return !document->copying(); })) << c.name;
        ASSERT_EQ(app.dialogs.alerts.size(), 1u) << c.name;
        EXPECT_FALSE(expected.isEmpty()) << c.name;
        EXPECT_EQ(app.dialogs.alerts.front().informativeText, expected) << c.name;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"kept"_s) << c.name;
    }
}

TEST_F(TransferCopies, copyRequestsThatAreIgnored) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    int clipboardChanges = 0;
    QObject counting;
    // Only the ordinary clipboard is counted. Platforms with a mouse selection report changes to
    // it through the same signal.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &counting, [&](QClipboard::Mode mode) {
        clipboardChanges += mode == QClipboard::Clipboard ? 1 : 0;
    });

    // A request made while the image is being cropped is dropped and not postponed: copying() is
    // still false right after it, and the count below allows just the one later copy.
    controller().cropEditingDocumentID = document->id();
    controller().copy(document);
    EXPECT_FALSE(document->copying());
    controller().cropEditingDocumentID.reset();

    controller().copy(document);
    controller().copy(document);  // while the first is being prepared
    ASSERT_TRUE(waitUntil([&] { return !document->copying(); }));
    // Whatever a second copy job would have handed back has arrived by now.
    ASSERT_TRUE(waitForDeliveries(controller().worker()));
    // Exactly one change is expected from two requests: the second arrived while the first was
    // being prepared and was not queued behind it.
    EXPECT_EQ(clipboardChanges, 1);
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST_F(TransferCopies, copyCurrentCopiesOnlyTheEditorsImage) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    const std::vector<std::tuple<const char*, std::function<void(AppController&)>, bool>> cases {
        {"editor shows it", [&](AppController& c) { c.edit(document); }, true},
        {"home view shown", [&](AppController& c) { c.edit(document); c.homePresented = true; }, false},
        {"batch panel shown", [&](AppController& c) { c.edit(document); c.batchPresented = true; }, false},
        {"nothing selected", [&](AppController& c) { c.selected.reset(); c.homePresented = false; }, false},
        {"being cropped", [&](AppController& c) { c.edit(document); c.cropEditingDocumentID = document->id(); },
         false},
    };
    for (const auto& [name, arrange, copies] : cases) {
        // The cases share one controller, so the flags set by the case before are put back first.
        // Each case then departs from the working arrangement in one respect; "nothing selected"
        // also leaves the home view so that only the missing selection can stop the copy.
        controller().homePresented = true;
        controller().batchPresented = false;
        controller().cropEditingDocumentID.reset();
        arrange(controller());
        controller().copyCurrent();
        // Copying starts inside copyCurrent(), so the answer is final here and needs no wait. The
        // wait after it keeps a running copy from reaching into the next case.
        EXPECT_EQ(document->copying(), copies) << name;
        ASSERT_TRUE(waitUntil([&] { return !document->copying(); }));
    }
}

TEST_F(TransferCopies, anUntouchedScreenshotsCopyIsItsOwnFile) {
    // A PNG that names no colour space, opaque or with alpha (a window's
    // shadow), is handed on as it is, byte for byte; once edited it is
    // rendered and encoded.
    QImage shadowed = pattern(64, 48, true).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shadowed.height(); ++y) {
        for (int x = 0; x < shadowed.width(); ++x) {
            const QRgb colour = shadowed.pixel(x, y);
            // The alpha runs through many values and reaches 0, for example at (0, 0) and at (36,
            // 4), where 36 * 7 + 4 = 256. Pixels that are transparent but still have a colour lose
            // it when premultiplied, so they reveal a copy that was decoded and encoded again.
            shadowed.setPixel(x, y, qRgba(qRed(colour), qGreen(colour), qBlue(colour), (x * 7 + y) % 256));
        }
    }
    // Premultiplied pixels could not hold these colours.
    ASSERT_NE(shadowed.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_ARGB32),
              shadowed);
    const std::vector<std::pair<QString, QImage>> cases = {{u"opaque.png"_s, pattern(64, 48, true)},
                                                           {u"shadowed.png"_s, shadowed}};
    for (const auto& [name, image] : cases) {
        const auto document = open(name, image);
        ASSERT_TRUE(document);
        const QByteArray source = readFile(app.home.path() + u"/sources/"_s + name);
        EXPECT_EQ(readFile(transferPath(*document)), source) << name.toStdString();
        EXPECT_EQ(document->result()->bytes(), source) << name.toStdString();
        EXPECT_EQ(readFile(document->asset().url.toLocalFile()), source) << name.toStdString();
        // The clipboard gets the same untouched bytes, so the picture is not encoded again on its
        // way there either.
        EXPECT_EQ(ImagePipeline::clipboardPNG(*document->result()), source) << name.toStdString();
        EXPECT_EQ(QImage::fromData(readFile(transferPath(*document))).convertToFormat(image.format()), image)
            << name.toStdString();

        changeAndWait(*document, withWidth(*document, 32));
        const auto narrowed = ImageAsset::normalizedImage(readFile(transferPath(*document)), 10000);
        ASSERT_TRUE(narrowed);
        EXPECT_EQ(narrowed->width(), 32);
    }
}

TEST_F(TransferCopies, onlyTheFirstCopyDrawsTheDecodeMadeWhileOpening) {
    // The private copy is replaced before the first render runs: the first
    // transfer copy still shows the image as opened, a later one the file.
    // A chunk of its own makes the first render draw the decode rather
    // than hand on the file.
    QImage opened = pattern(64, 48, true).convertToFormat(QImage::Format_ARGB32);
    opened.setPixel(0, 0, qRgba(10, 20, 30, 40));
    QImage replacement = pattern(64, 48);
    // Inverting changes each quadrant's colours, so a render from the replacement cannot be
    // mistaken for one from the opened image.
    replacement.invertPixels();
    const QString source = app.home.path() + u"/sources/shot.png"_s;
    writeFile(source, withChunkAfterHeader(encodedImage(opened, "png"), "prVt", "x"));
    std::shared_ptr<ImageDocument> document;
    controller().openURLs({QUrl::fromLocalFile(source)}, Origin::screenshot, false, false, false, {},
                          [&](const AppController::DocumentResult& result) {
                              document = std::get<std::shared_ptr<ImageDocument>>(result);
                              // The first export is only scheduled by now.
                              EXPECT_TRUE(document->computing());
                              // Overwrites the document's private file while the first render is
                              // still only scheduled. From here on the opened pixels exist only in
                              // the decode kept in memory and in the original source file.
                              writeFile(document->asset().url.toLocalFile(), encodedImage(replacement, "png"));
                          });
    ASSERT_TRUE(waitUntil([&] { return document && document->ready(); }));

    // The original source still holds the opened image, so rendering it gives the reference for a
    // copy drawn from the kept decode.
    const ImageAsset pristine = ImageAsset::load(QUrl::fromLocalFile(source));
    const ExportResult expected = ImagePipeline::render(pristine, document->state(), {});
    EXPECT_EQ(readFile(transferPath(*document)), expected.data);
    EXPECT_EQ(document->result()->bytes(), expected.data);
    EXPECT_EQ(document->result()->image, expected.image);

    const EditState narrower = withWidth(*document, 32);
    changeAndWait(*document, narrower);
    const QByteArray later = readFile(transferPath(*document));
    // The later copy has to equal a render of the replaced private file and differ from one of the
    // original. Both comparisons use the same state, so the source of the pixels is the only
    // difference.
    EXPECT_EQ(later, ImagePipeline::render(document->asset(), narrower, {}).data);
    EXPECT_NE(later, ImagePipeline::render(pristine, narrower, {}).data);
}

TEST_F(TransferCopies, aDecodeLargerThanTheHeldBoundAloneIsStillDrawnByTheFirstCopy) {
    // 6000 x 6000 with alpha decodes to about 137 MiB, past what decodes
    // waiting for their renders may hold together; alone, it is still kept.
    // The private copy is replaced before the first render may begin, so
    // the copy shows which pixels it drew: the kept decode, or the file. A
    // chunk of its own keeps the source from being its own output.
    const QSize size(6000, 6000);
    QImage opened(size, QImage::Format_ARGB32);
    opened.fill(QColor(200, 30, 30));
    opened.setPixel(0, 0, qRgba(10, 20, 30, 40));
    QImage replacement(size, QImage::Format_ARGB32);
    replacement.fill(QColor(30, 30, 200));
    replacement.setPixel(0, 0, qRgba(10, 20, 30, 40));
    // Encoded beforehand, so that the callback below only has to write bytes while the first
    // render is being held back.
    const QByteArray replacementBytes = encodedImage(replacement, "png");
    const QString source = app.home.path() + u"/sources/large.png"_s;
    writeFile(source, withChunkAfterHeader(encodedImage(opened, "png"), "prVt", "x"));
    // Each of the two images takes 6000 * 6000 * 4 bytes, or 144 million. They are let go before
    // the import makes decodes of its own.
    opened = QImage();
    replacement = QImage();

    // Once the import holds its share, a stand-in takes its place in line,
    // so the first render waits until the file has been replaced.
    MemoryGate& gate = ImagePipeline::decodeWorkGate();
    // Declared before `standIn`, whose thread waits on it. The thread goes on once the replaced
    // file has been written.
    std::promise<void> replaced;
    std::future<void> standIn;
    controller().afterPrivateCopy = [&](const QUrl&) {
        standIn = std::async(std::launch::async, [&gate, go = replaced.get_future()] {
            MemoryShare whole = gate.acquire(gate.capacity());
            go.wait();
        });
        waitUntil([&] { return gate.waiting() >= 1; });
    };
    std::shared_ptr<ImageDocument> document;
    controller().openURLs({QUrl::fromLocalFile(source)}, Origin::screenshot, false, false, false, {},
                          [&](const AppController::DocumentResult& result) {
                              document = std::get<std::shared_ptr<ImageDocument>>(result);
                              writeFile(document->asset().url.toLocalFile(), replacementBytes);
                              replaced.set_value();
                          });
    ASSERT_TRUE(waitUntil([&] { return document && document->ready(); }, 300000));
    standIn.get();

    // Scaled down to 60 pixels, the copy is a single colour around (30, 30), far from the one odd
    // pixel in the corner. Red is 200 in the opened image and 30 in the replacement, so one sample
    // tells which of them was drawn.
    const auto drawn = ImageAsset::normalizedImage(readFile(transferPath(*document)), 60);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pixelColor(30, 30).red(), 200) << "the first copy drew the file, not the decode kept for it";
}
