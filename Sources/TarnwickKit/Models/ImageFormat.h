#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// The two output formats. In JSON a format is its raw value as a string.
enum class ImageFormat { png, jpeg };

// In the order a format picker lists them.
inline constexpr std::array<ImageFormat, 2> allImageFormats { ImageFormat::png, ImageFormat::jpeg };

QString rawValue(ImageFormat format);                                  // "png", "jpeg"
std::optional<ImageFormat> imageFormatFromRawValue(const QString& raw);  // exactly the raw values
QString fileExtension(ImageFormat format);                             // "png", "jpg"
QString typeIdentifier(ImageFormat format);                            // "public.png", "public.jpeg"
QString label(ImageFormat format);                                     // "PNG", "JPEG"

// Throws JsonDecodingError for anything but a known raw value.
ImageFormat decodeImageFormat(const QJsonValue& value);
