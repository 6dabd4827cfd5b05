#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// One line of text as the engine reports it: its best reading, when there is
// one, and its box in normalised image coordinates (0 to 1 on both axes,
// origin at the lower left, y growing upwards).
struct TextObservation {
    std::optional<QString> candidate;
    QRectF boundingBox;
};
