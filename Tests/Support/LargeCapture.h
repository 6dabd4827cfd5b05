#pragma once

// The capture a new user tries first: three lines on a white 3840 x 2160
// page, Latin and Chinese, and a blue rectangle. The recognition tests and
// the recognition benchmark read the same page, drawn by Qt or, as the user
// made it, by ImageMagick.

#include "DrawnPage.h"

inline const DrawnPage& largeCapturePage() {
    static const DrawnPage page {
        {3840, 2160},
        {
            {QStringLiteral("Hello World 12:30"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"), 48,
             {200, 300}},
            {QStringLiteral("Invoice 4711 total 93.50 EUR"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"),
             36, {200, 500}},
            {QStringLiteral("截图测试 文字识别"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto-Sans-CJK-SC"), 48,
             {200, 700}},
        },
        QRect(2400, 600, 900, 500),
        QColor(0x1e, 0x5b, 0xd8),
    };
    return page;
}

inline const std::vector<DrawnLine>& largeCaptureLines() {
    return largeCapturePage().lines;
}

inline QImage largeCapture() {
    return drawPage(largeCapturePage());
}

// ImageMagick draws the Chinese line with the Noto Sans CJK collection's
// first face, the Japanese one; false where the command is missing.
inline bool largeCaptureByImageMagick(const QString& file) {
    return drawPageByImageMagick(largeCapturePage(), file);
}
