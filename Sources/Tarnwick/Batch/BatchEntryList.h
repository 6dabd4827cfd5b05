#pragma once

#include "Batch/BatchRow.h"
#include "Windows/ThemedBackground.h"

#include <QPointer>

class AppController;
class BatchSession;
class LinkButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The batch panel's list of open images on the raised surface: the count of
// selected ones with the select-all button, then one row per entry with its
// check box and the button that edits that image.
class BatchEntryList final : public ThemedBackground {
    Q_OBJECT

public:
    BatchEntryList(BatchSession& session, AppController& app, QWidget* parent);

    // Draws the session's entries and the controller's focused image again.
    void refresh();

signals:
    // A row's image was put into the editor.
    void imageFocused();

private:
    QWidget* makeRow(const BatchEntry& entry, bool highlighted);

    BatchSession& session_;
    QPointer<AppController> app_;
    QLabel* countLabel_ = nullptr;
    LinkButton* selectAll_ = nullptr;
    QLabel* noEntries_ = nullptr;
    QScrollArea* entryScroll_ = nullptr;
    QVBoxLayout* entryRows_ = nullptr;
};
