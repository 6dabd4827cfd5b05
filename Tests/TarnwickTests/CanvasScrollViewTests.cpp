/*
 * Drives a real scroll view with synthetic wheel, key and pinch events and checks where the image
 * lands and at what scale. The fixture presents a document together with a settings object. Input
 * changes the zoom in those settings, the layout turns it into a displayed scale and an image
 * rectangle, and the zoom percentage follows later through the event loop. So a test that changes
 * the view mode itself calls layoutNow before it reads geometry, and waits before it expects a new
 * percentage.
 */
#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasScrollView.h"
#include "Canvas/CanvasSettings.h"

#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Document/ImageDocument.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CanvasScrollViewTest : public ::testing::Test {
protected:
    // Shows a width × height image in a view of the given size.
    void open(int width, int height, QSize viewSize)
    {
        document = DocumentFixtures::document(clock, DocumentFixtures::asset(width, height));
        view.resize(viewSize);
        view.show();
        QCoreApplication::processEvents();
        // The view works on the fixture's own settings, so a test can change the zoom on one side
        // and read the outcome on the other. layoutNow does not wait for the queued layout, so
        // geometry can be read as soon as open returns.
        view.present({document, &settings, {}});
        view.layoutNow();
    }

    QPointF scrollOrigin() const
    {
        return QPointF(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    }

    // The image pixel under a point of the visible area.
    QPointF imagePointAt(const QPointF& inViewport) const
    {
        // Adding the scroll origin turns a viewport point into a canvas point; taking off the
        // image's corner and dividing by the scale gives image pixels. With the bars at 500 and
        // 100, viewport point (200, 200) is canvas point (700, 300).
        const QRectF image = view.canvas().imageRect();
        return (inViewport + scrollOrigin() - image.topLeft()) / settings.displayedScale();
    }

    void wheel(const QPointF& at, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // An empty pixel delta and no scroll phase make this a plain mouse wheel, counted by its
        // angle, where 120 is one notch.
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&view.canvas(), &event);
    }

    DocumentFixtures::HandClock clock;
    // Declared before the view and so destroyed after it, which keeps the view's pointer valid to
    // the end.
    CanvasSettings settings;
    std::shared_ptr<ImageDocument> document;
    CanvasScrollView view;
};

}  // namespace

TEST_F(CanvasScrollViewTest, aSmallImageIsShownAtFullSizeInTheMiddle) {
    open(200, 100, QSize(1000, 800));
    EXPECT_EQ(view.canvas().size(), QSize(1000, 800));
    // Fitting does not enlarge: the scale stops at 1 and the free space is halved, (1000 - 200) /
    // 2 = 400 and (800 - 100) / 2 = 350.
    EXPECT_EQ(view.canvas().imageRect(), QRectF(400, 350, 200, 100));
    EXPECT_EQ(settings.displayedScale(), 1);
    // The queued layout, then whatever it publishes.
    ASSERT_TRUE(deliverPosted(2));
    EXPECT_EQ(settings.zoomPercent(), 100);
}

TEST_F(CanvasScrollViewTest, fitWidthShowsHalfAWideImageAndPublishesFiftyPercentAfterTheLayout) {
    open(2000, 1000, QSize(1048, 800));
    // Mode 0 fits the window, 1 fits the width, 2 is actual size. With 24 pixels kept free on each
    // side, 1048 - 48 = 1000 is left for 2000, hence 0.5, and the height of 500 is centred at (800
    // - 500) / 2 = 150.
    settings.selectViewMode(1);
    view.layoutNow();
    EXPECT_EQ(settings.displayedScale(), 0.5);
    EXPECT_EQ(view.canvas().imageRect(), QRectF(24, 150, 1000, 500));
    EXPECT_EQ(settings.zoomPercent(), 100) << "never published inside the layout";
    EXPECT_TRUE(waitUntil([&] { return settings.zoomPercent() == 50; })) << settings.zoomPercent();
}

TEST_F(CanvasScrollViewTest, aWheelNotchZoomsByAStepAroundThePointer) {
    open(2000, 1000, QSize(1000, 800));
    settings.selectViewMode(2);
    view.layoutNow();
    view.horizontalScrollBar()->setValue(500);
    view.verticalScrollBar()->setValue(100);
    const QPointF pointer(200, 200);
    const QPointF under = imagePointAt(pointer);

    wheel(pointer, QPoint(0, 120));
    EXPECT_EQ(settings.customScale(), 1.25);
    EXPECT_EQ(settings.displayedScale(), 1.25);
    EXPECT_FALSE(view.zoomAnchor()) << "the anchor is used up by the layout";
    const QPointF after = imagePointAt(pointer);
    // The scroll bars hold whole pixels, so the image point under the pointer may move by a
    // fraction.
    EXPECT_NEAR(after.x(), under.x(), 1);
    EXPECT_NEAR(after.y(), under.y(), 1);

    wheel(pointer, QPoint(0, -120));
    wheel(pointer, QPoint(0, -120));
    EXPECT_EQ(settings.customScale(), 0.75);
    EXPECT_TRUE(waitUntil([&] { return settings.zoomPercent() == 75; })) << settings.zoomPercent();
}

