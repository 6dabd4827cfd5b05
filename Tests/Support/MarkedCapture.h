#pragma once

// A capture a new user marks before reading its text: four lines on a white
// 1600 x 900 page, two Latin and two Simplified Chinese, and a filled blue
// rectangle, drawn by Qt or, as a user makes it, by ImageMagick.

#include "DrawnPage.h"

inline const DrawnPage& markedCapturePage() {
    static const DrawnPage page {
        {1600, 900},
        {
            {QStringLiteral("Meeting notes 14:30 Room B"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"),
             40, {80, 150}},
            {QStringLiteral("Invoice 4711 total 93.50 EUR"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"),
             36, {80, 300}},
            {QStringLiteral("截图测试 文字识别"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto-Sans-CJK-SC"), 44,
             {80, 450}},
            {QStringLiteral("今天下午三点开会"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto-Sans-CJK-SC"), 40,
             {80, 600}},
        },
        QRect(1100, 80, 400, 260),
        QColor(0x1e, 0x5b, 0xd8),
    };
    return page;
}

inline const std::vector<DrawnLine>& markedCaptureLines() {
    return markedCapturePage().lines;
}

