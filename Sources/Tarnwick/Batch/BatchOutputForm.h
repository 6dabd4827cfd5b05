#pragma once

#include <QWidget>

class BatchSession;
class FlatButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The batch panel's output form: the maximum width, the format, the limit
// per file and the further shrinking, then the process and cancel buttons,
// the notice and the results of the job. It keeps no state: its fields show
// the session's texts and hand every edit to it.
class BatchOutputForm final : public QWidget {
    Q_OBJECT

public:
    BatchOutputForm(BatchSession& session, QWidget* parent);

    // Draws the session's fields, its job and its rows again.
    void refresh();

    QComboBox* formatMenu() const { return formatPicker_; }
    FlatButton* processButton() const { return process_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshResults();
    // The fields drawn as the editor's export form draws its own.
    void applyFieldLook();
    // Writes a field's text from the session, which must not come back as an edit.
    void write(QLineEdit* field, const QString& text);

    BatchSession& session_;
    QLineEdit* widthField_ = nullptr;
    QComboBox* formatPicker_ = nullptr;
    QLineEdit* limitField_ = nullptr;
    QCheckBox* shrinkToggle_ = nullptr;
    QLabel* validity_ = nullptr;
    FlatButton* process_ = nullptr;
    QWidget* busy_ = nullptr;
    FlatButton* cancel_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultRows_ = nullptr;
    bool writing_ = false;
};
