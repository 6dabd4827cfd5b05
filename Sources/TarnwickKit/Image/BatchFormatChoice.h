#pragma once

#include <QString>

#include <array>
#include <optional>

// The output format of a batch job: the format of each image's source file,
// PNG or JPEG.
enum class BatchFormatChoice { original, png, jpeg };

// In the order the batch panel's picker lists them.
inline constexpr std::array<BatchFormatChoice, 3> allBatchFormatChoices{
    BatchFormatChoice::original, BatchFormatChoice::png, BatchFormatChoice::jpeg};

QString rawValue(BatchFormatChoice choice);  // "保留原格式", "PNG", "JPEG"
// Exactly the raw values; nothing for any other text.
std::optional<BatchFormatChoice> batchFormatChoiceFromRawValue(const QString& raw);
// The picker identifies a choice by its raw value.
inline QString identifier(BatchFormatChoice choice) {
    return rawValue(choice);
}
