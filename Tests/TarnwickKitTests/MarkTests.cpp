/*
 * Checks how a Mark keeps its geometry, goes to JSON and back, and compares for equality.
 * arrowMark leaves the optional fields out, while fullMark sets them all to values that are hard
 * to store. Both share one fixed id, so separately built marks can be equal. The round-trip checks
 * lean on Mark's own equality, which the last test shows to be exact.
 */
#include "Codec/JsonCodec.h"
#include "Models/Mark.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QUuid markID = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4061-8273-948596A7B8C9"));

Mark arrowMark() {
    return Mark(markID, ShapeKind::arrow, QRectF(10, 20, 40, 60), 1, 0.2, 0.1, 4);
}

Mark fullMark() {
    // 0.1 + 0.2 is not the double nearest to 0.3, and 1.0 / 3.0 has no short decimal form, so a
    // writer that rounds would break the round trip. The text adds quotes and a newline that JSON
    // must escape.
    return Mark(markID, ShapeKind::mosaic, QRectF(1.5, -2, 30.25, 0.1), 0.1, 1.0 / 3.0, 0, 7.5, QPointF(1, 2),
                QPointF(3.5, -4), QStringLiteral("你好 \"quoted\"\n"), 0.1 + 0.2, QList<QPointF> { { 0, 0 }, { 1e-9, 5 } });
}

void expectRect(const QRectF& rect, double x, double y, double width, double height) {
    EXPECT_EQ(rect.x(), x);
    EXPECT_EQ(rect.y(), y);
    EXPECT_EQ(rect.width(), width);
    EXPECT_EQ(rect.height(), height);
}

}  // namespace

TEST(Mark, setArrowStoresPointsAndBoundingBox) {
    Mark mark = arrowMark();
    // The start lies below and right of the end: the box must still get a positive size, while the
    // points keep their direction.
    mark.setArrow(QPointF(50, 80), QPointF(10, 20));
    expectRect(mark.rect, 10, 20, 40, 60);
    EXPECT_EQ(mark.arrowStart(), QPointF(50, 80));
    EXPECT_EQ(mark.arrowEnd(), QPointF(10, 20));
}

TEST(Mark, arrowEndsFallBackToTheRectangleCorners) {
    const Mark mark = arrowMark();
    EXPECT_EQ(mark.arrowStart(), QPointF(10, 20));
    EXPECT_EQ(mark.arrowEnd(), QPointF(50, 80));
    // The maximum corner of a rectangle stored with negative size is still its largest x and y.
    Mark flipped = arrowMark();
    // Here x + width is 10 and y + height is 20, so the largest values are the origin's own 50 and
    // 80. The start is the stored origin, so both ends meet in one point.
    flipped.rect = QRectF(50, 80, -40, -60);
    EXPECT_EQ(flipped.arrowStart(), QPointF(50, 80));
    EXPECT_EQ(flipped.arrowEnd(), QPointF(50, 80));
}

TEST(Mark, mosaicBoundsHoldThePathAndHalfTheBrush) {
    Mark mark(markID, ShapeKind::mosaic, QRectF(1, 2, 3, 4), 0, 0, 0, 8);
    mark.updateMosaicBounds();
    expectRect(mark.rect, 1, 2, 3, 4);  // no points: untouched
    mark.points = QList<QPointF>();
    mark.updateMosaicBounds();
    expectRect(mark.rect, 1, 2, 3, 4);  // empty path: untouched
    mark.points = QList<QPointF> { { 10, 10 }, { 30, 50 } };
    mark.updateMosaicBounds();
    // Half of line width 8 is 4 on every side: x runs from 10 - 4 to 30 + 4, y from 10 - 4 to 50 +
    // 4.
    expectRect(mark.rect, 6, 6, 28, 48);
    // Only the left edge moves, to -4 - 4 = -8, so the width becomes 34 + 8 = 42.
    mark.points->append(QPointF(-4, 20));
    mark.updateMosaicBounds();
    expectRect(mark.rect, -8, 6, 42, 48);
}

