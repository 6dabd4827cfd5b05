#pragma once

#include <QWidget>

class EditorButton;
class EditorModel;
class EditorToolRow;
class QComboBox;
class QLabel;
class SelectableLabel;
class QShortcut;
class ThemedLabel;

// The band at the top of the editor: the tool row, centred, and under it the
// bars the current tool or the image calls for (text, eyedropper, crop or
// cropped). While the crop bar shows, Escape cancels the crop and Return or
// the keypad's Enter applies it; the canvas takes those keys itself while it
// has the focus, so each press acts once.
class EditorToolbarBand final : public QWidget {
    Q_OBJECT

public:
    explicit EditorToolbarBand(EditorModel& model, QWidget* parent = nullptr);

    void refresh();

    EditorToolRow& row() const { return *row_; }
    QWidget* textBar() const { return textBar_; }
    QWidget* eyedropperBar() const { return eyedropperBar_; }
    QWidget* cropBar() const { return cropBar_; }
    QWidget* croppedBar() const { return croppedBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeTextBar();
    QWidget* makeEyedropperBar();
    QWidget* makeCropBar();
    QWidget* makeCroppedBar();

    EditorModel& model_;
    EditorToolRow* row_;
    QWidget* textBar_;
    QComboBox* fontSizes_ = nullptr;
    EditorButton* editText_ = nullptr;
    QWidget* eyedropperBar_;
    SelectableLabel* pickedCode_ = nullptr;
    EditorButton* copyCode_ = nullptr;
    QWidget* cropBar_;
    ThemedLabel* cropSize_ = nullptr;
    QWidget* croppedBar_;
    EditorButton* restoreWhole_ = nullptr;
};
