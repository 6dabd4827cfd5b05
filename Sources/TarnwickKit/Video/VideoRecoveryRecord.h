#pragma once

#include "Files/Expiration.h"
#include "Video/VideoFileVersion.h"

#include <QByteArray>
#include <QJsonValue>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// The saved form of one pinned recording card, so that the card comes back
// after the application ends. It refers to the user's recording itself.
struct VideoRecoveryRecord {
    QUuid id;
    QString name;  // the card's display name: the recording's file name
    QUrl currentURL;
    std::optional<QByteArray> bookmark;  // reaches currentURL again after a restart
    VideoFileVersion version;  // the file as last seen by the card
    double duration = 0;  // seconds
    Expiration expiration;
    std::optional<QRectF> pinnedFrame;  // the card's frame on screen, in points
    std::optional<QRectF> pinnedScreenFrame;  // the frame of the screen it was pinned on

    // An object keyed by the field names; the optional fields are left out
    // when absent. fromJson throws JsonDecodingError when a required field is
    // missing or any field has another shape; unknown keys are ignored.
    QJsonValue toJson() const;
    static VideoRecoveryRecord fromJson(const QJsonValue& value);

    // A whole file: one JSON array, which fails to read as a whole when any
    // record fails.
    static QByteArray encodeList(const std::vector<VideoRecoveryRecord>& records);
    static std::vector<VideoRecoveryRecord> decodeList(const QByteArray& bytes);
};
