#pragma once

#include <QSet>
#include <QUuid>

// What the controller needs of the batch panel's session.
class BatchPort {
public:
    virtual ~BatchPort() = default;

    virtual bool isOpen() const = 0;
    virtual bool running() const = 0;   // a job renders copies
    virtual bool saving() const = 0;    // finished copies are written to a folder
    // The panel is shown: on the first call while closed every open image
    // becomes a selected entry.
    virtual void opened() = 0;
    // The panel is left: closed, its job cancelled, its rows and notice
    // emptied and the images' batch pauses released.
    virtual void closed() = 0;
    virtual void cancel() = 0;
    virtual void syncDocuments() = 0;
    virtual void documentChanged(const QUuid& id) = 0;
    virtual void documentRemoved(const QUuid& id) = 0;
    virtual void includeImportedDocuments(const QSet<QUuid>& ids) = 0;
    virtual void updatePauses() = 0;
};
