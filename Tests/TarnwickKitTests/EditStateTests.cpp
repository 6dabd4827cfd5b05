/*
 * Pins down how an edit state turns crop, rotation, mirrors and scale into an output size, and how
 * it is stored as JSON. The state starts from a format and an output width, and the geometry calls
 * are handed the source size each time. A crop is kept in source coordinates, resolved to whole
 * pixels, turned, then mirrored, and the scale applied to the result gives the output size. Tests
 * assign fields directly to check the reading side alone, and go through setCrop, setOutputWidth
 * or rotateClockwise to check that width and scale stay in step.
 */
#include "Codec/JsonCodec.h"
#include "Models/EditState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

struct Rect {
    double x, y, width, height;
};

// Compares exactly, without a tolerance, because the expected rectangles are whole pixels. The
// context names the table row when a check fails.
void expectRect(const QRectF& rect, const Rect& expected, const std::string& context = {}) {
    EXPECT_EQ(rect.x(), expected.x) << context;
    EXPECT_EQ(rect.y(), expected.y) << context;
    EXPECT_EQ(rect.width(), expected.width) << context;
    EXPECT_EQ(rect.height(), expected.height) << context;
}

// Parsing and decoding both happen in this call, so a test that expects JsonDecodingError accepts
// it from either step.
EditState decode(const char* json) {
    return EditState::fromJson(JsonCodec::parse(json));
}

// Each call draws a new random id, so two calls with the same x still give marks with different
// ids.
Mark mark(double x) {
    return Mark(QUuid::createUuid(), ShapeKind::rectangle, QRectF(x, 0, 10, 10), 1, 0, 0, 3);
}

}  // namespace

TEST(EditState, freshStateScalesByItsOutputWidth) {
    const EditState state(ImageFormat::png, 1200);
    EXPECT_EQ(state.resolvedScale(1200, 800), 1.0);
    EXPECT_EQ(state.outputSize(1200, 800), (CompositionSize { 1200, 800 }));
    // Reading the scale and the size leaves the stored scale unset; the 1.0 above comes from the
    // width, 1200 of 1200.
    EXPECT_EQ(state.outputScale, std::nullopt);
    // Unset optionals are left out of the text rather than written as null, and the keys come in
    // alphabetical order.
    EXPECT_EQ(JsonCodec::serialize(state.toJson()),
              R"({"format":"png","marks":[],"mirroredHorizontally":false,"mirroredVertically":false,)"
              R"("outputWidth":1200,"rotation":0})");
}

