#pragma once

#include "Models/ShapeKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

// One annotation, in source space. Which optional fields a kind uses: arrow
// uses start and end, text uses text and fontSize, mosaic uses points.
struct Mark {
    // Text marks without a font size draw at this size.
    static constexpr double defaultFontSize = 24;

    QUuid id;
    ShapeKind kind;
    // The ellipse's or rectangle's box, the text box, the arrow's bounding box, the mosaic stroke's bounds.
    QRectF rect;
    // Stroke and text colour, 0 to 1 each, drawn fully opaque.
    double red;
    double green;
    double blue;
    // Stroke width; for a mosaic stroke, the brush diameter.
    double lineWidth;
    std::optional<QString> text;
    std::optional<double> fontSize;
    std::optional<QPointF> start;  // arrow tail
    std::optional<QPointF> end;    // arrow tip
    std::optional<QList<QPointF>> points;  // mosaic brush path in drawing order

    Mark(const QUuid& id, ShapeKind kind, const QRectF& rect, double red, double green, double blue, double lineWidth,
         std::optional<QPointF> start = std::nullopt, std::optional<QPointF> end = std::nullopt,
         std::optional<QString> text = std::nullopt, std::optional<double> fontSize = std::nullopt,
         std::optional<QList<QPointF>> points = std::nullopt);

    // `start`, else the rectangle's origin as stored.
    QPointF arrowStart() const;
    // `end`, else the rectangle's maximum corner.
    QPointF arrowEnd() const;
    // Stores both points and makes `rect` their bounding box.
    void setArrow(const QPointF& start, const QPointF& end);
    // With points, `rect` becomes their bounds grown by half the brush on every side.
    void updateMosaicBounds();

    // Optional fields are left out when absent. Throws JsonEncodingError for a
    // number JSON cannot hold.
    QJsonObject toJson() const;
    // Throws JsonDecodingError on a missing required key or a value of the wrong shape.
    static Mark fromJson(const QJsonValue& value);

    // Every field exactly equal; absent equals only absent.
    friend bool operator==(const Mark& a, const Mark& b);
};
