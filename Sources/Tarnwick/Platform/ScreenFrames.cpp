/*
 * Gathers the screens' available geometry from Qt; with no screens the list is empty.
 */
#include "Platform/ScreenFrames.h"

#include <QGuiApplication>
#include <QScreen>

QList<QRect> visibleScreenFrames() {
    QList<QRect> frames;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        frames.append(primary->availableGeometry());
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        // The primary is already in the list.
        if (screen != primary) {
            frames.append(screen->availableGeometry());
        }
    }
    return frames;
}