TEST(Mark, jsonWritesOptionalFieldsOnlyWhenPresent) {
    const QJsonObject minimal = arrowMark().toJson();
    EXPECT_EQ(JsonCodec::serialize(minimal),
              R"({"blue":0.1,"green":0.2,"id":"0A1B2C3D-4E5F-4061-8273-948596A7B8C9","kind":"arrow",)"
              R"("lineWidth":4,"rect":[[10,20],[40,60]],"red":1})");

    const QJsonObject full = fullMark().toJson();
    EXPECT_EQ(full.keys(), (QStringList { "blue", "end", "fontSize", "green", "id", "kind", "lineWidth", "points",
                                          "rect", "red", "start", "text" }));
    // Through the text form and back, every double bit for bit.
    EXPECT_EQ(Mark::fromJson(JsonCodec::parse(JsonCodec::serialize(full))), fullMark());
    EXPECT_EQ(Mark::fromJson(JsonCodec::parse(JsonCodec::serialize(minimal))), arrowMark());
}

TEST(Mark, jsonReadsNullOptionalsAsAbsentAndRejectsWrongShapes) {
    QJsonObject object = arrowMark().toJson();
    for (const char* key : { "text", "fontSize", "start", "end", "points" }) {
        object.insert(key, QJsonValue::Null);
    }
    EXPECT_EQ(Mark::fromJson(object), arrowMark());

    // Null passes only for optional fields, so a null red must fail. A rectangle is two nested
    // pairs, so four flat numbers fail as well.
    const std::function<void(QJsonObject&)> breakages[] = {
        [](QJsonObject& o) { o.remove("id"); },
        [](QJsonObject& o) { o.remove("lineWidth"); },
        [](QJsonObject& o) { o.insert("id", "not-a-uuid"); },
        [](QJsonObject& o) { o.insert("kind", "line"); },
        [](QJsonObject& o) { o.insert("rect", QJsonArray { 10, 20, 40, 60 }); },
        [](QJsonObject& o) { o.insert("red", "1"); },
        [](QJsonObject& o) { o.insert("red", QJsonValue::Null); },
        [](QJsonObject& o) { o.insert("text", 5); },
        [](QJsonObject& o) { o.insert("start", QJsonArray { 1 }); },
        [](QJsonObject& o) { o.insert("points", QJsonArray { QJsonArray { 1, 2 }, "3,4" }); },
    };
    for (size_t index = 0; index < std::size(breakages); ++index) {
        // Starts from a fresh object each round, so a rejection can come only from this one
        // breakage.
        QJsonObject broken = arrowMark().toJson();
        breakages[index](broken);
        EXPECT_THROW(Mark::fromJson(broken), JsonDecodingError) << "breakage " << index;
    }
    EXPECT_THROW(Mark::fromJson(QJsonValue(QJsonArray())), JsonDecodingError);
}

TEST(Mark, equalityComparesEveryFieldExactly) {
    const std::function<void(Mark&)> changes[] = {
        [](Mark& m) { m.id = QUuid::createUuid(); },
        [](Mark& m) { m.kind = ShapeKind::ellipse; },
        [](Mark& m) { m.rect.setWidth(m.rect.width() + 1e-12); },  // QRectF's own == would call this equal
        [](Mark& m) { m.red = 0.5; },
        [](Mark& m) { m.green = 0.5; },
        [](Mark& m) { m.blue = 0.5; },
        [](Mark& m) { m.lineWidth = 2; },
        [](Mark& m) { m.text = QString(); },
        [](Mark& m) { m.fontSize = 24; },
        [](Mark& m) { m.start = QPointF(10, 20); },  // equal to the fallback, still a different field
        [](Mark& m) { m.end = QPointF(50, 80 + 1e-13); },
        [](Mark& m) { m.points = QList<QPointF>(); },
    };
    EXPECT_EQ(arrowMark(), arrowMark());
    for (size_t index = 0; index < std::size(changes); ++index) {
        Mark changed = arrowMark();
        changes[index](changed);
        EXPECT_FALSE(changed == arrowMark()) << "change " << index;
    }
    Mark a = fullMark();
    Mark b = fullMark();
    // The shift is within the tolerance of QPointF's own ==, so the points have to be compared by
    // their exact coordinates.
    b.points->last().setY(5 + 1e-12);
    EXPECT_FALSE(a == b);
    b.points->removeLast();
    EXPECT_FALSE(a == b);
}
