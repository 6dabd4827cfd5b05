#pragma once

#include <QAbstractButton>

// A button that draws nothing: the home view draws the bubble and the glass
// itself, so their shadows may reach past the buttons' frames. Round ones
// take clicks only inside their circle.
class HomeHitButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit HomeHitButton(bool round, QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }

signals:
    void hoverChanged(bool hovered);
    void focusChanged(bool focused);
    void pressedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool value);

    bool round_;
    bool hovered_ = false;
};
