#pragma once

#include <QPlainTextEdit>

#include <functional>

// The plain-text editor laid over a text mark while it is edited in place.
// Return and Escape end the edit; Shift-Return makes a new line. While an
// input method is composing, every key is the input method's.
class AnnotationTextView final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit AnnotationTextView(QWidget* parent = nullptr);

    // After every change of the text.
    std::function<void()> changed;
    // When the user ends the edit from the keyboard.
    std::function<void()> finish;

    bool composing() const { return composing_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    static bool endsEdit(const QKeyEvent& event);

    bool composing_ = false;
};
