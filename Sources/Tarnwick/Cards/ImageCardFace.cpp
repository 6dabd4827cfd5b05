/*
 * Reduces an image document to a plain value with all the texts, symbols and flags its card shows,
 * already localized. The document is only read, so a face can be built as often as needed, and two
 * faces can be compared with ==. The status line helper is shared with the recording card's face.
 */
#include "Cards/ImageCardFace.h"

#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"

namespace CardStatus {

// A held status passes through unchanged; otherwise it replaces the placeholder, so "8s" becomes
// "8s 后收起" in the untranslated text.
QString line(const QString& status, bool held) {
    return held ? status : VorLocalization::text(QStringLiteral("%1$@ 后收起"), {status});
}

}  // namespace CardStatus

ImageCardFace ImageCardFace::of(const ImageDocument& document, const QHash<QUuid, QUrl>& transferURLs) {
    ImageCardFace face;
    face.toolTip = document.name();
    // Read before the status line and the pin button, which both depend on it.
    face.pinned = document.expiration().pinned;
    // An image never saved is held like a pinned one: it has no countdown to show.
    face.status = CardStatus::line(document.status(), face.pinned || document.countdownDisabled() ||
                                                          document.saving() || document.requiresInitialSave());
    face.computing = document.computing();
    face.exportError = document.exportError();
    // An image that is not ready, or has no entry in the map, leaves dragURL empty. constFind
    // tells a missing entry from an empty address, which value() would not.
    if (document.ready()) {
        const auto entry = transferURLs.constFind(document.id());
        if (entry != transferURLs.constEnd()) {
            face.dragURL = *entry;
        }
    }

    face.close.symbol = QStringLiteral("xmark");
    face.close.toolTip = VorLocalization::text(QStringLiteral("关闭卡片，不删除原文件"));
    face.close.accessibleName = VorLocalization::text(QStringLiteral("关闭卡片"));

    const bool editing = document.editing();
    face.edit.symbol = QStringLiteral("pencil");
    face.edit.selected = editing;
    face.edit.toolTip = editing ? VorLocalization::text(QStringLiteral("正在编辑，倒计时已暂停"))
                                : VorLocalization::text(QStringLiteral("编辑图片"));
    // The name stays the same in both states; the value below tells them apart.
    face.edit.accessibleName = VorLocalization::text(QStringLiteral("编辑图片"));
    face.edit.accessibleValue = editing ? VorLocalization::text(QStringLiteral("正在编辑"))
                                        : VorLocalization::text(QStringLiteral("未在编辑"));

    const bool pinned = face.pinned;
    face.pin.symbol = pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin");
    face.pin.selected = pinned;
    face.pin.toolTip = pinned ? VorLocalization::text(QStringLiteral("取消固定"))
                              : VorLocalization::text(QStringLiteral("固定卡片"));
    // Unlike the pencil's, this name follows the state: it says what a click will do, while the
    // value says how the card is now.
    face.pin.accessibleName = pinned ? VorLocalization::text(QStringLiteral("取消固定卡片"))
                                     : VorLocalization::text(QStringLiteral("固定卡片"));
    face.pin.accessibleValue = pinned ? VorLocalization::text(QStringLiteral("已固定"))
                                      : VorLocalization::text(QStringLiteral("未固定"));
    return face;
}
