#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// How far a watched folder's captures were delivered, kept in the data folder
// so that a run ended by a crash or a signal in the middle of a burst hands
// the rest over at the next start. Every capture that came into `folder`
// (made there or moved in; see ScreenshotInbox::arrival) at or before `since`
// was dealt with; of those that came after it and up to `until` (when the
// watch ended), the ones named in `delivered` (resource identifiers) were
// delivered and the others were not yet. A mark without `until` was taken
// while the watch went on: the run that wrote it never said when it ended
// (killed, or its data folder could not be written any more), so everything
// that came after `since` is still to be dealt with.
struct DeliveryMark {
    QString folder;
    double since = 0;  // seconds since 2001-01-01 00:00:00 UTC
    std::optional<double> until;
    QSet<QString> delivered;

    bool operator==(const DeliveryMark&) const = default;

    QByteArray encode() const;
    // Throws JsonDecodingError.
    static DeliveryMark decode(const QByteArray& bytes);
};
