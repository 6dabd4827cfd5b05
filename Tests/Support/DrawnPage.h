#pragma once

// A page of text lines and one filled rectangle on white, as the recognition
// tests and benchmark read it: drawn by Qt, or by ImageMagick as a user makes
// such a page, which rasterises its own way and draws a CJK collection's
// first face.

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <vector>

struct DrawnLine {
    QString text;
    QString family;           // as Qt names it
    QString imageMagickFont;  // as ImageMagick names it
    int pixels;               // ImageMagick's points at its 72 dots an inch
    QPoint baseline;
};

struct DrawnPage {
    QSize size;
    std::vector<DrawnLine> lines;
    QRect rectangle;
    QColor fill;
};

inline QImage drawPage(const DrawnPage& page) {
    QImage image(page.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    for (const DrawnLine& line : page.lines) {
        QFont font(line.family);
        font.setPixelSize(line.pixels);
        painter.setFont(font);
        painter.drawText(line.baseline, line.text);
    }
    painter.fillRect(page.rectangle, page.fill);
    return image;
}

// False where the command is missing or failed.
inline bool drawPageByImageMagick(const DrawnPage& page, const QString& file) {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        return false;
    }
    QStringList arguments {QStringLiteral("-size"),
                           QStringLiteral("%1x%2").arg(page.size.width()).arg(page.size.height()),
                           QStringLiteral("xc:white")};
    for (const DrawnLine& line : page.lines) {
        arguments << QStringLiteral("-font") << line.imageMagickFont << QStringLiteral("-pointsize")
                  << QString::number(line.pixels) << QStringLiteral("-annotate")
                  << QStringLiteral("+%1+%2").arg(line.baseline.x()).arg(line.baseline.y()) << line.text;
    }
    const QRect& box = page.rectangle;
    arguments << QStringLiteral("-fill") << page.fill.name() << QStringLiteral("-draw")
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
