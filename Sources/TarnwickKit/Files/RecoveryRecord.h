#pragma once

#include "Files/Expiration.h"
#include "Files/FileVersion.h"
#include "Models/EditState.h"

#include <QByteArray>
#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// The saved form of one open image that would otherwise be lost when the
// application ends: one that still needs its first save, has unsaved edits,
// or is pinned. recovery.json holds an array of them.
struct RecoveryRecord {
    RecoveryRecord(QUuid id, QString name, std::optional<QUrl> currentURL, std::optional<QByteArray> bookmark,
                   std::optional<FileVersion> version, EditState state, EditState savedState, Expiration expiration,
                   QString snapshotName, std::optional<bool> requiresInitialSave, std::optional<QRectF> pinnedFrame,
                   std::optional<QRectF> pinnedScreenFrame);

    QUuid id;
    QString name;
    std::optional<QUrl> currentURL;        // the user's file the document saves over
    std::optional<QByteArray> bookmark;    // reaches currentURL again after a restart
    std::optional<FileVersion> version;    // currentURL's identity when last read or written
    EditState state;
    EditState savedState;
    Expiration expiration;
    QString snapshotName;                  // the private copy inside originals
    std::optional<bool> requiresInitialSave;  // absent means false
    std::optional<QRectF> pinnedFrame;        // screen points, while pinned
    std::optional<QRectF> pinnedScreenFrame;  // the screen it was pinned on

    // Optional fields are left out when absent, never written as null.
    QJsonObject toJson() const;
    // Throws JsonDecodingError on a missing required key, a value of the
    // wrong shape, a URL that is no URL, Base64 that does not decode or an
    // unknown origin.
    static RecoveryRecord fromJson(const QJsonValue& value);

    // The contents of recovery.json: one array. Reading fails as a whole
    // (JsonDecodingError) when any element fails.
    static QByteArray encodeList(const std::vector<RecoveryRecord>& records);
    static std::vector<RecoveryRecord> decodeList(const QByteArray& bytes);
};
