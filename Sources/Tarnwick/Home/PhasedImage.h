#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <array>

class QPainter;

// An image that moves smoothly without being resampled on every paint:
// whole device pixels are copied as they are, and the rest of the way is one
// of sixteen copies moved right and down by quarters of a pixel, each made
// the first time it is needed.
class PhasedImage {
public:
    PhasedImage() = default;
    // `image` carries its device pixel ratio.
    explicit PhasedImage(QImage image);

    bool isNull() const { return image_.isNull(); }
    const QImage& image() const { return image_; }
    // The part of the image that is not clear, in its pixels; a drawing
    // changes nothing outside it moved a pixel right and down.
    QRect content() const { return content_; }

    // Draws the image with its top left corner at `topLeft`, in the painter's coordinates.
    void draw(QPainter& painter, const QPointF& topLeft);

    // Where a drawing placed at `device` (in device pixels) lands, in
    // quarters of a device pixel: two places with the same answer look the same.
    static QPoint quarters(const QPointF& device);
    // The smallest rectangle outside which every pixel of a premultiplied
    // image is clear.
    static QRect opaqueBounds(const QImage& image);

private:
    QImage image_;
    QRect content_;
    std::array<QImage, 16> phases_;
};
