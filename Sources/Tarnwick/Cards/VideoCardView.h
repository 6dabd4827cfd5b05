#pragma once

#include "Cards/CardWidget.h"
#include "Cards/VideoCardFace.h"

#include <memory>

class QLabel;
class VideoDocument;
class WarningMark;

// The floating card of one screen recording: its preview frame to click
// (play) or drag out (the recording file itself), its duration, close, the
// status line with the countdown, play, show in the file manager and pin.
// A mark shows when the file can no longer be used.
class VideoCardView final : public CardWidget {
    Q_OBJECT

public:
    VideoCardView(OverlayCoordinator& overlays, const std::shared_ptr<VideoDocument>& video, QWidget* parent = nullptr);

    IconButton* playButton() const { return play_; }
    IconButton* revealButton() const { return reveal_; }
    QWidget* durationBadge() const { return duration_; }
    QWidget* unavailableMark() const { return unavailable_; }

protected:
    void refresh() override;

private:
    std::weak_ptr<VideoDocument> video_;
    QWidget* duration_;
    QLabel* durationText_;
    QWidget* unavailable_;
    WarningMark* warning_;
    IconButton* play_;
    IconButton* reveal_;
    // What the last full redraw showed, its status line left out.
    VideoCardFace drawn_;
    qint64 drawnImage_ = 0;
};
