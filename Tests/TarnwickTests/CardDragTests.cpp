// A card shows its picture as soon as the image is open, before its transfer
// copy is written; a drag out of it waits for the copy and offers it whole.
#include "AppTestSupport.h"
#include "MouseInput.h"

#include "App/AppController.h"
#include "Cards/CardPanel.h"
#include "Cards/CardView.h"
#include "Cards/OverlayCoordinator.h"
#include "Document/ImageDocument.h"
#include "DragOut/FileDragView.h"
#include "Image/ImageAsset.h"

#include <QDrag>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Opens an image, holds back the copy of a new edit while the mouse starts a drag on the card,
// then lets the copy finish and inspects the file that was offered.
TEST(ImageCard, aDragBegunBeforeTheCopyIsReadyWaitsAndOffersTheFinishedCopy) {
    IsolatedApp app;
    app.configurePorts = [](AppController::Ports& ports) {
        ports.makeCards = [](AppController& controller) {
            return std::make_unique<OverlayCoordinator>(controller,
                                                        [] { return std::optional(QRectF(0, 0, 1440, 900)); });
        };
    };
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    const QString source = app.home.path() + u"/shot.png"_s;
    writePNG(source, 640, 400);
    std::shared_ptr<ImageDocument> document;
    controller.openURLs({QUrl::fromLocalFile(source)}, Origin::screenshot, false, false, false, {},
                        [&](const AppController::DocumentResult& result) {
                            document = std::get<std::shared_ptr<ImageDocument>>(result);
                        });
    // The first copy must be complete here, so that the only thing the later drag can be waiting
    // for is the copy of the edit.
    ASSERT_TRUE(waitUntil([&] { return document && document->ready(); }));
    auto& overlays = static_cast<OverlayCoordinator&>(controller.overlays());
    CardView* card = overlays.panels().value(document->id())->findChild<CardView*>();
    ASSERT_NE(card, nullptr);
    QList<QList<QUrl>> drags;
    // Stands in for running the real drag, which would need a drop target: it records the offered
    // URLs and reports a copy.
    card->thumbnail()->execDrag = [&](QDrag& drag) {
        drags.append(drag.mimeData()->urls());
        return Qt::CopyAction;
    };

    // A new edit's copy is held back while the drag begins.
    EditState narrower = document->state();
    narrower.setOutputWidth(320, 640, 400);
    {
        // The gate holds the worker until the end of this block. Waiting for the queued job before
        // pressing ensures the drag begins with the copy still outstanding.
        WorkerGate gate(controller.worker());
        document->change(narrower);
        ASSERT_TRUE(gate.waitForQueued());
        MouseInput::press(card->thumbnail(), {20, 20});
        MouseInput::move(card->thumbnail(), {40, 20});
        EXPECT_TRUE(drags.isEmpty()) << "nothing is offered while the copy is being made";
    }
    ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
    MouseInput::move(card->thumbnail(), {44, 22});
    MouseInput::release(card->thumbnail(), {44, 22});

    // Exactly one drag: the wait must neither lose the gesture nor offer it twice.
    ASSERT_EQ(drags.size(), 1);
    ASSERT_EQ(drags.front().size(), 1);
    const QString offered = drags.front().front().toLocalFile();
    EXPECT_EQ(offered, controller.transferURLs.value(document->id()).toLocalFile());
    // The whole copy of the new edit, not a file still being written.
    const QByteArray bytes = readFile(offered);
    EXPECT_EQ(bytes, document->result()->bytes());
    const auto decoded = ImageAsset::normalizedImage(bytes, 10000);
    ASSERT_TRUE(decoded);
    // Half the width of 640 × 400 gives 320 × 200, so the stale copy of the unedited image would
    // fail here.
    EXPECT_EQ(decoded->size(), QSize(320, 200));
}
