/*
 * Renders the separate image a zoomed canvas shows, from a real file and on a real work queue.
 * updateZoom works out the key of the image now wanted: a new key starts a render on the worker,
 * while the same key again does nothing. Fitting the window needs no key and drops the image, the
 * error and the kept decode. Outcomes arrive later, so the tests call updateZoom after a change of
 * zoom or document and then wait until loading ends.
 */
#include "Canvas/CanvasSettings.h"

#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Document/ImageDocument.h"
#include "Image/ImagePipeline.h"
#include "Platform/WorkQueue.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A 120 × 80 PNG: red, green, blue and white quadrants from the top left.
QString writeQuadrants(const QString& path)
{
    // A new QImage holds undefined pixels; the four rectangles cover it completely.
    QImage image(120, 80, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 60, 40, Qt::red);
    painter.fillRect(60, 0, 60, 40, Qt::green);
    painter.fillRect(0, 40, 60, 40, Qt::blue);
    painter.fillRect(60, 40, 60, 40, Qt::white);
    painter.end();
    // The format is named because the path ends in .image, from which Qt cannot infer one.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

class CanvasZoomRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = writeQuadrants(folder.filePath(u"copy.image"_s));
        // The document keeps the file's address and a display render without a kept decode reads
        // the file again, which lets tests provoke a failure by removing it.
        document = DocumentFixtures::document(clock, ImageAsset::load(QUrl::fromLocalFile(path)));
    }

    // Applies an edit to the document's current state.
    void edit(const std::function<void(EditState&)>& change)
    {
        EditState state = document->state();
        change(state);
        document->change(state);
    }

    QString key(bool exportPreview, bool fullResolution) const
    {
        // Uses the revision at the time of the call, so compare the key before the next edit.
        return CanvasSettings::makeZoomKey(document->asset().url.toString(QUrl::FullyEncoded), exportPreview,
                                           fullResolution, document->revision());
    }

    bool settle(const CanvasSettings& settings)
    {
        // Also true at once when nothing was started, so on its own it does not prove that a
        // render ran.
        return waitUntil([&] { return !settings.zoomLoading(); });
    }

    QTemporaryDir folder;
    QString path;
    DocumentFixtures::HandClock clock;
    std::shared_ptr<ImageDocument> document;
    WorkQueue worker {u"local.tarnwick.image"_s};
};

}  // namespace

TEST_F(CanvasZoomRender, fitWindowWantsNoZoomImageAndStartsNothing) {
    CanvasSettings settings;
    settings.updateZoom(*document, worker);
    EXPECT_FALSE(settings.zoomKey());
    EXPECT_FALSE(settings.zoomLoading());
    EXPECT_TRUE(settings.zoomImage().isNull());
}

TEST_F(CanvasZoomRender, fullResolutionShowsTheSourceCroppedAndTurnedAndReusesItsDecodeAcrossEdits) {
    edit([](EditState& state) {
        // The crop leaves 120 x 40, and the turn makes it 40 x 120.
        state.setCrop(QRectF(0, 0, 120, 40), 120, 80);
        state.rotateClockwise(120, 80);
    });
    CanvasSettings settings;
    settings.setScale(2);
    settings.updateZoom(*document, worker);
    EXPECT_EQ(settings.zoomKey(), key(false, true));
    EXPECT_TRUE(settings.zoomKey()->endsWith(u"/display-true-r%1"_s.arg(document->revision())));
    EXPECT_TRUE(settings.zoomLoading());
    ASSERT_TRUE(settle(settings));
    ASSERT_FALSE(settings.zoomError()) << settings.zoomError()->toStdString();

    // The top half, turned clockwise: its left (red) on top, its right (green) below.
    const QImage first = settings.zoomImage();
    ASSERT_EQ(first.size(), QSize(40, 120));
    EXPECT_EQ(first.pixelColor(20, 10), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(20, 110), QColor(Qt::green));
    EXPECT_EQ(settings.sourcePixels().url, document->asset().url);
    // The kept decode is the whole source, without crop or turn, so that later edits can be cut
    // from it.
    EXPECT_EQ(settings.sourcePixels().pixels.size(), QSize(120, 80));

    // The next edit is cut from the kept decode: the file is not read again.
    ASSERT_TRUE(QFile::remove(path));
    edit([](EditState& state) { state.rotateClockwise(120, 80); });
    settings.updateZoom(*document, worker);
    EXPECT_EQ(settings.zoomKey(), key(false, true));
    ASSERT_TRUE(settle(settings));
    ASSERT_FALSE(settings.zoomError()) << settings.zoomError()->toStdString();
    // Two clockwise turns make a half turn, so red has moved from the left end to the right.
    EXPECT_EQ(settings.zoomImage().size(), QSize(120, 40));
    EXPECT_EQ(settings.zoomImage().pixelColor(110, 20), QColor(Qt::red));

    // Fitting the window lets the decode go; a new zoom must read the file.
    settings.selectViewMode(0);
    settings.updateZoom(*document, worker);
    EXPECT_FALSE(settings.zoomKey());
    EXPECT_TRUE(settings.zoomImage().isNull());
    EXPECT_TRUE(settings.sourcePixels().isEmpty());
    settings.selectViewMode(2);
    settings.updateZoom(*document, worker);
    ASSERT_TRUE(settle(settings));
    EXPECT_TRUE(settings.zoomError());
    EXPECT_TRUE(settings.zoomImage().isNull());
}

