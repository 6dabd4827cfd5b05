#pragma once

#include "Home/HomeLayout.h"
#include "Home/HomeMotion.h"
#include "Home/PhasedImage.h"
#include "Home/VorBubble.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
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
    // Where things move; a frame repaints only the parts of it that changed.
    QRect motionArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Takes the motion's next frame and repaints what it changed.
    void advance();
    // What changed from one frame to the next: the old and new places of each
    // element that looks different, in the stage's coordinates.
    QRegion changedArea(const HomeMotion::Frame& from, const HomeMotion::Frame& to) const;
    // The artwork's square in a frame and the place it is drawn at, a
    // quarter of a device pixel at a time, as its image lands.
    QRectF bubbleArt(const HomeLayout& layout, const HomeMotion::Frame& frame) const;
    QPoint bubblePlace(const HomeLayout& layout, const HomeMotion::Frame& frame) const;
    // Where the bubble's image with its shadows may change pixels with the artwork in `art`.
    QRectF bubbleReach(const QRectF& art) const;
    QRectF glassFrame(const HomeLayout& layout) const;
    void present();
    // Everything that lies in `asked`, with the painter clipped to it.
    void paintWithin(QPainter& painter, const QRect& asked);
    // The panel, the view's drop frame where it runs and the glow: what lies
    // under everything that moves, drawn once and copied.
    void paintBackdrop(QPainter& painter, const HomeLayout& layout);
    void paintGlow(QPainter& painter, const HomeLayout& layout);
    // Each element is drawn only where `asked` reaches it.
    void paintPills(QPainter& painter, const HomeLayout& layout, const HomeMotion::Frame& frame, const QRect& asked);
    void paintBubble(QPainter& painter, const HomeLayout& layout, const HomeMotion::Frame& frame, const QRect& asked);
    void paintHint(QPainter& painter) const;
    // The eyes (`marks` false) or the marks with their origin at `place`, in quarters of a device pixel.
    void paintHeldEyes(QPainter& painter, bool marks, const QPoint& place, const QLinearGradient& light);

    HomeViewModel& model_;
    HomeHitButton* bubble_;
    HomeHitButton* import_;
    // One invisible child per pill, so that each is named to assistive tools.
    std::array<QWidget*, 4> pillNames_ {};
    HomeMotion motion_;
    // The frame being shown: painted, or to be painted at the next paint.
    HomeMotion::Frame frame_;
    // Each pill drawn once per face, palette and pixel ratio.
    std::array<PhasedImage, 4> pillImages_;
    std::tuple<std::array<HomePill, 4>, qint64, qreal> pillsKey_;
    // The glow never moves: drawn once per pixel ratio and strength.
    QImage glow_;
    std::pair<qreal, qreal> glowKey_ {0, 0};
    QImage backdrop_;
    std::tuple<QSize, qreal, QRgb, qint64, qreal, bool> backdropKey_;
    VorBubble::Sprite sprite_ {true};
    HomeGlass::Sprite glass_;
    // The eyes and the corner marks at the artwork's current size.
    QSizeF eyesSize_;
    std::array<std::vector<QPointF>, 2> eyes_;
    std::array<std::vector<QPointF>, 2> marks_;
    std::array<QPainterPath, 2> eyePaths_;
    std::array<QPainterPath, 2> markPaths_;
    // Where the eyes and marks can be, from the artwork's top left corner.
    QRectF eyesReach_;
    // The eyes, then the marks, while they hold still: drawn once per quarter
    // of a device pixel they land at, then copied.
    std::array<QImage, 32> heldEyes_;
    qreal heldEyesRatio_ = 0;
};