TEST_F(CanvasScrollViewTest, theWheelOverTheCanvasReachesTheScrollView) {
    open(2000, 1000, QSize(1048, 800));
    const QPointF inCanvas = view.canvas().mapFrom(view.viewport(), QPointF(300, 300));
    QWheelEvent event(inCanvas, view.canvas().mapToGlobal(inCanvas), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view.canvas(), &event);
    // The fitted scale is 0.5 here, so the step to 0.75 shows that the notch sent to the canvas
    // was handled.
    EXPECT_EQ(settings.customScale(), 0.75);
}

TEST_F(CanvasScrollViewTest, manySmallWheelStepsMakeOneNotchAndShiftScrolls) {
    open(2000, 1000, QSize(1000, 800));
    settings.selectViewMode(2);
    view.layoutNow();
    for (int step = 0; step < 7; ++step)
        wheel(QPointF(300, 300), QPoint(0, 15));
    EXPECT_FALSE(settings.customScale());
    wheel(QPointF(300, 300), QPoint(0, 15));
    EXPECT_EQ(settings.customScale(), 1.25);

    const QPointF before = scrollOrigin();
    wheel(QPointF(300, 300), QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_EQ(settings.customScale(), 1.25);
    EXPECT_NE(scrollOrigin(), before) << "the wheel scrolled instead";
}

TEST_F(CanvasScrollViewTest, ctrlKeysStepZoomAndChooseFitOrActualSize) {
    open(2000, 1000, QSize(1048, 800));
    ASSERT_EQ(settings.displayedScale(), 0.5);
    key(Qt::Key_Equal);
    EXPECT_EQ(settings.customScale(), 0.75);
    EXPECT_EQ(settings.displayedScale(), 0.75) << "laid out at once";
    key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(settings.customScale(), 1);
    key(Qt::Key_Minus);
    key(Qt::Key_Minus);
    EXPECT_EQ(settings.customScale(), 0.5);
    key(Qt::Key_1);
    EXPECT_EQ(settings.viewMode(), 2);
    EXPECT_EQ(settings.displayedScale(), 1);
    key(Qt::Key_0);
    EXPECT_EQ(settings.viewMode(), 0);
    EXPECT_EQ(settings.displayedScale(), 0.5);
    // Ctrl with Alt is not a zoom shortcut: a step would set a custom factor and leave viewMode
    // empty.
    key(Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(settings.viewMode(), 0);

    // While a text is edited the keys are left to the text.
    settings.setTextEditing(true);
    key(Qt::Key_1);
    key(Qt::Key_Equal);
    EXPECT_EQ(settings.viewMode(), 0);
    wheel(QPointF(300, 300), QPoint(0, 120));
    EXPECT_EQ(settings.viewMode(), 0);
}

TEST_F(CanvasScrollViewTest, pinchingScalesTheCurrentFactor) {
    open(2000, 1000, QSize(1048, 800));
    const QPointF at(400, 300);
    // The gesture's value is a relative change: 0.5 * (1 + 0.5) = 0.75.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              view.canvas().mapToGlobal(at), 0.5, QPointF());
    QCoreApplication::sendEvent(&view.canvas(), &pinch);
    EXPECT_EQ(settings.customScale(), 0.75);
    EXPECT_EQ(settings.displayedScale(), 0.75);

    settings.setTextEditing(true);
    QCoreApplication::sendEvent(&view.canvas(), &pinch);
    EXPECT_EQ(settings.customScale(), 0.75);
}

TEST_F(CanvasScrollViewTest, theCanvasFollowsEditsAndTheExportPreviewsSize) {
    open(200, 100, QSize(1000, 800));
    EditState turned = document->state();
    turned.rotateClockwise(200, 100);
    document->change(turned);
    // No layoutNow here: the view has to notice the edit and lay out through the event loop. The
    // turned image is 100 x 200, centred at (450, 300).
    EXPECT_TRUE(waitUntil([&] { return view.canvas().imageRect() == QRectF(450, 300, 100, 200); }))
        << view.canvas().imageRect().width() << "x" << view.canvas().imageRect().height();

    QImage encoded(60, 40, QImage::Format_RGB32);
    encoded.fill(Qt::gray);
    // The result carries the document's current state, so it belongs to the edit being shown.
    document->setResult(ExportResult {QByteArray(), encoded, 60, 40, document->state()});
    settings.setExportPreview(true);
    EXPECT_TRUE(waitUntil([&] { return view.canvas().imageRect() == QRectF(470, 380, 60, 40); }))
        << view.canvas().imageRect().width() << "x" << view.canvas().imageRect().height();
}

TEST_F(CanvasScrollViewTest, withoutSettingsTheImageFitsAndNothingZooms) {
    // open is not used, as it would pass the settings. Without them the width still decides: 1000
    // / 4000 = 0.25, so the image is 1000 x 250, and the notch below leaves it there.
    document = DocumentFixtures::document(clock, DocumentFixtures::asset(4000, 1000));
    view.resize(1048, 800);
    view.show();
    QCoreApplication::processEvents();
    view.present({document, nullptr, {}});
    view.layoutNow();
    EXPECT_EQ(view.canvas().imageRect(), QRectF(24, 275, 1000, 250));
    wheel(QPointF(300, 300), QPoint(0, 120));
    EXPECT_EQ(view.canvas().imageRect(), QRectF(24, 275, 1000, 250));
}
