#pragma once

// The capture a new user tries first: three lines on a white 3840 x 2160
// page, Latin and Chinese, and a blue rectangle. The recognition tests and
// the recognition benchmark read the same page.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline QImage largeCapture() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    const auto line = [&](const QString& text, const QString& family, int pixels, QPoint baseline) {
        QFont font(family);
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.drawText(baseline, text);
    };
    line(QStringLiteral("Hello World 12:30"), QStringLiteral("DejaVu Sans"), 48, {200, 300});
    line(QStringLiteral("Invoice 4711 total 93.50 EUR"), QStringLiteral("DejaVu Sans"), 36, {200, 500});
    line(QStringLiteral("截图测试 文字识别"), QStringLiteral("Noto Sans CJK SC"), 48, {200, 700});
    painter.fillRect(QRect(2400, 600, 900, 500), QColor(0x1e, 0x5b, 0xd8));
    return image;
}

// The same capture as a user made it with ImageMagick, which draws the
// Chinese line with the Noto Sans CJK collection's first face, the Japanese
// one, and rasterises its own way; false where the command is missing.
inline bool largeCaptureByImageMagick(const QString& file) {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        return false;
    }
    QProcess process;
    process.start(QStringLiteral("convert"),
                  {QStringLiteral("-size"), QStringLiteral("3840x2160"), QStringLiteral("xc:white"),
                   QStringLiteral("-font"), QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"),
                   QStringLiteral("48"), QStringLiteral("-annotate"), QStringLiteral("+200+300"),
                   QStringLiteral("Hello World 12:30"), QStringLiteral("-pointsize"), QStringLiteral("36"),
                   QStringLiteral("-annotate"), QStringLiteral("+200+500"), QStringLiteral("Invoice 4711 total 93.50 EUR"),
                   QStringLiteral("-font"), QStringLiteral("Noto-Sans-CJK-SC"), QStringLiteral("-pointsize"),
                   QStringLiteral("48"), QStringLiteral("-annotate"), QStringLiteral("+200+700"),
                   QStringLiteral("截图测试 文字识别"), QStringLiteral("-fill"), QStringLiteral("#1e5bd8"),
                   QStringLiteral("-draw"), QStringLiteral("rectangle 2400,600 3300,1100"), file});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0 && QFileInfo::exists(file);
}
