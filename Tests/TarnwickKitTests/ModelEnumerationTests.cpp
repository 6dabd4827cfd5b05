/*
 * Checks the text forms of three enumerations in both directions: value to string, string back to
 * an optional, and JSON value to enumeration. The two ways in differ on unknown input: the
 * raw-value lookups give std::nullopt, while the decoders throw JsonDecodingError. These strings
 * are what decoding accepts, so renaming one breaks JSON already written with it.
 */
#include "Codec/JsonCodec.h"
#include "Models/ImageFormat.h"
#include "Models/Origin.h"
#include "Models/ShapeKind.h"

#include <gtest/gtest.h>

TEST(ImageFormat, namesItsFilesTypesAndLabels) {
    struct Case {
        ImageFormat format;
        const char* raw;
        const char* extension;
        const char* type;
        const char* label;
    };
    const Case cases[] = {
        { ImageFormat::png, "png", "png", "public.png", "PNG" },
        { ImageFormat::jpeg, "jpeg", "jpg", "public.jpeg", "JPEG" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.format), c.raw);
        EXPECT_EQ(fileExtension(c.format), c.extension);
        EXPECT_EQ(typeIdentifier(c.format), c.type);
        EXPECT_EQ(label(c.format), c.label);
        EXPECT_EQ(imageFormatFromRawValue(QString::fromLatin1(c.raw)), c.format);
        EXPECT_EQ(decodeImageFormat(QJsonValue(QString::fromLatin1(c.raw))), c.format);
    }
    // Pins the order as well as the members, since std::array compares element by element.
    EXPECT_EQ(allImageFormats, (std::array { ImageFormat::png, ImageFormat::jpeg }));
    // Matching is exact: other letter case, a leading space, or the file extension jpg in place of
    // the raw value jpeg makes it fail.
    for (const char* other : { "PNG", "jpg", "gif", "", " png" }) {
        EXPECT_EQ(imageFormatFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
        EXPECT_THROW(decodeImageFormat(QJsonValue(QString::fromLatin1(other))), JsonDecodingError) << other;
    }
    EXPECT_THROW(decodeImageFormat(QJsonValue(0)), JsonDecodingError);
}

TEST(ShapeKind, rawValuesAreTheCaseNamesInOrder) {
    const char* names[] = { "ellipse", "rectangle", "arrow", "text", "mosaic" };
    // Fatal on a mismatch, because the loop below indexes names by the size of allShapeKinds.
    ASSERT_EQ(allShapeKinds.size(), std::size(names));
    for (size_t index = 0; index < allShapeKinds.size(); ++index) {
        EXPECT_EQ(rawValue(allShapeKinds[index]), names[index]);
        EXPECT_EQ(shapeKindFromRawValue(QString::fromLatin1(names[index])), allShapeKinds[index]);
    }
    EXPECT_EQ(shapeKindFromRawValue("Arrow"), std::nullopt);
    EXPECT_THROW(decodeShapeKind(QJsonValue("line")), JsonDecodingError);
}

TEST(Origin, rawValuesRoundTrip) {
    EXPECT_EQ(rawValue(Origin::screenshot), "screenshot");
    EXPECT_EQ(rawValue(Origin::imported), "imported");
    EXPECT_EQ(decodeOrigin(QJsonValue("screenshot")), Origin::screenshot);
    EXPECT_EQ(decodeOrigin(QJsonValue("imported")), Origin::imported);
    EXPECT_EQ(originFromRawValue("web"), std::nullopt);
    EXPECT_THROW(decodeOrigin(QJsonValue("Screenshot")), JsonDecodingError);
}