TEST(EditState, resolvesCropsToWholePixelsInsideTheImage) {
    struct Case {
        const char* name;
        std::optional<QRectF> crop;
        Rect expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Left and top edges round down, right and bottom edges round up: 10.4 to 110.6 becomes 10 to
    // 111, so the width is 101. The result is then limited to the image, as with 900.5 to 1100.5,
    // which ends at 1000. A crop that shares no area with the image, even if it touches an edge,
    // or that holds a NaN falls back to the whole image.
    const Case cases[] = {
        { "no crop", std::nullopt, { 0, 0, 1000, 1000 } },
        { "fractional crop widens outward", QRectF(10.4, 20.6, 100.2, 50.1), { 10, 20, 101, 51 } },
        { "negative size is standardised", QRectF(110.6, 70.7, -100.2, -50.1), { 10, 20, 101, 51 } },
        { "entirely outside", QRectF(-50, -50, 30, 30), { 0, 0, 1000, 1000 } },
        { "half a pixel wide", QRectF(5.25, 10, 0.5, 20), { 5, 10, 1, 20 } },
        { "touches the left edge only", QRectF(-10, 0, 10, 100), { 0, 0, 1000, 1000 } },
        { "touches the bottom edge only", QRectF(0, 1000, 100, 10), { 0, 0, 1000, 1000 } },
        { "partly outside is clipped", QRectF(900.5, -20, 200, 120.2), { 900, 0, 100, 101 } },
        { "not a number", QRectF(nan, 0, 10, 10), { 0, 0, 1000, 1000 } },
        { "size not a number", QRectF(10, 10, nan, 10), { 0, 0, 1000, 1000 } },
    };
    for (const Case& c : cases) {
        EditState state(ImageFormat::png, 1000);
        state.cropRect = c.crop;
        expectRect(state.resolvedCrop(1000, 1000), c.expected, c.name);
    }
}

TEST(EditState, scaleStaysBetweenOneOverTheLongerSideAndOne) {
    struct Case {
        const char* name;
        int outputWidth;
        std::optional<double> outputScale;
        int rotation;
        std::optional<QRectF> crop;
        int width, height;
        double scale;
        CompositionSize output;
    };
    // A stored scale wins over the width, as the 5.0 row shows: it is limited to 1 and the width
    // of 600 is ignored. Without one, the width is divided by the oriented width, so the turned
    // 1200 x 800 image gives 300 / 800 = 0.375. The output never drops below one pixel a side: 10
    // pixels at 1/4000 would round to 0 but give 1. In the last row 2.5 becomes 3 and 1.5 becomes
    // 2.
    const Case cases[] = {
        { "width without scale", 600, std::nullopt, 0, std::nullopt, 1200, 800, 0.5, { 600, 400 } },
        { "width of a turned image", 300, std::nullopt, 1, std::nullopt, 1200, 800, 0.375, { 300, 450 } },
        { "scale above one", 600, 5.0, 0, std::nullopt, 1200, 800, 1.0, { 1200, 800 } },
        { "scale of zero", 600, 0.0, 0, std::nullopt, 4000, 3000, 1.0 / 4000, { 1, 1 } },
        { "scale not a number", 600, std::numeric_limits<double>::quiet_NaN(), 0, std::nullopt, 4000, 3000,
          1.0 / 4000, { 1, 1 } },
        // The lower bound follows the source, not the 10-pixel crop.
        { "tiny crop", 1, 0.0, 0, QRectF(0, 0, 10, 10), 4000, 3000, 1.0 / 4000, { 1, 1 } },
        { "halves round away from zero", 1, 0.5, 0, QRectF(0, 0, 5, 3), 100, 100, 0.5, { 3, 2 } },
    };
    for (const Case& c : cases) {
        EditState state(ImageFormat::jpeg, c.outputWidth);
        state.outputScale = c.outputScale;
        state.rotation = c.rotation;
        state.cropRect = c.crop;
        EXPECT_EQ(state.resolvedScale(c.width, c.height), c.scale) << c.name;
        EXPECT_EQ(state.outputSize(c.width, c.height), c.output) << c.name;
    }
}

TEST(EditState, rotatingKeepsTheScaleAndTradesTheMirrors) {
    EditState state(ImageFormat::png, 600);
    state.mirroredHorizontally = true;
    // The turn fixes the scale of 600 / 1200 = 0.5 in outputScale, then derives the width from the
    // new orientation: 800 * 0.5 = 400. Mirrors apply after the rotation, so a quarter turn has to
    // swap the two flags to keep the same picture, only turned.
    state.rotateClockwise(1200, 800);
    EXPECT_EQ(state.rotation, 1);
    EXPECT_EQ(state.outputSize(1200, 800), (CompositionSize { 400, 600 }));
    EXPECT_EQ(state.outputScale, 0.5);
    EXPECT_EQ(state.outputWidth, 400);
    EXPECT_FALSE(state.mirroredHorizontally);
    EXPECT_TRUE(state.mirroredVertically);

    // With the first turn this makes four, so the rotation wraps to 0 and the mirror flags,
    // swapped four times, are back where they began.
    for (int turn = 0; turn < 3; ++turn) {
        state.rotateClockwise(1200, 800);
    }
    EXPECT_EQ(state.rotation, 0);
    EXPECT_TRUE(state.mirroredHorizontally);
    EXPECT_FALSE(state.mirroredVertically);
    EXPECT_EQ(state.outputWidth, 600);
    EXPECT_EQ(state.outputSize(1200, 800), (CompositionSize { 600, 400 }));

    // A stored count outside 0...3 still turns one step and comes back reduced.
    state.rotation = 7;
    // 7 reduces to 3, and one more step makes 4, which reduces to 0.
    state.rotateClockwise(1200, 800);
    EXPECT_EQ(state.rotation, 0);
}

TEST(EditState, outputWidthIsLimitedToTheOrientedWidth) {
    struct Case {
        int requested;
        int rotation;
        int stored;
        double scale;
    };
    // Requests are limited to 1 up to the width after rotation, which is 800 for one or three
    // quarter turns. The scale is the stored width over that oriented width, so 200 on the image
    // turned three times gives 200 / 800 = 0.25.
    const Case cases[] = {
        { 0, 0, 1, 1.0 / 1200 },
        { -5, 0, 1, 1.0 / 1200 },
        { 300, 0, 300, 0.25 },
        { 5000, 0, 1200, 1.0 },
        { 5000, 1, 800, 1.0 },
        { 200, 3, 200, 0.25 },
    };
    for (const Case& c : cases) {
        EditState state(ImageFormat::png, 1200);
        state.rotation = c.rotation;
        state.setOutputWidth(c.requested, 1200, 800);
        EXPECT_EQ(state.outputWidth, c.stored) << c.requested;
        EXPECT_EQ(state.outputScale, c.scale) << c.requested;
        // The width worked out from the scale has to land on the stored width again, or the two
        // fields would describe different outputs.
        EXPECT_EQ(state.outputSize(1200, 800).width, c.stored) << c.requested;
    }
}

TEST(EditState, croppingKeepsTheScaleSoTheOutputShrinks) {
    EditState state(ImageFormat::png, 600);  // scale 0.5 on 1200 x 800
    const QRectF asGiven(700, 500, -600.5, -400);
    state.setCrop(asGiven, 1200, 800);
    // Stored as given; resolving standardises it.
    EXPECT_EQ(state.cropRect->x(), 700);
    EXPECT_EQ(state.cropRect->width(), -600.5);
    // The negative width runs from 700 back to 99.5, which widens to 99 and gives 601. Downwards,
    // 100 to 500 is already whole.
    expectRect(state.resolvedCrop(1200, 800), { 99, 100, 601, 400 });
    // The scale that applied before the crop is kept and the width follows from it, not the other
    // way round.
    EXPECT_EQ(state.outputScale, 0.5);
    EXPECT_EQ(state.outputWidth, 301);  // 300.5 rounds away from zero
    EXPECT_EQ(state.outputSize(1200, 800), (CompositionSize { 301, 200 }));

    // Removing the crop brings the width back to 1200 * 0.5 = 600, which works only because the
    // scale was kept while cropping.
    state.setCrop(std::nullopt, 1200, 800);
    EXPECT_EQ(state.cropRect, std::nullopt);
    EXPECT_EQ(state.outputWidth, 600);
    EXPECT_EQ(state.outputScale, 0.5);

    // On a turned image the new width is the crop's height.
    state.rotateClockwise(1200, 800);
    // The crop is given in source coordinates, so 200 x 100 turns into 100 x 200 and then halves
    // to 50 x 100.
    state.setCrop(QRectF(0, 0, 200, 100), 1200, 800);
    EXPECT_EQ(state.outputWidth, 50);
    EXPECT_EQ(state.outputSize(1200, 800), (CompositionSize { 50, 100 }));
}

TEST(EditState, orientedCropFollowsTurnsAndMirrors) {
    EditState state(ImageFormat::png, 400);
    state.cropRect = QRectF(10, 20, 30, 40);
    state.rotation = 1;
    // After a clockwise turn the new x is the distance from the crop's bottom to the image's
    // bottom, 300 - 20 - 40 = 240, and the new y is the old x.
    expectRect(state.orientedCrop(400, 300), { 240, 10, 40, 30 });
    state.mirroredHorizontally = true;
    // The mirror works on the turned image, which is 300 wide: 300 - 240 - 40 = 20.
    expectRect(state.orientedCrop(400, 300), { 20, 10, 40, 30 });
    // This is the crop's size after the turn and before scaling, so the output width of 400 plays
    // no part.
    EXPECT_EQ(state.orientedSourceSize(400, 300), (CompositionSize { 40, 30 }));
}

TEST(EditState, normalizedRotationKeepsTheTwoLowestBits) {
    // Negative counts wrap to the matching clockwise turn, -1 to 3 and -3 to 1. A plain % 4 would
    // leave them negative.
    const std::pair<qint64, int> cases[] = { { 0, 0 }, { 3, 3 }, { 4, 0 }, { 7, 3 }, { -1, 3 }, { -4, 0 }, { -3, 1 },
                                             { std::numeric_limits<qint64>::min(), 0 } };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(EditState::normalizedRotation(value), expected) << value;
    }
}

