/*
 * Turns the stored edits of one image into the rectangles and sizes that are used, and reads and
 * writes them as JSON. The raw crop is first resolved to whole pixels inside the image, odd
 * quarter turns then swap its sides, and the scale applied to that gives the output size. The
 * setters for width, turn and crop store outputScale and outputWidth together, and the scale wins
 * wherever it is present. The source size is not kept here, so a caller must pass the same width
 * and height to each operation on a state.
 */
#include "Models/EditState.h"

#include "Codec/JsonCodec.h"
#include "Models/ExactGeometry.h"
#include "Models/RotationGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Halves away from zero; values beyond int (only reachable through absurd
// inputs) are held at its limits rather than overflowing.
int roundToInt(double value) {
    // NaN fails both range checks below, and casting it to int is undefined, so it has to be
    // caught first.
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
}

}  // namespace

EditState::EditState(ImageFormat format, int outputWidth) : format(format), outputWidth(outputWidth) {}

QRectF EditState::resolvedCrop(int width, int height) const {
    const QRectF whole(0, 0, width, height);
    if (!cropRect) {
        return whole;
    }
    const QRectF& crop = *cropRect;
    // Standardise, then intersect with the image.
    const double left = std::max(std::min(crop.left(), crop.left() + crop.width()), 0.0);
    // Taking the larger of the two edges handles a crop dragged backwards: x 50 with width -20
    // runs from 30 to 50.
    const double right = std::min(std::max(crop.left(), crop.left() + crop.width()), static_cast<double>(width));
    const double top = std::max(std::min(crop.top(), crop.top() + crop.height()), 0.0);
    const double bottom = std::min(std::max(crop.top(), crop.top() + crop.height()), static_cast<double>(height));
    // No overlap at all (or coordinates that are not numbers) leaves the whole image.
    if (!(right >= left) || !(bottom >= top)) {
        // The tests are written as negations because a comparison with NaN is false; a plain right
        // < left would let NaN through.
        return whole;
    }
    // Widen to whole pixels and clip again.
    const double x0 = std::max(std::floor(left), 0.0);
    const double y0 = std::max(std::floor(top), 0.0);
    const double x1 = std::min(std::ceil(right), static_cast<double>(width));
    const double y1 = std::min(std::ceil(bottom), static_cast<double>(height));
    // A crop from 10.4 to 20.2 has become 10 to 21, 11 pixels wide. An empty crop at 10.4 still
    // widens to one pixel, while one at exactly 10 stays empty and falls back to the whole image.
    if (x1 - x0 >= 1 && y1 - y0 >= 1) {
        return QRectF(x0, y0, x1 - x0, y1 - y0);
    }
    return whole;
}

CompositionSize EditState::orientedSourceSize(int width, int height) const {
    const QRectF crop = resolvedCrop(width, height);
    const int cropWidth = roundToInt(crop.width());
    const int cropHeight = roundToInt(crop.height());
    return (rotation & 1) ? CompositionSize { cropHeight, cropWidth } : CompositionSize { cropWidth, cropHeight };
}

double EditState::resolvedScale(int width, int height) const {
    // Without a stored scale, the one implied by outputWidth is used, so it depends on the current
    // crop and rotation.
    double scale = outputScale ? *outputScale
                               : static_cast<double>(outputWidth) / orientedSourceSize(width, height).width;
    // The lower bound follows the source's longer side, not the crop's.
    const double smallest = 1.0 / std::max(width, height);
    // NaN, as from 0 / 0 with an empty source, would pass through the max and min below unchanged.
    if (std::isnan(scale)) {
        scale = smallest;
    }
    // The cap of 1 is applied last, so the output is never larger than the oriented crop, whatever
    // the stored scale says.
    return std::min(std::max(scale, smallest), 1.0);
}

CompositionSize EditState::outputSize(int width, int height) const {
    const CompositionSize oriented = orientedSourceSize(width, height);
    const double scale = resolvedScale(width, height);
    // Each side is rounded on its own and kept at 1 or more: 1000 x 3 at scale 0.1 gives 100 x 1,
    // not 100 x 0.
    return { std::max(1, roundToInt(scale * oriented.width)), std::max(1, roundToInt(scale * oriented.height)) };
}

QRectF EditState::orientedCrop(int width, int height) const {
    return RotationGeometry::sourceRectToOriented(resolvedCrop(width, height), width, height, rotation,
                                                  mirroredHorizontally, mirroredVertically);
}

// Limits the width to the oriented crop and stores the matching scale, from which the height
// follows. For an oriented 4000 x 3000, a width of 1000 stores 0.25 and the output is 1000 x 750.
void EditState::setOutputWidth(int width, int sourceWidth, int sourceHeight) {
    const int orientedWidth = orientedSourceSize(sourceWidth, sourceHeight).width;
    outputWidth = std::min(std::max(1, width), orientedWidth);
    outputScale = static_cast<double>(outputWidth) / orientedWidth;
}

