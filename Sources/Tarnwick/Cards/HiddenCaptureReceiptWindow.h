#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// The short note that a capture was saved while every card is hidden, in a
// small window under the status item that never takes the focus.
class HiddenCaptureReceiptWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 330;

    HiddenCaptureReceiptWindow(std::function<void()> dismiss, std::function<void()> showCards);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Under the status item's icon when its place is known, else at the top
    // right of the primary screen's available area.
    void placeUnder(const QRect& anchor);

    static QPoint position(const QRect& anchor, const QRect& available, const QSize& size);

protected:
    // The cards' own frame: rounded corners and a hairline border.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    QLabel* label_;
};