TEST(EditState, jsonReducesRotationAndDefaultsMissingKeys) {
    struct Case {
        const char* json;
        int rotation;
        bool mirroredHorizontally;
    };
    // A null counts as a missing key, and 4.0 passes as an integer because it has no fraction.
    const Case cases[] = {
        { R"({"format":"png","outputWidth":10,"rotation":7})", 3, false },
        { R"({"format":"png","outputWidth":10,"rotation":-1})", 3, false },
        { R"({"format":"png","outputWidth":10,"rotation":4.0})", 0, false },
        { R"({"format":"png","outputWidth":10})", 0, false },
        { R"({"format":"png","outputWidth":10,"rotation":null,"mirroredHorizontally":true})", 0, true },
        { R"({"format":"png","outputWidth":10,"mirroredHorizontally":null,"marks":[],)"
          R"("byteLimit":null,"outputScale":null,"cropRect":null})", 0, false },
    };
    for (const Case& c : cases) {
        const EditState state = decode(c.json);
        EXPECT_EQ(state.rotation, c.rotation) << c.json;
        EXPECT_EQ(state.mirroredHorizontally, c.mirroredHorizontally) << c.json;
        EXPECT_FALSE(state.mirroredVertically) << c.json;
        EXPECT_TRUE(state.marks.isEmpty()) << c.json;
        EXPECT_EQ(state.byteLimit, std::nullopt) << c.json;
        EXPECT_EQ(state.outputScale, std::nullopt) << c.json;
        EXPECT_EQ(state.cropRect, std::nullopt) << c.json;
    }

    EditState stored(ImageFormat::png, 10);
    stored.rotation = 5;
    // Rotation is reduced on writing too, so 5 is stored as 1 although the field itself still
    // holds 5.
    EXPECT_EQ(stored.toJson().value("rotation"), 1);
}

