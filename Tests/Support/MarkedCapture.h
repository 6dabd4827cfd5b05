#pragma once

// A capture a new user marks before reading its text: four lines on a white
// 1600 x 900 page, two Latin and two Simplified Chinese, and a filled blue
// rectangle, drawn by ImageMagick as the user made it or, where it is not
// installed, by Qt.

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

struct MarkedCaptureLine {
    QString text;
    QString family;           // as Qt names it
    QString imageMagickFont;  // as ImageMagick names it
    int pixels;               // ImageMagick's points at its 72 dots an inch
    QPoint baseline;
};

inline const std::vector<MarkedCaptureLine>& markedCaptureLines() {
    static const std::vector<MarkedCaptureLine> lines {
        {QStringLiteral("Meeting notes 14:30 Room B"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"), 40,
         {80, 150}},
        {QStringLiteral("Invoice 4711 total 93.50 EUR"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu-Sans"), 36,
         {80, 300}},
        {QStringLiteral("截图测试 文字识别"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto-Sans-CJK-SC"), 44,
         {80, 450}},
        {QStringLiteral("今天下午三点开会"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto-Sans-CJK-SC"), 40,
         {80, 600}},
    };
    return lines;
}

inline const QRect markedCaptureRectangle(1100, 80, 400, 260);
inline const QColor markedCaptureBlue(0x1e, 0x5b, 0xd8);

// Writes the page to `file`; false when it could not be written.
inline bool writeMarkedCapture(const QString& file) {
    const QRect& box = markedCaptureRectangle;
    if (!QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        QStringList arguments {QStringLiteral("-size"), QStringLiteral("1600x900"), QStringLiteral("xc:white")};
        for (const MarkedCaptureLine& line : markedCaptureLines()) {
            arguments << QStringLiteral("-font") << line.imageMagickFont << QStringLiteral("-pointsize")
                      << QString::number(line.pixels) << QStringLiteral("-annotate")
                      << QStringLiteral("+%1+%2").arg(line.baseline.x()).arg(line.baseline.y()) << line.text;
        }
        arguments << QStringLiteral("-fill") << markedCaptureBlue.name() << QStringLiteral("-draw")
                  << QStringLiteral("rectangle %1,%2 %3,%4")
                         .arg(box.x())
                         .arg(box.y())
                         .arg(box.x() + box.width())
                         .arg(box.y() + box.height())
                  << file;
        QProcess process;
        process.start(QStringLiteral("convert"), arguments);
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0 && QFileInfo::exists(file)) {
            return true;
        }
    }
    QImage image(1600, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    for (const MarkedCaptureLine& line : markedCaptureLines()) {
        QFont font(line.family);
        font.setPixelSize(line.pixels);
        painter.setFont(font);
        painter.drawText(line.baseline, line.text);
    }
    painter.fillRect(box, markedCaptureBlue);
    painter.end();
    return image.save(file);
}