TEST_F(CanvasZoomRender, aFailedRenderIsNotRetriedForTheSameKey) {
    ASSERT_TRUE(QFile::remove(path));
    CanvasSettings settings;
    settings.selectViewMode(1);
    settings.updateZoom(*document, worker);
    // Fit width asks for a key with full resolution false, unlike actual size or a factor of 2.
    EXPECT_EQ(settings.zoomKey(), key(false, false));
    ASSERT_TRUE(settle(settings));
    ASSERT_TRUE(settings.zoomError());
    const QString message = *settings.zoomError();
    EXPECT_FALSE(message.isEmpty());

    int changes = 0;
    QObject::connect(&settings, &CanvasSettings::changed, [&] { ++changes; });
    // The key is still that of the failed render, so neither a new render nor a notice may come
    // from this call.
    settings.updateZoom(*document, worker);
    EXPECT_FALSE(settings.zoomLoading());
    EXPECT_EQ(settings.zoomError(), message);
    EXPECT_EQ(changes, 0);

    // Fit window clears the failure.
    settings.selectViewMode(0);
    settings.updateZoom(*document, worker);
    EXPECT_FALSE(settings.zoomError());
}

TEST_F(CanvasZoomRender, onlyTheRenderStartedLastReachesTheSettings) {
    CanvasSettings settings;
    // Takes the image size at each notice that has an image, so an outdated render that got
    // through would show up as an extra entry.
    std::vector<QSize> shown;
    QObject::connect(&settings, &CanvasSettings::changed, [&] {
        if (!settings.zoomImage().isNull())
            shown.push_back(settings.zoomImage().size());
    });
    {
        // The gate holds the worker back until the end of the block, so three requests pile up:
        // fit width, actual size, and actual size after the turn. Just the last may be shown, as
        // 80 x 120 instead of 120 x 80.
        WorkerGate gate(worker);
        settings.selectViewMode(1);
        settings.updateZoom(*document, worker);
        const auto fitWidthKey = settings.zoomKey();
        settings.selectViewMode(2);
        settings.updateZoom(*document, worker);
        EXPECT_NE(settings.zoomKey(), fitWidthKey);
        EXPECT_EQ(settings.zoomKey(), key(false, true));
        // An edit while the render waits supersedes it.
        edit([](EditState& state) { state.rotateClockwise(120, 80); });
        settings.updateZoom(*document, worker);
        EXPECT_EQ(settings.zoomKey(), key(false, true));
        EXPECT_TRUE(settings.zoomLoading());
    }
    ASSERT_TRUE(settle(settings));
    // Any stale outcome has arrived by now, to see that it is dropped.
    ASSERT_TRUE(waitForDeliveries(worker));
    ASSERT_EQ(shown, std::vector<QSize> {QSize(80, 120)});
    EXPECT_EQ(settings.zoomImage().size(), QSize(80, 120));
}

TEST_F(CanvasZoomRender, exportPreviewRendersTheExportOnlyOnceItIsReady) {
    edit([](EditState& state) { state.setOutputWidth(60, 120, 80); });
    CanvasSettings settings;
    settings.setExportPreview(true);
    settings.setScale(2);
    settings.updateZoom(*document, worker);
    EXPECT_FALSE(settings.zoomKey()) << "no export of this edit yet";
    EXPECT_FALSE(settings.zoomLoading());

    // Rendered directly in the test for the current state, which makes the document ready; until
    // then the preview has no key and starts nothing.
    document->setResult(ImagePipeline::render(document->asset(), document->state(), {}));
    ASSERT_TRUE(document->ready());
    settings.updateZoom(*document, worker);
    EXPECT_EQ(settings.zoomKey(), key(true, true));
    EXPECT_TRUE(settings.zoomKey()->endsWith(u"/output-true-%1"_s.arg(document->revision())));
    ASSERT_TRUE(settle(settings));
    // An output width of 60 gives a height of 60 * 80 / 120 = 40, and the zoom image keeps that
    // size although the factor is 2.
    EXPECT_EQ(settings.zoomImage().size(), QSize(60, 40));
    EXPECT_TRUE(settings.sourcePixels().isEmpty()) << "an export needs no decode of the source";
}

TEST_F(CanvasZoomRender, aRenderThatOutlivesItsSettingsIsDropped) {
    auto settings = std::make_unique<CanvasSettings>();
    std::atomic<bool> finished = false;
    {
        WorkerGate gate(worker);
        settings->setScale(3);
        settings->updateZoom(*document, worker);
        // The settings go while their render still waits behind the gate. Once the block ends the
        // worker goes on, and the outcome has no receiver left. The flag job is submitted after
        // the render and shows that the worker got past it.
        settings.reset();
    }
    worker.submit([&finished] { finished = true; });
    EXPECT_TRUE(waitUntil([&] { return finished.load(); }));
    // The outcome's delivery runs after the job; nothing may be left to touch.
    EXPECT_TRUE(waitForDeliveries(worker));
}
