#pragma once

#include <QWidget>

class BatchSession;
class FileDragView;
class FlatButton;
class QLabel;

// The bar under the batch panel: what became of the job, the surface that
// drags the finished copies out and the button that saves them to a folder.
class BatchActionBar final : public QWidget {
    Q_OBJECT

public:
    BatchActionBar(BatchSession& session, QWidget* parent);

    // Draws the session's finished copies, its job and its save again.
    void refresh();

    FileDragView* dragOut() const { return dragOut_; }
    FlatButton* saveButton() const { return save_; }

private:
    BatchSession& session_;
    QLabel* note_ = nullptr;
    FileDragView* dragOut_ = nullptr;
    FlatButton* save_ = nullptr;
};
