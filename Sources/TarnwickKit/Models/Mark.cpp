/*
 * Holds one annotation, with the rules that tie its rectangle to its points, and its JSON form.
 * The rectangle is stored separately from the arrow's ends and the mosaic path: setArrow() and
 * updateMosaicBounds() derive it, while the constructor and fromJson() take it as given. Code that
 * changes the points directly must therefore bring the rectangle up to date itself.
 */
#include "Models/Mark.h"

#include "Codec/JsonCodec.h"
#include "Models/ExactGeometry.h"

#include <algorithm>
#include <utility>

// The parameters put start and end before text and fontSize, unlike the fields, so check the order
// when passing optional values by position.
Mark::Mark(const QUuid& id, ShapeKind kind, const QRectF& rect, double red, double green, double blue,
           double lineWidth, std::optional<QPointF> start, std::optional<QPointF> end, std::optional<QString> text,
           std::optional<double> fontSize, std::optional<QList<QPointF>> points)
    : id(id),
      kind(kind),
      rect(rect),
      red(red),
      green(green),
      blue(blue),
      lineWidth(lineWidth),
      text(std::move(text)),
      fontSize(fontSize),
      start(start),
      end(end),
      points(std::move(points)) {}

QPointF Mark::arrowStart() const {
    // The stored origin is not standardised, so with a negative width or height it is not the top
    // left corner on screen.
    return start ? *start : rect.topLeft();
}

QPointF Mark::arrowEnd() const {
    if (end) {
        return *end;
    }
    // The larger of the two edges is taken on each axis: x 50 with width -20 gives 50, not 30.
    return QPointF(std::max(rect.left(), rect.left() + rect.width()), std::max(rect.top(), rect.top() + rect.height()));
}

void Mark::setArrow(const QPointF& tail, const QPointF& tip) {
    start = tail;
    end = tip;
    // A tail at (30,10) and a tip at (10,40) give a box at (10,10) of 20 x 30. The box loses the
    // arrow's direction, which is why both points are stored too. A level or upright arrow has a
    // box with a side of 0.
    rect = QRectF(std::min(tail.x(), tip.x()), std::min(tail.y(), tip.y()),
                  std::abs(tip.x() - tail.x()), std::abs(tip.y() - tail.y()));
}

void Mark::updateMosaicBounds() {
    // Without a path there is nothing to measure, and the rectangle keeps its old value.
    if (!points || points->isEmpty()) {
        return;
    }
    // Starting from the first point rather than from 0 keeps the origin out of the bounds.
    double left = points->first().x(), right = left, top = points->first().y(), bottom = top;
    for (const QPointF& point : *points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    // The brush reaches half its diameter beyond the path. Points from x 10 to 30 with a line
    // width of 8 give a left edge of 6 and a width of 28; a single point gives a square as wide as
    // the brush. Run this again after changing points or lineWidth.
    const double grow = lineWidth / 2;
    rect = QRectF(left - grow, top - grow, right - left + lineWidth, bottom - top + lineWidth);
}

QJsonObject Mark::toJson() const {
    QJsonObject object {
        { QStringLiteral("id"), JsonCodec::encodeUuid(id) },
        { QStringLiteral("kind"), rawValue(kind) },
        { QStringLiteral("rect"), JsonCodec::encodeRect(rect) },
        { QStringLiteral("red"), JsonCodec::encodeNumber(red) },
        { QStringLiteral("green"), JsonCodec::encodeNumber(green) },
        { QStringLiteral("blue"), JsonCodec::encodeNumber(blue) },
        { QStringLiteral("lineWidth"), JsonCodec::encodeNumber(lineWidth) },
    };
    JsonCodec::insertOptional(object, QStringLiteral("text"), text, [](const QString& t) { return QJsonValue(t); });
    JsonCodec::insertOptional(object, QStringLiteral("fontSize"), fontSize, JsonCodec::encodeNumber);
    JsonCodec::insertOptional(object, QStringLiteral("start"), start, JsonCodec::encodePoint);
    JsonCodec::insertOptional(object, QStringLiteral("end"), end, JsonCodec::encodePoint);
    JsonCodec::insertOptional(object, QStringLiteral("points"), points, [](const QList<QPointF>& list) {
        return QJsonValue(JsonCodec::encodeList(list, JsonCodec::encodePoint));
    });
    return object;
}

Mark Mark::fromJson(const QJsonValue& value) {
    using namespace JsonCodec;
    const QJsonObject object = decodeObject(value);
    // C++ leaves the order in which these arguments are evaluated open, so with several bad fields
    // it is not fixed which one the error names.
    return Mark(required(object, QStringLiteral("id"), decodeUuid),
                required(object, QStringLiteral("kind"), decodeShapeKind),
                required(object, QStringLiteral("rect"), decodeRect),
                required(object, QStringLiteral("red"), decodeNumber),
                required(object, QStringLiteral("green"), decodeNumber),
                required(object, QStringLiteral("blue"), decodeNumber),
                required(object, QStringLiteral("lineWidth"), decodeNumber),
                optional(object, QStringLiteral("start"), decodePoint),
                optional(object, QStringLiteral("end"), decodePoint),
                optional(object, QStringLiteral("text"), decodeString),
                optional(object, QStringLiteral("fontSize"), decodeNumber),
                optional(object, QStringLiteral("points"), [](const QJsonValue& list) {
                    return decodeList(list, decodePoint);
                }));
}

// The identifier counts, so two marks that draw alike but have different ids are not equal.
bool operator==(const Mark& a, const Mark& b) {
    return a.id == b.id && a.kind == b.kind && ExactGeometry::same(a.rect, b.rect) && a.red == b.red
        && a.green == b.green && a.blue == b.blue && a.lineWidth == b.lineWidth && a.text == b.text
        && a.fontSize == b.fontSize && ExactGeometry::same(a.start, b.start)
        && ExactGeometry::same(a.end, b.end)
        && ExactGeometry::same(a.points, b.points);
}
