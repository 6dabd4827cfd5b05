#pragma once

#include <QWidget>

class BusyIndicator;
class EditorButton;
class ExportFormModel;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class ThemedLabel;

// The export settings under the editor's view bar, drawn from their model:
// format, width with its size menu, limit with its presets, the result line
// and the preview switch, then the message rows. Compact, the fields take two
// rows.
class ExportFormView final : public QWidget {
    Q_OBJECT

public:
    ExportFormView(ExportFormModel& model, QWidget* parent = nullptr);

    void setCompact(bool compact);
    void refresh();

    QComboBox* formatPicker() const { return format_; }
    QLineEdit* widthField() const { return width_; }
    QToolButton* sizeMenu() const { return sizeMenu_; }
    QLineEdit* limitField() const { return limit_; }
    QToolButton* presetMenu() const { return presets_; }
    EditorButton* previewButton() const { return preview_; }
    QLabel* validationLabel() const { return validation_; }
    QWidget* errorRow() const { return errorRow_; }
    EditorButton* shrinkButton() const { return shrink_; }
    QLabel* jpegNote() const { return jpegNote_; }
    ThemedLabel* resultLabel() const { return result_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();
    void applyFieldLook();

    ExportFormModel& model_;
    bool compact_ = false;
    bool arranged_ = false;
    QVBoxLayout* column_;
    QVBoxLayout* fields_;
    // The three groups; each is one widget so that the two layouts only move them.
    QWidget* formatGroup_;
    QWidget* limitGroup_;
    QWidget* resultGroup_;
    QWidget* divider_;
    QComboBox* format_;
    QLineEdit* width_;
    QToolButton* sizeMenu_;
    QLineEdit* limit_;
    QToolButton* presets_;
    ThemedLabel* result_;
    BusyIndicator* computing_;
    EditorButton* preview_;
    QLabel* validation_;
    QWidget* errorRow_;
    QLabel* errorText_;
    EditorButton* shrink_;
    QLabel* jpegNote_;
};
