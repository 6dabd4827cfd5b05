#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// How far a watched folder's captures were delivered, kept in the data folder
// so that a run ended by a crash or a signal in the middle of a burst hands
// the rest over at the next start. Every capture of `folder` made at or
// before `since` was dealt with; of those made after it and up to `until`
// (the moment the mark was taken), the ones named in `delivered` (resource
// identifiers) were delivered and the others were not yet.
struct DeliveryMark {
    QString folder;
    double since = 0;  // seconds since 2001-01-01 00:00:00 UTC
    double until = 0;
    QSet<QString> delivered;

    bool operator==(const DeliveryMark&) const = default;

    QByteArray encode() const;
    // Throws JsonDecodingError.
    static DeliveryMark decode(const QByteArray& bytes);
};
