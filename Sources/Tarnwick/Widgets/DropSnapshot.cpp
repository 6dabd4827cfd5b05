/*
 * Builds a fresh QMimeData from the URLs and image data of a drop and leaves other formats behind.
 */
#include "Widgets/DropSnapshot.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QStringList droppedImageFormats() {
    return {u"image/png"_s, u"image/jpeg"_s};
}

std::shared_ptr<QMimeData> dropSnapshot(const QMimeData& dropped) {
    auto copy = std::make_shared<QMimeData>();
    if (dropped.hasUrls()) {
        copy->setUrls(dropped.urls());
    }
    bool encoded = false;
    for (const QString& format : droppedImageFormats()) {
        if (dropped.hasFormat(format)) {
            copy->setData(format, dropped.data(format));
            encoded = true;
        }
    }
    // A decoded image is taken only when neither encoded format was there, so encoded bytes go
    // first.
    if (!encoded && dropped.hasImage()) {
        copy->setImageData(dropped.imageData());
    }
    return copy;
}