TEST(EditState, jsonFailsAsAWholeOnAnyWrongValue) {
    // Format and output width are required, format names are case-sensitive, and numbers, strings
    // and booleans are not converted into each other. Integer fields refuse a fraction, and a crop
    // may not be a flat list of four numbers. A single bad mark fails the whole state instead of
    // being dropped.
    const char* cases[] = {
        R"({"outputWidth":10})",
        R"({"format":"png"})",
        R"({"format":"gif","outputWidth":10})",
        R"({"format":"PNG","outputWidth":10})",
        R"({"format":"png","outputWidth":"10"})",
        R"({"format":"png","outputWidth":10.5})",
        R"({"format":"png","outputWidth":10,"rotation":"1"})",
        R"({"format":"png","outputWidth":10,"rotation":1.5})",
        R"({"format":"png","outputWidth":10,"mirroredVertically":1})",
        R"({"format":"png","outputWidth":10,"byteLimit":2.5})",
        R"({"format":"png","outputWidth":10,"outputScale":"0.5"})",
        R"({"format":"png","outputWidth":10,"cropRect":[1,2,3,4]})",
        R"({"format":"png","outputWidth":10,"marks":{}})",
        R"({"format":"png","outputWidth":10,"marks":[{"id":"0A1B2C3D-4E5F-4061-8273-948596A7B8C9","kind":"blur",)"
        R"("rect":[[0,0],[1,1]],"red":0,"green":0,"blue":0,"lineWidth":1}]})",
        R"({"format":"png","outputWidth":10,"marks":[{"kind":"text",)"
        R"("rect":[[0,0],[1,1]],"red":0,"green":0,"blue":0,"lineWidth":1}]})",
        R"([])",
    };
    for (const char* json : cases) {
        EXPECT_THROW(decode(json), JsonDecodingError) << json;
    }
}

