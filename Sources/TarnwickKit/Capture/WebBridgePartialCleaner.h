#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Removes the partial page captures that the native-messaging hosts leave in
// web-bridge/partial when they die mid-transfer. A host names its partial
// files after its connection id and keeps web-bridge/connections/<id>.json
// fresh while it lives, so a live host's files are never touched.
namespace WebBridgePartialCleaner {

// "<connectionID>_<requestID>.png.part": the name a host gives each partial file.
QString ownedFilename(const QString& connectionID, const QString& requestID);

// Removes the stale partial files under root (the data folder) and returns the
// paths removed, in listing order. An owned file goes once it is orphanAge
// seconds old and its host's liveness file is 30 s old or gone; a file
// without an owner goes once it is legacyAge seconds old. Never fails:
// unreadable folders count as empty and failed removals are left for later.
QStringList clean(const QString& root, const QDateTime& now, double orphanAge, double legacyAge);

}  // namespace WebBridgePartialCleaner
