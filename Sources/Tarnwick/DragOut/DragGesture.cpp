/*
 * Turns press, move and release positions into either a click or the start of a drag. An optional
 * press point and a dragged flag carry the state: the flag is set once at least one file has
 * passed the check, and a release clears the point but leaves the flag for the next press to
 * reset. The list of active files lives on until the drag is reported finished, so a release in
 * between does not end the dragging state.
 */
#include "DragOut/DragGesture.h"

#include "DragOut/DragSurface.h"

#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cmath>

#include <sys/stat.h>

void DragGesture::press(QPointF point) {
    down_ = point;
    dragged_ = false;
}

DragGesture::Movement DragGesture::move(QPointF point, const DragSurface& surface) {
    Movement movement;
    if (dragged_ || !down_) {
        return movement;
    }
    // From the press point, (3, 2) is about 3.6 away and stays a press, as does exactly (4, 0);
    // (3, 3) is about 4.24 and goes on.
    const QPointF distance = point - *down_;
    if (std::hypot(distance.x(), distance.y()) <= threshold) {
        return movement;
    }

    QList<QUrl> candidates;
    try {
        candidates = files(surface);
    } catch (...) {
        movement.errors.append(std::current_exception());
        down_.reset();
        return movement;
    }
    if (candidates.isEmpty()) {
        return movement;
    }

    for (const QUrl& url : candidates) {
        try {
            movement.files.append(checkedFile(url, surface.validateURL));
        } catch (...) {
            movement.errors.append(std::current_exception());
        }
    }
    // Clearing down_ also makes release() answer false, so a press whose files were all refused
    // does not count as a click.
    if (movement.files.isEmpty()) {
        down_.reset();
        return movement;
    }
    dragged_ = true;
    active_ = movement.files;
    return movement;
}

bool DragGesture::release() {
    const bool click = down_.has_value() && !dragged_;
    down_.reset();
    return click;
}

void DragGesture::finishDrag() {
    active_.clear();
}

DragGesture::State DragGesture::state() const {
    // Asked before down_, which release() may already have cleared while the drag is still
    // running.
    if (dragged_ && !active_.isEmpty()) {
        return State::dragging;
    }
    if (!down_) {
        return State::idle;
    }
    return dragged_ ? State::ended : State::pressed;
}

bool DragGesture::hasFile(const DragSurface& surface) {
    return !surface.urls.isEmpty() || surface.url.has_value();
}

qsizetype DragGesture::fileCount(const DragSurface& surface) {
    if (!surface.urls.isEmpty()) {
        return surface.urls.size();
    }
    return surface.url ? 1 : 0;
}

QList<QUrl> DragGesture::files(const DragSurface& surface) {
    if (surface.prepareURLs) {
        return surface.prepareURLs();
    }
    if (!surface.urls.isEmpty()) {
        return surface.urls;
    }
    if (surface.url) {
        return {*surface.url};
    }
    return {};
}

QUrl DragGesture::checkedFile(const QUrl& url, const std::function<void(const QUrl&)>& validate) {
    if (!url.isLocalFile()) {
        throw FileError(FileError::Code::fileNoSuchFile, url.toString());
    }
    // The receiver reads the file after the drop, so only a file that is
    // there now may be offered.
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    // stat follows symbolic links, so a link whose target is gone fails here too.
    struct stat status {};
    if (::stat(PosixFile::encoded(path).constData(), &status) != 0) {
        throw FileError::reading(errno, path);
    }
    if (validate) {
        validate(url);
    }
    return QUrl::fromLocalFile(path);
}
