#include "Models/ArrowGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ArrowGeometry, headsGrowWithTheLineAndShrinkOnShortArrows) {
    struct Case {
        const char* name;
        QPointF end;
        double lineWidth;
        QPointF leftHead;
        QPointF rightHead;
    };
    const Case cases[] = {
        // Head length 14 (3.5 line widths), half width 5.2 (1.3 line widths).
        { "ordinary", { 100, 0 }, 4, { 86, 5.2 }, { 86, -5.2 } },
        // Head length 4.5 (45% of 10), half width 3.6 (80% of the head).
        { "short", { 10, 0 }, 1, { 5.5, 3.6 }, { 5.5, -3.6 } },
        // Head length 45 (45% of 100 beats 70), half width 26 (1.3 x 20 beats 36).
        { "thick", { 100, 0 }, 20, { 55, 26 }, { 55, -26 } },
        // Head length 10 and half width 4 at the minimums; pointing down turns the normal.
        { "thin, downward", { 0, 100 }, 1, { -4, 90 }, { 4, 90 } },
    };
    for (const Case& c : cases) {
        const auto arrow = ArrowGeometry::make({ 0, 0 }, c.end, c.lineWidth);
        ASSERT_TRUE(arrow) << c.name;
        EXPECT_EQ(arrow->start(), QPointF(0, 0)) << c.name;
        EXPECT_EQ(arrow->end(), c.end) << c.name;
        EXPECT_DOUBLE_EQ(arrow->leftHead().x(), c.leftHead.x()) << c.name;
        EXPECT_DOUBLE_EQ(arrow->leftHead().y(), c.leftHead.y()) << c.name;
        EXPECT_DOUBLE_EQ(arrow->rightHead().x(), c.rightHead.x()) << c.name;
        EXPECT_DOUBLE_EQ(arrow->rightHead().y(), c.rightHead.y()) << c.name;
    }
}

TEST(ArrowGeometry, noArrowWhenTooShortOrNotFinite) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<QPointF, QPointF> cases[] = {
        { { 5, 5 }, { 5, 5 } },
        { { 0, 0 }, { 1.9, 0 } },
        { { 0, 0 }, { infinity, 0 } },
        { { nan, 0 }, { 10, 10 } },
        { { 0, 0 }, { 10, -infinity } },
    };
    for (const auto& [start, end] : cases) {
        EXPECT_FALSE(ArrowGeometry::make(start, end, 2)) << start.x() << "," << start.y() << " " << end.x();
    }
    EXPECT_TRUE(ArrowGeometry::make({ 0, 0 }, { 2, 0 }, 2));
}

TEST(ArrowGeometry, hitTestMeasuresToTheNearestStroke) {
    const auto arrow = ArrowGeometry::make({ 0, 0 }, { 100, 0 }, 4);
    ASSERT_TRUE(arrow);
    struct Case {
        QPointF point;
        double tolerance;
        bool hit;
    };
    const Case cases[] = {
        { { 50, 3 }, 3, true },     // beside the middle of the shaft
        { { 50, 3 }, 2.9, false },
        { { -3, -4 }, 5, true },    // beyond the tail: measured to the tail itself
        { { -3, -4 }, 4.9, false },
        { { 86, 5.2 }, 0, true },   // on the free end of the left head stroke
        { { 86, -8 }, 2.9, true },  // 2.8 beyond the right head's free end
        { { 104, 0 }, 3.9, false }, // beyond the tip
        { { 104, 0 }, 4, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arrow->hitTest(c.point, c.tolerance), c.hit)
            << c.point.x() << "," << c.point.y() << " within " << c.tolerance;
    }
}

TEST(ArrowGeometry, mappedCarriesEveryPointThroughTheTransform) {
    const auto arrow = ArrowGeometry::make({ 0, 0 }, { 100, 0 }, 4);
    ASSERT_TRUE(arrow);
    const ArrowGeometry view = arrow->mapped([](const QPointF& p) { return QPointF(p.x() * 2 + 10, p.y() * 2 - 5); });
    EXPECT_EQ(view.start(), QPointF(10, -5));
    EXPECT_EQ(view.end(), QPointF(210, -5));
    EXPECT_DOUBLE_EQ(view.leftHead().x(), 182);
    EXPECT_DOUBLE_EQ(view.leftHead().y(), arrow->leftHead().y() * 2 - 5);
    EXPECT_DOUBLE_EQ(view.rightHead().y(), arrow->rightHead().y() * 2 - 5);

    EXPECT_EQ(*arrow, *ArrowGeometry::make({ 0, 0 }, { 100, 0 }, 4));
    EXPECT_FALSE(*arrow == view);
    EXPECT_FALSE(*arrow == *ArrowGeometry::make({ 0, 0 }, { 100, 0 }, 4.0000001));
}
