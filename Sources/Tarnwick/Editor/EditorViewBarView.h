#pragma once

#include <QWidget>

#include <array>

class EditorButton;
class EditorModel;
class ThemedLabel;

// The strip under the editor's canvas, drawn from the model's view bar: the
// view modes and zoom steps on the left, the image's size and the
// edit-protection note on the right. The render's status floats over the
// canvas above its right end; its parent places it (statusLabel()).
class EditorViewBarView final : public QWidget {
    Q_OBJECT

public:
    EditorViewBarView(EditorModel& model, QWidget* statusParent, QWidget* parent = nullptr);

    void refresh();
    // Puts the status label above the bar's top-right corner, in its parent's coordinates.
    void placeStatus();

    EditorButton* modeButton(int index) const { return modes_[size_t(index)]; }
    EditorButton* zoomOutButton() const { return zoomOut_; }
    EditorButton* zoomInButton() const { return zoomIn_; }
    ThemedLabel* percentLabel() const { return percent_; }
    ThemedLabel* sizeLabel() const { return size_; }
    QWidget* protectionLabel() const { return protection_; }
    ThemedLabel* statusLabel() const { return status_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    EditorModel& model_;
    QWidget* controls_;
    std::array<EditorButton*, 3> modes_ {};
    EditorButton* zoomOut_;
    ThemedLabel* percent_;
    EditorButton* zoomIn_;
    ThemedLabel* size_;
    QWidget* protection_;
    ThemedLabel* status_;
};
