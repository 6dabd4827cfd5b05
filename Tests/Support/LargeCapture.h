#pragma once

// The capture a new user tries first: three lines on a white 3840 x 2160
// page, Latin and Chinese, and a blue rectangle. The recognition tests and
// the recognition benchmark read the same page, drawn by Qt or, as the user
// made it, by ImageMagick.

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <vector>

struct LargeCaptureLine {
    QString text;
    QString family;           // as Qt names it
    QString imageMagickFont;  // as ImageMagick names it
    int pixels;               // ImageMagick's points at its 72 dots an inch
    QPoint baseline;
};

inline const std::vector<LargeCaptureLine>& largeCaptureLines() {
    static const std::vector<LargeCaptureLine> lines {
        {QStringLiteral("Hello World 12:30"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"), 48, {200, 300}},
        {QStringLiteral("Invoice 4711 total 93.50 EUR"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"), 36,
         {200, 500}},
        {QStringLiteral("截图测试 文字识别"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto-Sans-CJK-SC"), 48,
         {200, 700}},
    };
    return lines;
}

inline const QRect largeCaptureRectangle(2400, 600, 900, 500);
inline const QColor largeCaptureBlue(0x1e, 0x5b, 0xd8);

inline QImage largeCapture() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    for (const LargeCaptureLine& line : largeCaptureLines()) {
        QFont font(line.family);
        font.setPixelSize(line.pixels);
        painter.setFont(font);
        painter.drawText(line.baseline, line.text);
    }
    painter.fillRect(largeCaptureRectangle, largeCaptureBlue);
    return image;
}

// The same capture as a user made it with ImageMagick, which draws the
// Chinese line with the Noto Sans CJK collection's first face, the Japanese
// one, and rasterises its own way; false where the command is missing.
inline bool largeCaptureByImageMagick(const QString& file) {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        return false;
    }
    QStringList arguments {QStringLiteral("-size"), QStringLiteral("3840x2160"), QStringLiteral("xc:white")};
    for (const LargeCaptureLine& line : largeCaptureLines()) {
        arguments << QStringLiteral("-font") << line.imageMagickFont << QStringLiteral("-pointsize")
                  << QString::number(line.pixels) << QStringLiteral("-annotate")
                  << QStringLiteral("+%1+%2").arg(line.baseline.x()).arg(line.baseline.y()) << line.text;
    }
    const QRect& box = largeCaptureRectangle;
    arguments << QStringLiteral("-fill") << largeCaptureBlue.name()
              << QStringLiteral("-draw")
              << QStringLiteral("rectangle %1,%2 %3,%4")
                     .arg(box.x())
                     .arg(box.y())
                     .arg(box.x() + box.width())
                     .arg(box.y() + box.height())
              << file;
    QProcess process;
    process.start(QStringLiteral("convert"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0 && QFileInfo::exists(file);
}
