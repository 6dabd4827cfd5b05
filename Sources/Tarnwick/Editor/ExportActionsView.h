#pragma once

#include <QWidget>

class EditorButton;
class EditorModel;
class FileDragView;
class QLabel;
class SelectableLabel;

// The bottom strip of the editor: the image's notice, the surface that drags
// the exported file into another program, copy, save as and save.
class ExportActionsView final : public QWidget {
    Q_OBJECT

public:
    explicit ExportActionsView(EditorModel& model, QWidget* parent = nullptr);

    void refresh();

    QLabel* noticeLabel() const;
    FileDragView* surface() const { return surface_; }
    EditorButton* copyButton() const { return copy_; }
    EditorButton* saveAsButton() const { return saveAs_; }
    EditorButton* saveButton() const { return save_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorModel& model_;
    SelectableLabel* notice_;
    FileDragView* surface_;
    EditorButton* copy_;
    EditorButton* saveAs_;
    EditorButton* save_;
};