void EditState::rotateClockwise(int sourceWidth, int sourceHeight) {
    // Read the scale before the turn, since it may come from outputWidth over the oriented width,
    // which the turn changes. A 4000 x 3000 source at width 2000 has scale 0.5 and gets width 1500
    // after turning; read afterwards, the scale would be 2000 / 3000.
    const double scale = resolvedScale(sourceWidth, sourceHeight);
    // Widened to 64 bits first, so adding 1 cannot overflow even for the largest int.
    rotation = normalizedRotation(static_cast<qint64>(rotation) + 1);
    // A left-right mirror seen before the turn is a top-bottom mirror after it.
    std::swap(mirroredHorizontally, mirroredVertically);
    outputScale = scale;
    outputWidth = std::max(1, roundToInt(scale * orientedSourceSize(sourceWidth, sourceHeight).width));
}

void EditState::setCrop(const std::optional<QRectF>& rect, int sourceWidth, int sourceHeight) {
    // The scale must be taken while the old crop is still in place. At width 2000 of 4000 it is
    // 0.5, so a new crop 1000 wide gives an output of 500; taken later, it would be 2000 / 1000
    // and be capped at 1.
    const double scale = resolvedScale(sourceWidth, sourceHeight);
    cropRect = rect;
    outputScale = scale;
    // Uses the new crop, so outputWidth again agrees with the scale just stored.
    outputWidth = std::max(1, roundToInt(scale * orientedSourceSize(sourceWidth, sourceHeight).width));
}

int EditState::normalizedRotation(qint64 value) {
    return static_cast<int>(value & 3);
}

QJsonObject EditState::toJson() const {
    QJsonObject object {
        { QStringLiteral("marks"), JsonCodec::encodeList(marks, [](const Mark& mark) { return mark.toJson(); }) },
        { QStringLiteral("format"), rawValue(format) },
        { QStringLiteral("outputWidth"), outputWidth },
        { QStringLiteral("rotation"), normalizedRotation(rotation) },
        { QStringLiteral("mirroredHorizontally"), mirroredHorizontally },
        { QStringLiteral("mirroredVertically"), mirroredVertically },
    };
    JsonCodec::insertOptional(object, QStringLiteral("byteLimit"), byteLimit,
                              [](qint64 limit) { return QJsonValue(limit); });
    JsonCodec::insertOptional(object, QStringLiteral("outputScale"), outputScale, JsonCodec::encodeNumber);
    JsonCodec::insertOptional(object, QStringLiteral("cropRect"), cropRect, JsonCodec::encodeRect);
    return object;
}

EditState EditState::fromJson(const QJsonValue& value) {
    using namespace JsonCodec;
    // Only the format and the output width are required; the other fields fall back to no marks,
    // no turn, no mirror or absent.
    const QJsonObject object = decodeObject(value);
    EditState state(required(object, QStringLiteral("format"), decodeImageFormat),
                    required(object, QStringLiteral("outputWidth"), decodeInt));
    state.marks = optional(object, QStringLiteral("marks"), [](const QJsonValue& list) {
                      return decodeList(list, Mark::fromJson);
                  }).value_or(QList<Mark>());
    state.byteLimit = optional(object, QStringLiteral("byteLimit"), decodeInteger);
    // Any stored number of turns is reduced on reading, so 5 loads as 1 and -1 as 3.
    state.rotation = normalizedRotation(optional(object, QStringLiteral("rotation"), decodeInteger).value_or(0));
    state.mirroredHorizontally = optional(object, QStringLiteral("mirroredHorizontally"), decodeBool).value_or(false);
    state.mirroredVertically = optional(object, QStringLiteral("mirroredVertically"), decodeBool).value_or(false);
    // The scale and the crop are not limited here; resolvedScale() and resolvedCrop() bring them
    // into range at each use.
    state.outputScale = optional(object, QStringLiteral("outputScale"), decodeNumber);
    state.cropRect = optional(object, QStringLiteral("cropRect"), decodeRect);
    return state;
}

// Compares what is stored, not what it looks like: rotation 0 and 4 differ, and so do an absent
// scale and a stored one that gives the same size. A NaN scale makes a state unequal even to
// itself.
bool operator==(const EditState& a, const EditState& b) {
    return a.marks == b.marks && a.format == b.format && a.outputWidth == b.outputWidth && a.byteLimit == b.byteLimit
        && a.rotation == b.rotation && a.mirroredHorizontally == b.mirroredHorizontally
        && a.mirroredVertically == b.mirroredVertically && a.outputScale == b.outputScale
        && ExactGeometry::same(a.cropRect, b.cropRect);
}

// The pointer leads into the marks list, so it must not be kept across a change to that list or
// beyond the life of this state.
const Mark* EditState::mark(const QUuid& id) const {
    const auto found = std::find_if(marks.begin(), marks.end(), [&](const Mark& each) { return each.id == id; });
    return found == marks.end() ? nullptr : &*found;
}

void EditState::putMark(const Mark& mark) {
    const auto found =
        std::find_if(marks.begin(), marks.end(), [&](const Mark& each) { return each.id == mark.id; });
    // Replacing in place keeps the mark's position in the drawing order; only a new identifier
    // goes on top.
    if (found != marks.end()) {
        *found = mark;
    } else {
        marks.append(mark);
    }
}
