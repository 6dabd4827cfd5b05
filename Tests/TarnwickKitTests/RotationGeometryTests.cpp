/*
 * Checks how points, rectangles and sizes map between a 400 x 300 source image and its turned and
 * mirrored form. Fixed coordinates settle the direction of a turn and the order of turn and
 * mirror. The loops that map there and back show that the two directions undo each other, which
 * alone would not reveal an error both share.
 */
#include "Models/RotationGeometry.h"

#include <gtest/gtest.h>

namespace {

void expectPoint(const QPointF& actual, const QPointF& expected, const std::string& context = {}) {
    EXPECT_DOUBLE_EQ(actual.x(), expected.x()) << context;
    EXPECT_DOUBLE_EQ(actual.y(), expected.y()) << context;
}

// Compares the stored fields, so a rectangle of negative size fails even if it covers the same
// area as the expected one.
void expectOrientedRect(const QRectF& actual, const QRectF& expected, const std::string& context = {}) {
    EXPECT_DOUBLE_EQ(actual.x(), expected.x()) << context;
    EXPECT_DOUBLE_EQ(actual.y(), expected.y()) << context;
    EXPECT_DOUBLE_EQ(actual.width(), expected.width()) << context;
    EXPECT_DOUBLE_EQ(actual.height(), expected.height()) << context;
}

}  // namespace

TEST(RotationGeometry, eachTurnIsAQuarterClockwiseOnScreen) {
    // Where the source's top-left corner of a 400 x 300 image lands.
    const QPointF topLeftAfter[] = { { 0, 0 }, { 300, 0 }, { 400, 300 }, { 0, 400 } };
    for (int rotation = 0; rotation < 4; ++rotation) {
        expectPoint(RotationGeometry::sourceToOriented({ 0, 0 }, 400, 300, rotation, false, false),
                    topLeftAfter[rotation], "rotation " + std::to_string(rotation));
    }
    expectPoint(RotationGeometry::orientedToSource({ 300, 0 }, 400, 300, 1, false, false), { 0, 0 });
    // An odd number of turns swaps width and height; an even number keeps them.
    EXPECT_EQ(RotationGeometry::orientedSize(400, 300, 1), (CompositionSize { 300, 400 }));
    EXPECT_EQ(RotationGeometry::orientedSize(400, 300, 2), (CompositionSize { 400, 300 }));

    // Mirrors act in oriented space, after the turn.
    expectPoint(RotationGeometry::sourceToOriented({ 10, 20 }, 400, 300, 1, true, false), { 20, 10 });
    // One turn takes (10, 20) to (300 - 20, 10) = (280, 10). The horizontal mirror above then
    // gives x = 300 - 280 = 20, this vertical one y = 400 - 10 = 390. Mirroring before the turn
    // would exchange the two results.
    expectPoint(RotationGeometry::sourceToOriented({ 10, 20 }, 400, 300, 1, false, true), { 280, 390 });
}

TEST(RotationGeometry, onlyTheTwoLowestBitsOfTheTurnCount) {
    const QPointF point(12.5, 7);
    // Each of these has 01 as its lowest two bits and equals one turn. The remainder operator
    // would not do for -3, since -3 % 4 is -3 in C++.
    for (const int alias : { 5, -3, 9 }) {
        for (const bool mirror : { false, true }) {
            expectPoint(RotationGeometry::sourceToOriented(point, 400, 300, alias, mirror, !mirror),
                        RotationGeometry::sourceToOriented(point, 400, 300, 1, mirror, !mirror), std::to_string(alias));
        }
        EXPECT_EQ(RotationGeometry::orientedSize(400, 300, alias), (CompositionSize { 300, 400 }));
    }
}

TEST(RotationGeometry, pointsComeBackFromEveryOrientation) {
    // The last point lies outside the image: mapping must carry it through without clamping it to
    // the edges.
    const QPointF points[] = { { 0, 0 }, { 400, 300 }, { 12.25, 299.5 }, { -3, 500 } };
    // Covers each of the four orientations twice, once by a negative count.
    for (int rotation = -4; rotation < 4; ++rotation) {
        for (const bool horizontal : { false, true }) {
            for (const bool vertical : { false, true }) {
                for (const QPointF& point : points) {
                    const QPointF oriented =
                        RotationGeometry::sourceToOriented(point, 400, 300, rotation, horizontal, vertical);
                    const std::string context = "r" + std::to_string(rotation) + (horizontal ? " h" : "")
                        + (vertical ? " v" : "");
                    expectPoint(RotationGeometry::orientedToSource(oriented, 400, 300, rotation, horizontal, vertical),
                                point, context);
                }
            }
        }
    }
}

TEST(RotationGeometry, rectanglesMapToStandardisedBoxesOfTheSameArea) {
    const QRectF rect(10, 20, 30, 40);
    // The source's y range 20 to 60 becomes x 300 - 60 = 240 to 280, and its x range 10 to 40
    // becomes y, so width and height change places.
    expectOrientedRect(RotationGeometry::sourceRectToOriented(rect, 400, 300, 1, false, false), { 240, 10, 40, 30 });
    expectOrientedRect(RotationGeometry::sourceRectToOriented(rect, 400, 300, 1, true, false), { 20, 10, 40, 30 });
    expectOrientedRect(RotationGeometry::sourceRectToOriented(rect, 400, 300, 2, false, false), { 360, 240, 30, 40 });
    expectOrientedRect(RotationGeometry::sourceRectToOriented(rect, 400, 300, 3, false, true), { 20, 10, 40, 30 });
    // A rectangle stored with negative size maps like its standardised self.
    expectOrientedRect(RotationGeometry::sourceRectToOriented(QRectF(40, 60, -30, -40), 400, 300, 1, false, false),
               { 240, 10, 40, 30 });
    for (int rotation = 0; rotation < 4; ++rotation) {
        for (const bool horizontal : { false, true }) {
            const QRectF oriented = RotationGeometry::sourceRectToOriented(rect, 400, 300, rotation, horizontal, false);
            // Turns and mirrors only swap or flip the sides, so the area stays 30 * 40 = 1200.
            EXPECT_DOUBLE_EQ(oriented.width() * oriented.height(), 1200);
            expectOrientedRect(RotationGeometry::orientedRectToSource(oriented, 400, 300, rotation, horizontal, false), rect,
                       "rotation " + std::to_string(rotation));
        }
    }
}
