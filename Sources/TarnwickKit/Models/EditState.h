#pragma once

#include "Models/CompositionSize.h"
#include "Models/ImageFormat.h"
#include "Models/Mark.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRectF>

#include <optional>

// Everything the user did to one image. The source is never changed; the
// engine renders this over it whenever an output is needed. Sizes passed to
// the operations are the source's width and height in pixels, taken as given.
struct EditState {
    QList<Mark> marks;  // drawn in order, later over earlier
    ImageFormat format;
    int outputWidth;                 // 1 to the oriented width
    std::optional<qint64> byteLimit; // 1 KB = 1000 bytes
    int rotation = 0;                // quarter turns clockwise, after cropping
    bool mirroredHorizontally = false;  // after rotating
    bool mirroredVertically = false;
    // Output size / oriented size; when present it decides the output size.
    std::optional<double> outputScale;
    // Source space; absent means the whole image. Stored as given.
    std::optional<QRectF> cropRect;

    EditState(ImageFormat format, int outputWidth);

    // The crop actually used: standardised, clipped, widened to whole pixels,
    // and the whole image when nothing of at least 1 x 1 is left.
    QRectF resolvedCrop(int width, int height) const;
    // The resolved crop's size after the quarter turns.
    CompositionSize orientedSourceSize(int width, int height) const;
    // The scale actually used, between 1 / the source's longer side and 1.
    double resolvedScale(int width, int height) const;
    CompositionSize outputSize(int width, int height) const;
    // The resolved crop in oriented space.
    QRectF orientedCrop(int width, int height) const;

    void setOutputWidth(int width, int sourceWidth, int sourceHeight);
    // Turns the picture; the output keeps its scale and the mirror flags trade places.
    void rotateClockwise(int sourceWidth, int sourceHeight);
    // Keeps the scale, so the output shrinks with the crop. Absent removes the crop.
    void setCrop(const std::optional<QRectF>& rect, int sourceWidth, int sourceHeight);

    // The first mark with this identifier; none when there is none.
    const Mark* mark(const QUuid& id) const;
    // Puts `mark` in place of the first mark with its identifier, or on top.
    void putMark(const Mark& mark);

    // The two lowest bits: 4 gives 0, -1 gives 3.
    static int normalizedRotation(qint64 value);

    // Optional fields are left out when absent; rotation is written reduced to
    // 0...3. Throws JsonEncodingError for a number JSON cannot hold.
    QJsonObject toJson() const;
    // Throws JsonDecodingError on a missing "format" or "outputWidth", an
    // unknown format or kind, or a value of the wrong shape.
    static EditState fromJson(const QJsonValue& value);

    // Marks pairwise in order and every other field exactly; rotation as stored.
    friend bool operator==(const EditState& a, const EditState& b);
};
