/*
 * Maps each output format to its strings and back. rawValue() is the base: the reverse lookup
 * compares against it, and the type identifier and the label are built from it, so changing one of
 * its strings also changes those and the stored JSON.
 */
#include "Models/ImageFormat.h"

#include "Codec/JsonCodec.h"

QString rawValue(ImageFormat format) {
    switch (format) {
    case ImageFormat::png: return QStringLiteral("png");
    case ImageFormat::jpeg: return QStringLiteral("jpeg");
    }
    return {};
}

std::optional<ImageFormat> imageFormatFromRawValue(const QString& raw) {
    for (const ImageFormat format : allImageFormats) {
        // The comparison is case-sensitive, so the label "PNG" is not accepted as a raw value.
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

QString fileExtension(ImageFormat format) {
    switch (format) {
    case ImageFormat::png: return QStringLiteral("png");
    // Differs from the raw value "jpeg", so an extension cannot be fed to
    // imageFormatFromRawValue().
    case ImageFormat::jpeg: return QStringLiteral("jpg");
    }
    return {};
}

QString typeIdentifier(ImageFormat format) {
    return QStringLiteral("public.") + rawValue(format);
}

QString label(ImageFormat format) {
    return rawValue(format).toUpper();
}

ImageFormat decodeImageFormat(const QJsonValue& value) {
    const QString raw = JsonCodec::decodeString(value);
    if (const auto format = imageFormatFromRawValue(raw)) {
        return *format;
    }
    // Only the first 64 characters are quoted, which keeps the message short for a huge value.
    throw JsonDecodingError(QStringLiteral("unknown image format \"%1\"").arg(raw.left(64)));
}
