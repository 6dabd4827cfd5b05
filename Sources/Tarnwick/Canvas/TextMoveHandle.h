#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// The small grip above a text being edited in place; dragging it moves the
// text. 28 × 24 points.
class TextMoveHandle final : public QWidget {
    Q_OBJECT

public:
    static constexpr int handleWidth = 28;
    static constexpr int handleHeight = 24;

    explicit TextMoveHandle(QWidget* parent = nullptr);

    // The pointer's movement since the last event, in the parent's points.
    std::function<void(QPointF)> move;

    // The last pointer position in the parent's coordinates while dragging.
    const std::optional<QPointF>& last() const { return last_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPointF> inParent(const QMouseEvent& event) const;

    std::optional<QPointF> last_;
};
