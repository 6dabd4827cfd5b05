/*
 * Maps each batch format choice to its raw text and back.
 */
#include "Image/BatchFormatChoice.h"

QString rawValue(BatchFormatChoice choice) {
    switch (choice) {
    case BatchFormatChoice::original:
        return QStringLiteral("保留原格式");
    case BatchFormatChoice::png:
        return QStringLiteral("PNG");
    case BatchFormatChoice::jpeg:
        return QStringLiteral("JPEG");
    }
    return {};
}

std::optional<BatchFormatChoice> batchFormatChoiceFromRawValue(const QString& raw) {
    // Compares against rawValue itself, so the texts are kept in one place; a choice left out of
    // the array would never be found.
    for (BatchFormatChoice choice : allBatchFormatChoices) {
        if (rawValue(choice) == raw) {
            return choice;
        }
    }
    return std::nullopt;
}
