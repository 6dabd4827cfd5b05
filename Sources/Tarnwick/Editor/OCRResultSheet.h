#pragma once

#include "Editor/OCRSheetContent.h"

#include <QDialog>

class BusyIndicator;
class FlatButton;
class OCRSession;
class QLabel;
class SelectableLabel;
class QPlainTextEdit;
class QStackedWidget;

// The recognised-text sheet over the editor: progress, the error, the text
// to edit and copy, or that nothing was found, as its session says. It is a
// window-modal child of the editor's window; "完成", Escape and closing it
// all end the session.
class OCRResultSheet final : public QDialog {
    Q_OBJECT

public:
    OCRResultSheet(OCRSession& session, QWidget* parent);

    void refresh();
    OCRSheetContent content() const { return content_; }

    FlatButton* doneButton() const { return done_; }
    QPlainTextEdit* textArea() const { return text_; }
    QLabel* errorLabel() const;
    QLabel* noticeLabel() const { return notice_; }
    FlatButton* copyButton() const { return copy_; }

    QSize sizeHint() const override { return {620, 460}; }

private:
    OCRSession& session_;
    OCRSheetContent content_ = OCRSheetContent::empty;
    QStackedWidget* pages_;
    FlatButton* done_;
    SelectableLabel* error_;
    QPlainTextEdit* text_;
    QLabel* notice_;
    FlatButton* copy_;
};
