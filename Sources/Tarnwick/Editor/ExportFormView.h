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
// rows. What is typed, pasted or set whole (by assistive technology)
// reaches the model as typed; Return and leaving a field commit it at once.
// The fields' undo and redo step the image's history, as the toolbar does.
class ExportFormView final : public QWidget {
    Q_OBJECT

public:
    ExportFormView(ExportFormModel& model, QWidget* parent = nullptr);
    ~ExportFormView() override;

    void setCompact(bool compact);
    void refresh();

    // Undo and redo of the fields' typing, by their keys or the menu.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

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
    // Writes a field's text for the model, which must not come back as an entry.
    void write(QLineEdit* field, const QString& text);

    QPointer<ExportFormModel> model_;
    bool compact_ = false;
    bool arranged_ = false;
    bool writing_ = false;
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
