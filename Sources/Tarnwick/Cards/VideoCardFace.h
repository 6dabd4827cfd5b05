#pragma once

#include "Cards/ImageCardFace.h"

#include <QString>
#include <QUrl>

#include <optional>

class VideoDocument;

// Everything a recording card shows, derived from its recording at each redraw.
struct VideoCardFace {
    QString toolTip;         // the whole card's: the recording's name
    QString accessibleName;  // "recording, name, duration"
    QString status;
    bool pinned = false;
    QString durationText;
    // The file a drag or a click acts on; none while it is unavailable.
    std::optional<QUrl> url;
    // Shown in place of a preview not read yet.
    std::optional<QString> label;
    std::optional<QString> availabilityError;
    bool closeEnabled = true;  // not while the recording is dragged out
    CardButtonFace close;
    CardButtonFace play;
    CardButtonFace reveal;
    CardButtonFace pin;

    static VideoCardFace of(const VideoDocument& video);

    friend bool operator==(const VideoCardFace&, const VideoCardFace&) = default;
};
