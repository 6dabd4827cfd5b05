#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// One entry of the list of recently edited images.
struct RecentImage {
    QUuid id;                          // kept when the same image is remembered again
    QUuid documentID;                  // the image it was made from
    QString name;
    std::optional<QUrl> url;           // standardized file URL; none for an image without a file
    std::optional<QByteArray> bookmark;

    // {"id", "documentID", "name", "url", "bookmark"}; the last two are left
    // out when absent. The URL is written fully encoded.
    QJsonValue toJson() const;
    // Throws JsonDecodingError when "id", "documentID" or "name" is missing
    // or any key has the wrong shape.
    static RecentImage fromJson(const QJsonValue& value);

    // A JSON array of entries; decoding fails as a whole when one entry fails.
    static QByteArray encodeList(const std::vector<RecentImage>& entries);
    static std::vector<RecentImage> decodeList(const QByteArray& bytes);

    bool operator==(const RecentImage&) const = default;
};
