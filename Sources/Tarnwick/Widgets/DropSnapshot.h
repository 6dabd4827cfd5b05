#pragma once

#include <QMimeData>
#include <QStringList>

#include <memory>

// The formats of encoded images a drop is read for, besides file URLs.
QStringList droppedImageFormats();

// What the controller reads of a drop, copied out of the drag: the drag's
// own data is gone once the drop event returns.
std::shared_ptr<QMimeData> dropSnapshot(const QMimeData& dropped);