TEST(EditState, jsonRoundTripsEveryField) {
    EditState state(ImageFormat::jpeg, 333);
    state.marks = { mark(1), Mark(QUuid::createUuid(), ShapeKind::text, QRectF(0.1, 0.2, 0.3, 0.4), 0, 0.5, 1, 2,
                                  std::nullopt, std::nullopt, QStringLiteral("标注"), 18.5) };
    state.byteLimit = 100000000;
    state.rotation = 3;
    state.mirroredVertically = true;
    // One third has no finite decimal form, so the text needs enough digits to read back as the
    // very same double.
    state.outputScale = 1.0 / 3.0;
    // The negative width has to survive as given; storing must not standardise or round the crop.
    state.cropRect = QRectF(10.4, 20.6, -100.2, 50.1);
    const EditState read = EditState::fromJson(JsonCodec::parse(JsonCodec::serialize(state.toJson())));
    EXPECT_EQ(read, state);
    EXPECT_EQ(*read.outputScale, 1.0 / 3.0);
    EXPECT_EQ(read.marks.at(1).text, QStringLiteral("标注"));
}

TEST(EditState, equalityIsFieldByFieldAndRespectsMarkOrder) {
    EditState base(ImageFormat::png, 600);
    base.marks = { mark(1), mark(2) };
    EXPECT_EQ(base, base);

    EditState reordered = base;
    std::swap(reordered.marks[0], reordered.marks[1]);
    EXPECT_FALSE(reordered == base);

    // Each change touches one field of a fresh copy. The last two would give the same output as
    // base on a 1200 x 800 source, yet a set optional still differs from an unset one.
    const std::function<void(EditState&)> changes[] = {
        [](EditState& s) { s.marks.removeLast(); },
        [](EditState& s) { s.marks[0].red = 0.5; },
        [](EditState& s) { s.format = ImageFormat::jpeg; },
        [](EditState& s) { s.outputWidth = 601; },
        [](EditState& s) { s.byteLimit = 1000; },
        [](EditState& s) { s.rotation = 4; },  // compared as stored, though it turns like 0
        [](EditState& s) { s.mirroredHorizontally = true; },
        [](EditState& s) { s.mirroredVertically = true; },
        [](EditState& s) { s.outputScale = 0.5; },
        [](EditState& s) { s.cropRect = QRectF(0, 0, 1200, 800); },
    };
    for (size_t index = 0; index < std::size(changes); ++index) {
        EditState changed = base;
        changes[index](changed);
        EXPECT_FALSE(changed == base) << "change " << index;
    }

    EditState cropped = base;
    cropped.cropRect = QRectF(0, 0, 100, 100);
    EditState nudged = cropped;
    // Doubles near 100 lie about 1.4e-14 apart, so adding 1e-12 really changes the width.
    nudged.cropRect->setWidth(100 + 1e-12);  // exact comparison, not QRectF's fuzzy one
    EXPECT_FALSE(nudged == cropped);
}
