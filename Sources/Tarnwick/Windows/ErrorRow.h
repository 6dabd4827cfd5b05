#pragma once

#include "Windows/ThemedBackground.h"

class QAbstractButton;
class SelectableLabel;

// The row under the main window's content that shows the last error until
// the user puts it away.
class ErrorRow final : public ThemedBackground {
    Q_OBJECT

public:
    explicit ErrorRow(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    QAbstractButton* dismissButton() const { return dismiss_; }

signals:
    void dismissed();

private:
    SelectableLabel* text_;
    QAbstractButton* dismiss_;
};
