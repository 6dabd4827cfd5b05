#include "RelayTestSupport.h"

#include "NativeFrame.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>

QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // Noise, so that the file is about as large as its pixels.
    quint32 state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, qRgba(state & 0xFF, (state >> 8) & 0xFF, (state >> 16) & 0xFF, 0xFF));
        }
    }
    return encodedImage(image, "PNG");
}

QJsonObject startMessage(const QString& requestID, qint64 totalBytes, qint64 width, qint64 height) {
    return {{"type", "captureStart"}, {"requestID", requestID}, {"totalBytes", totalBytes},
            {"width", width}, {"height", height}};
}

QJsonObject chunkMessage(const QString& requestID, qint64 index, const QByteArray& bytes) {
    return {{"type", "captureChunk"}, {"requestID", requestID}, {"index", index},
            {"data", QString::fromLatin1(bytes.toBase64())}};
}

QJsonObject endMessage(const QString& requestID, qint64 totalBytes, qint64 width, qint64 height) {
    return {{"type", "captureEnd"}, {"requestID", requestID}, {"totalBytes", totalBytes},
            {"width", width}, {"height", height}};
}

QList<QJsonObject> transferMessages(const QString& requestID, const QByteArray& file, int width, int height,
                                    qsizetype chunkSize) {
    QList<QJsonObject> messages{startMessage(requestID, file.size(), width, height)};
    qint64 index = 0;
    for (qsizetype offset = 0; offset < file.size(); offset += chunkSize) {
        messages.append(chunkMessage(requestID, index++, file.mid(offset, chunkSize)));
    }
    messages.append(endMessage(requestID, file.size(), width, height));
    return messages;
}

QList<QJsonObject> decodeFrames(const QByteArray& stream) {
    QList<QJsonObject> objects;
    qsizetype offset = 0;
    while (offset < stream.size()) {
        quint32 length = 0;
        EXPECT_GE(stream.size() - offset, 4) << "cut length prefix";
        if (stream.size() - offset < 4) {
            break;
        }
        std::memcpy(&length, stream.constData() + offset, 4);
        offset += 4;
        EXPECT_LE(static_cast<qsizetype>(length), stream.size() - offset) << "cut frame";
        const QByteArray json = stream.mid(offset, length);
        offset += length;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        EXPECT_TRUE(document.isObject()) << json.toStdString();
        objects.append(document.object());
    }
    return objects;
}

QByteArray frame(const QJsonObject& object) {
    return NativeFrame::encode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString newRequestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject readStatus(const QString& root, const QString& requestID) {
    return QJsonDocument::fromJson(readFile(root + "/web-bridge/status/" + requestID + ".json")).object();
}

