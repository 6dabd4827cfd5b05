/*
 * Checks how points and rectangles travel between three spaces: source pixels, oriented pixels
 * after turning and mirroring, and view points on the canvas. Most tests build a geometry from the
 * source size, one shared cropped edit and the rectangle in which the crop is shown, then compare
 * its mappings with values worked out by hand. Points inside the crop must survive the trip in
 * both directions, while points beyond it are held at its edge. A geometry without a document and
 * one without a layout have their own cases.
 */
#include "Canvas/CanvasGeometry.h"

#include "Models/EditState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 200 × 100 source cropped to (20, 10, 100, 50) and shown at scale 2.
EditState croppedEdit(int rotation, bool horizontally = false)
{
    EditState state(ImageFormat::png, 200);
    state.cropRect = QRectF(20, 10, 100, 50);
    state.rotation = rotation;
    state.mirroredHorizontally = horizontally;
    return state;
}

// Allows 1e-9 per coordinate because scaling and turning can leave rounding errors; the label
// names the table row that failed.
void expectNear(const QPointF& actual, const QPointF& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

}  // namespace

TEST(CanvasGeometry, withoutADocumentEveryMappingIsZero) {
    const CanvasGeometry geometry;
    EXPECT_TRUE(geometry.isEmpty());
    EXPECT_EQ(geometry.scale(), 0);
    EXPECT_EQ(geometry.viewPoint(QPointF(10, 20)), QPointF());
    EXPECT_EQ(geometry.viewRect(QRectF(1, 2, 3, 4)), QRectF());
    EXPECT_EQ(geometry.sourcePoint(QPointF(50, 60)), QPointF());
    EXPECT_EQ(geometry.orientedPoint(QPointF(50, 60)), QPointF());
}

TEST(CanvasGeometry, mapsBetweenSourceOrientedAndViewSpaceThroughCropTurnsAndMirrors) {
    struct Case {
        const char* name;
        EditState state;
        QRectF imageRect;
        QRectF orientedCrop;
        // source point → view point
        std::vector<std::pair<QPointF, QPointF>> points;
        QRectF sourceRect;
        QRectF viewRect;
    };
    // The quarter turn takes a source point (x, y) to (100 - y, x), so the crop's y range 10 to 60
    // becomes x from 40 to 90. Mirroring takes it to (200 - x, y), so x from 20 to 120 becomes 80
    // to 180. The view point is then the image corner plus twice the distance from the oriented
    // crop's corner.
    const std::vector<Case> cases {
        {"upright", croppedEdit(0), QRectF(30, 40, 200, 100), QRectF(20, 10, 100, 50),
         {{QPointF(20, 10), QPointF(30, 40)}, {QPointF(70, 35), QPointF(130, 90)}, {QPointF(120, 60), QPointF(230, 140)}},
         QRectF(40, 20, 10, 10), QRectF(70, 60, 20, 20)},
        {"a quarter turn", croppedEdit(1), QRectF(30, 40, 100, 200), QRectF(40, 20, 50, 100),
         {{QPointF(20, 10), QPointF(130, 40)}, {QPointF(120, 60), QPointF(30, 240)}, {QPointF(70, 35), QPointF(80, 140)}},
         QRectF(40, 20, 10, 10), QRectF(90, 80, 20, 20)},
        {"mirrored", croppedEdit(0, true), QRectF(30, 40, 200, 100), QRectF(80, 10, 100, 50),
         {{QPointF(20, 10), QPointF(230, 40)}, {QPointF(120, 60), QPointF(30, 140)}},
         QRectF(40, 20, 10, 10), QRectF(170, 60, 20, 20)},
    };
    for (const Case& c : cases) {
        const CanvasGeometry geometry(200, 100, c.state, c.imageRect);
        EXPECT_EQ(geometry.orientedCrop(), c.orientedCrop) << c.name;
        EXPECT_DOUBLE_EQ(geometry.scale(), 2) << c.name;
        EXPECT_EQ(geometry.viewRect(c.sourceRect), c.viewRect) << c.name;
        // The affine map at the origin agrees with the point map everywhere.
        const QTransform transform = geometry.sourceToView(QPointF(0, 0));
        // The argument is the source point that the transform treats as its own (0, 0), so a point
        // must have it subtracted before mapping.
        const QTransform atCorner = geometry.sourceToView(QPointF(20, 10));
        for (const auto& [source, view] : c.points) {
            expectNear(geometry.viewPoint(source), view, c.name);
            expectNear(geometry.sourcePoint(view), source, c.name);
            expectNear(transform.map(source), view, c.name);
            expectNear(atCorner.map(source - QPointF(20, 10)), view, c.name);
        }
    }
}

TEST(CanvasGeometry, pointsOutsideTheShownCropLandOnItsNearestEdge) {
    const CanvasGeometry upright(200, 100, croppedEdit(0), QRectF(30, 40, 200, 100));
    EXPECT_EQ(upright.sourcePoint(QPointF(0, 0)), QPointF(20, 10));
    EXPECT_EQ(upright.sourcePoint(QPointF(1000, 1000)), QPointF(120, 60));
    // Each axis is held on its own: x = 20 + (130 - 30) / 2 = 70 stays, and only y is pulled to
    // the crop's top edge at 10.
    EXPECT_EQ(upright.sourcePoint(QPointF(130, -50)), QPointF(70, 10));
    EXPECT_EQ(upright.orientedPoint(QPointF(-5, 90)), QPointF(20, 35));

    const CanvasGeometry turned(200, 100, croppedEdit(1), QRectF(30, 40, 100, 200));
    EXPECT_EQ(turned.orientedPoint(QPointF(500, 500)), QPointF(90, 120));
    // Going back through the turn, the oriented corner (90, 120) gives x = 120 and y = 100 - 90 =
    // 10.
    EXPECT_EQ(turned.sourcePoint(QPointF(500, 500)), QPointF(120, 10));
}

TEST(CanvasGeometry, beforeTheFirstLayoutPointsMapToTheCropCorner) {
    // An empty image rectangle gives scale 0, and dividing by that would yield infinity or NaN
    // instead of a usable point.
    const CanvasGeometry geometry(200, 100, croppedEdit(0), QRectF());
    EXPECT_EQ(geometry.scale(), 0);
    const QPointF point = geometry.sourcePoint(QPointF(50, 50));
    EXPECT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y()));
    EXPECT_EQ(point, QPointF(20, 10));
}

TEST(CanvasGeometry, cropHandlesGoRoundTheRectangleFromTheTopLeft) {
    const auto handles = CanvasGeometry::cropHandles(QRectF(10, 20, 100, 50));
    const std::array<QPointF, 8> expected {QPointF(10, 20), QPointF(60, 20), QPointF(110, 20), QPointF(110, 45),
                                           QPointF(110, 70), QPointF(10, 70),  QPointF(60, 70),  QPointF(10, 45)};
    EXPECT_EQ(handles, expected);
    // A negative width and height describe the same area from its bottom right corner, so the
    // handles must not change places.
    EXPECT_EQ(CanvasGeometry::cropHandles(QRectF(110, 70, -100, -50)), expected);
}
