#pragma once

#include "Home/HomeLayout.h"

#include <QWidget>

#include <array>

class HomeHitButton;
class HomeViewModel;

// The home view's upper area, drawn back to front: the glow, the feature
// pills, the bubble, the glass "＋" button and the hint. The two buttons
// are invisible hit areas laid over their drawings.
class HomeStage final : public QWidget {
    Q_OBJECT

public:
    HomeStage(HomeViewModel& model, QWidget* parent = nullptr);

    HomeHitButton* bubbleButton() const { return bubble_; }
    HomeHitButton* importButton() const { return import_; }
    HomeLayout layout() const;
    // The hint capsule as drawn now; empty without a hint.
    QRectF hintRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void present();
    void paintGlow(QPainter& painter, const HomeLayout& layout) const;
    void paintPills(QPainter& painter, const HomeLayout& layout) const;
    void paintHint(QPainter& painter) const;

    HomeViewModel& model_;
    HomeHitButton* bubble_;
    HomeHitButton* import_;
    // One invisible child per pill, so that each is named to assistive tools.
    std::array<QWidget*, 4> pillNames_ {};
};
