#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class ImageDocument;

// One button of a card as a user meets it: its symbol, its look and what it says.
struct CardButtonFace {
    QString symbol;
    bool selected = false;
    QString toolTip;
    QString accessibleName;
    QString accessibleValue;

    friend bool operator==(const CardButtonFace&, const CardButtonFace&) = default;
};

namespace CardStatus {

// The status line: the document's status, with "closes in" around the time
// left unless the countdown is held (pinned, switched off, saving).
QString line(const QString& status, bool held);

}  // namespace CardStatus

// Everything an image card shows, derived from its document at each redraw.
struct ImageCardFace {
    QString toolTip;  // the whole card's: the image's name
    QString status;
    bool pinned = false;  // the status line is emphasised
    bool computing = false;
    std::optional<QString> exportError;
    // What a drag delivers: the current transfer copy, only while the export
    // is of the current edit.
    std::optional<QUrl> dragURL;
    CardButtonFace close;
    CardButtonFace edit;
    CardButtonFace pin;

    static ImageCardFace of(const ImageDocument& document, const QHash<QUuid, QUrl>& transferURLs);

    friend bool operator==(const ImageCardFace&, const ImageCardFace&) = default;
};
