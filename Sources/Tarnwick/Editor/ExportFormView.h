#pragma once

#include <QPointer>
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
// rows. What is typed reaches the model as typed; Return and leaving a
// field commit it at once.
class ExportFormView final : public QWidget {
    Q_OBJECT

public:
    ExportFormView(ExportFormModel& model, QWidget* parent = nullptr);
    ~ExportFormView() override;

    void setCompact(bool compact);
    void refresh();

    // Gives a number field `narrowest` as its width, or more where its
    // placeholder would be cut, measured as the field draws it.
    static void fitPlaceholder(QLineEdit& field, int narrowest);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();
    void applyFieldLook();

    QPointer<ExportFormModel> model_;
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
