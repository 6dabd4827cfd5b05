#pragma once

#include "Home/HomeLayout.h"
#include "Home/HomeMotion.h"
#include "Home/PhasedImage.h"
#include "Home/VorBubble.h"

#include <QWidget>

#include <array>
#include <tuple>
#include <utility>
#include <vector>

class HomeHitButton;
class HomeViewModel;

// The home view's upper area, drawn back to front: the glow, the feature
// pills, the bubble, the glass "＋" button and the hint. The two buttons
// are invisible hit areas laid over their drawings.
class HomeStage final : public QWidget {
    Q_OBJECT

public:
    HomeStage(HomeViewModel& model, QWidget* parent = nullptr,
              HomePlaybackClock::TimeSource time = HomePlaybackClock::steadyTime());

    HomeHitButton* bubbleButton() const { return bubble_; }
    HomeHitButton* importButton() const { return import_; }
    HomeLayout layout() const;
    // The hint capsule as drawn now; empty without a hint.
    QRectF hintRect() const;
    HomeMotion& motion() { return motion_; }
    const VorBubble::Sprite& bubbleSprite() const { return sprite_; }
    const HomeGlass::Sprite& glassSprite() const { return glass_; }
    // Where things move: repainted on every frame while something plays, as
    // one rectangle, which lets the painter copy images without going through spans.
    QRect motionArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void present();
    void paintGlow(QPainter& painter, const HomeLayout& layout);
    void paintPills(QPainter& painter, const HomeLayout& layout, const HomeMotion::Frame& frame);
    void paintBubble(QPainter& painter, const HomeLayout& layout, const HomeMotion::Frame& frame);
    void paintHint(QPainter& painter) const;

    HomeViewModel& model_;
    HomeHitButton* bubble_;
    HomeHitButton* import_;
    // One invisible child per pill, so that each is named to assistive tools.
    std::array<QWidget*, 4> pillNames_ {};
    HomeMotion motion_;
    // Each pill drawn once per face, palette and pixel ratio.
    std::array<PhasedImage, 4> pillImages_;
    std::tuple<std::array<HomePill, 4>, qint64, qreal> pillsKey_;
    // The glow never moves: drawn once per pixel ratio and strength.
    QImage glow_;
    std::pair<qreal, qreal> glowKey_ {0, 0};
    VorBubble::Sprite sprite_ {true};
    HomeGlass::Sprite glass_;
    // The eyes and the corner marks at the artwork's current size.
    QSizeF eyesSize_;
    std::array<std::vector<QPointF>, 2> eyes_;
    std::array<std::vector<QPointF>, 2> marks_;
};
