#pragma once

#include <QList>
#include <QRect>

// The visible area of every screen (without panels and docks), the primary one first.
QList<QRect> visibleScreenFrames();
