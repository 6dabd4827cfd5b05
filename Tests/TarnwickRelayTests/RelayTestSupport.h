#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include "TestSupport.h"

// A PNG of the given size, encoded in memory.
QByteArray pngBytes(int width, int height);

// A PNG whose samples are all zero, of any size, written without ever holding
// its pixels: a few megabytes even for 80 million 16-bit pixels. colourType
// and bitDepth as in the PNG header (2 RGB, 6 RGBA; 8 or 16 bits).
QByteArray blankPng(int width, int height, int colourType, int bitDepth);

// Payloads of the extension's messages.
QJsonObject startMessage(const QString& requestID, qint64 totalBytes, qint64 width, qint64 height);
QJsonObject chunkMessage(const QString& requestID, qint64 index, const QByteArray& bytes);
QJsonObject endMessage(const QString& requestID, qint64 totalBytes, qint64 width, qint64 height);

// The messages that send a whole file in chunks of `chunkSize` bytes.
QList<QJsonObject> transferMessages(const QString& requestID, const QByteArray& file, int width, int height,
                                    qsizetype chunkSize);

// Splits a stream of outgoing frames into their JSON objects; fails the
// test on a cut or malformed frame.
QList<QJsonObject> decodeFrames(const QByteArray& stream);

QByteArray frame(const QJsonObject& object);

QString newRequestID();

// The parsed status record of a request, or an empty object when there is none.
QJsonObject readStatus(const QString& root, const QString& requestID);

