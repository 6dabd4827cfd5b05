#pragma once

#include "Models/EditState.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

// What one transfer copy was rendered from, kept beside it in its folder, so
// that a later run can take the copy over instead of rendering the same
// image again: the image, the private copy as it was on disk, the edit and
// the file that came out.
struct TransferSource {
    // The name of the file beside the copy.
    static constexpr char fileName[] = ".made-from";

    QUuid document;
    QString snapshotName;    // the private copy in "originals"
    QString snapshotStamp;   // its stampOf when the render began
    EditState state {ImageFormat::png, 1};
    int width = 0;
    int height = 0;
    QString copyName;        // the transfer copy's file name
    qint64 copyBytes = 0;

    // The file's identity, size and modification time, or nothing when it
    // cannot be read: equal stamps mean the file was not written meanwhile.
    static std::optional<QString> stampOf(const QString& path);

    QByteArray encode() const;
    // Nothing for anything but a complete record.
    static std::optional<TransferSource> decode(const QByteArray& bytes);
};
