#pragma once

#include "Housekeeping/TransferSource.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

// A transfer copy of the last run that nobody was given, with what it was
// rendered from: a restored image takes it over when neither its private
// copy nor its edit changed since.
struct EarlierCopy {
    QString folder;
    TransferSource source;
};

// A listing of such copies gathered by image, and every folder listed.
struct EarlierCopies {
    QHash<QUuid, EarlierCopy> byImage;
    QSet<QString> folders;
};
