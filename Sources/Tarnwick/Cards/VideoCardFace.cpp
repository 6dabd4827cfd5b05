/*
 * Reduces a recording to a plain value with everything its card shows, using the same button type
 * and status line as an image card. The recording is only read, and the result can be compared
 * with an earlier one to see whether the card must change.
 */
#include "Cards/VideoCardFace.h"

#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"

VideoCardFace VideoCardFace::of(const VideoDocument& video) {
    VideoCardFace face;
    face.toolTip = video.name();
    face.durationText = video.durationText();
    face.accessibleName = VorLocalization::text(QStringLiteral("录屏，%1$@，时长 %2$@"), {video.name(), face.durationText});
    face.pinned = video.expiration().pinned;
    // Only a pin or a disabled countdown holds the line here; the saving states that also hold an
    // image's have no part.
    face.status = CardStatus::line(video.countdownStatus(), face.pinned || video.countdownDisabled());
    face.availabilityError = video.availabilityError();
    // With an error set, url stays empty, so the face never carries both.
    if (!face.availabilityError) {
        face.url = video.currentURL();
    }
    if (video.preview().isNull()) {
        face.label = VorLocalization::text(QStringLiteral("录屏文件不可用"));
    }
    face.closeEnabled = !video.dragging();

    const QString closeText = VorLocalization::text(QStringLiteral("关闭录屏泡泡，不删除视频文件"));
    // These braces fill CardButtonFace by position: symbol, selected, tooltip, accessible name,
    // accessible value. Reordering its fields would swap texts without a compile error, since four
    // of them are strings.
    face.close = {QStringLiteral("xmark"), false, closeText, closeText, {}};
    const QString playText = VorLocalization::text(QStringLiteral("播放录屏"));
    face.play = {QStringLiteral("play"), false, playText, playText, {}};
    face.reveal = {QStringLiteral("folder"), false, VorLocalization::text(QStringLiteral("在访达中显示")),
                   VorLocalization::text(QStringLiteral("在访达中显示录屏")), {}};
    const bool pinned = face.pinned;
    face.pin = {pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), pinned,
                pinned ? VorLocalization::text(QStringLiteral("取消固定"))
                       : VorLocalization::text(QStringLiteral("固定录屏泡泡")),
                pinned ? VorLocalization::text(QStringLiteral("取消固定录屏泡泡"))
                       : VorLocalization::text(QStringLiteral("固定录屏泡泡")),
                {}};
    return face;
}
