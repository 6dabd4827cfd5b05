#include "Home/HomeStage.h"

#include "Home/BubbleSymbolMotion.h"
#include "Home/HomeGlass.h"
#include "Home/HomeHitButton.h"
#include "Home/HomeViewModel.h"
#include "Home/VorBubble.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QRect outward(const QRectF& rect) {
    return rect.toAlignedRect();
}

QFont hintFont() {
    return VorTheme::LabelFont {12, QFont::Medium}.font();
}

}  // namespace

HomeStage::HomeStage(HomeViewModel& model, QWidget* parent, HomePlaybackClock::TimeSource time)
    : QWidget(parent),
      model_(model),
      bubble_(new HomeHitButton(false, this)),
      import_(new HomeHitButton(true, this)),
      motion_(std::move(time)) {
    setObjectName(u"homeStage"_s);
    bubble_->setObjectName(u"homeBubbleButton"_s);
    bubble_->setFocusPolicy(Qt::NoFocus);
    bubble_->setToolTip(HomeFace::bubbleHelp());
    bubble_->setAccessibleName(HomeFace::bubbleAccessibleName());
    import_->setObjectName(u"homeImportButton"_s);
    import_->setText(u"＋"_s);
    import_->setFocusPolicy(Qt::TabFocus);
    import_->setToolTip(HomeFace::bubbleHelp());
    import_->setAccessibleName(HomeFace::importAccessibleName());
    for (std::size_t i = 0; i < pillNames_.size(); ++i) {
        pillNames_[i] = new QWidget(this);
        pillNames_[i]->setObjectName(u"homePill%1"_s.arg(i));
        pillNames_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The "＋" button lies in front of the bubble.
    import_->raise();

    connect(bubble_, &QAbstractButton::clicked, &model_, &HomeViewModel::openImage);
    connect(import_, &QAbstractButton::clicked, &model_, &HomeViewModel::openImage);
    connect(import_, &HomeHitButton::hoverChanged, &model_, &HomeViewModel::setImportHovered);
    connect(import_, &HomeHitButton::focusChanged, &model_, &HomeViewModel::setImportFocused);
    connect(import_, &HomeHitButton::pressedChanged, this, [this] {
        motion_.follow(model_.face(), import_->isDown());
        update();
    });
    connect(&model_, &HomeViewModel::changed, this, &HomeStage::present);
    connect(&motion_, &HomeMotion::tick, this, [this] { update(motionArea()); });
    motion_.setShown(false);
    present();
}

QRect HomeStage::motionArea() const {
    const HomeLayout places = layout();
    // Each pill with its drift, the bubble with its float and shadows, the glass with its wobble and shadow.
    QRectF area = places.bubbleArt.marginsAdded(QMarginsF(30, 30, 30, 44));
    for (const QRectF& pill : places.pills) {
        area |= pill.marginsAdded(QMarginsF(10, 8, 10, 8));
    }
    area |= places.import.marginsAdded(QMarginsF(24, 24, 24, 30));
    return outward(area) & rect();
}

void HomeStage::showEvent(QShowEvent*) {
    motion_.setShown(true);
}

void HomeStage::hideEvent(QHideEvent*) {
    motion_.setShown(false);
    glass_.release();
}

HomeLayout HomeStage::layout() const {
    return HomeLayout::make(QSizeF(size()), model_.face());
}

QRectF HomeStage::hintRect() const {
    const HomeFace& face = model_.face();
    if (!face.hint) {
        return {};
    }
    const QFontMetricsF metrics(hintFont());
    return HomeLayout::hintCapsule(layout().hintCentre, {metrics.horizontalAdvance(*face.hint), metrics.height()});
}

void HomeStage::present() {
    motion_.follow(model_.face(), import_->isDown());
    const HomeLayout places = layout();
    bubble_->setGeometry(outward(places.bubble));
    import_->setGeometry(outward(places.import));
    const HomeFace& face = model_.face();
    for (std::size_t i = 0; i < pillNames_.size(); ++i) {
        pillNames_[i]->setGeometry(outward(places.pills[i]));
        pillNames_[i]->setAccessibleName(face.pills[i].title);
    }
    update();
}

void HomeStage::resizeEvent(QResizeEvent*) {
    present();
}

void HomeStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const HomeLayout places = layout();
    const HomeFace& face = model_.face();
    const HomeMotion::Frame frame = motion_.frame();
    paintGlow(painter, places);
    paintPills(painter, places, frame);
    paintBubble(painter, places, frame);

    const QRectF glass = places.import.marginsRemoved(QMarginsF(1, 1, 1, 1));
    // The outline steps through its samples, a third of a pixel apart at most, each drawn once and
    // kept while the view shows; turning and moving it stays smooth.
    HomeGlass::Pose pose = frame.glass;
    pose.radii = HomeGlassMotion::shapeSamples()[frame.glassShape];
    glass_.paint(painter, glass,
                 {face.dark, face.glassHighlighted, import_->isDown(), face.reduceMotion, face.reduceTransparency},
                 pose, frame.glyphScale);
    // The focus ring lies inside the button's frame.
    if (import_->hasFocus()) {
        painter.setPen(QPen(VorTheme::accent.resolved(palette()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(places.import.marginsRemoved(QMarginsF(1, 1, 1, 1)));
    }
    paintHint(painter);
}

void HomeStage::paintGlow(QPainter& painter, const HomeLayout& places) {
    const HomeFace& face = model_.face();
    struct Light {
        QColor color;
        qreal opacity;
        QPointF offset;
    };
    const std::array<Light, 2> lights {{{QColor(243, 158, 199), 0.2, {-35, -20}}, {QColor(107, 185, 239), 0.23, {35, 20}}}};
    // Room for both lobes around the glow's frame.
    const QMarginsF reach(35, 20, 35, 20);
    const QRectF bounds = places.glow.marginsAdded(reach);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (glow_.isNull() || glowKey_ != std::pair(ratio, face.glowOpacity)) {
        glowKey_ = {ratio, face.glowOpacity};
        glow_ = QImage((bounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        glow_.fill(Qt::transparent);
        glow_.setDevicePixelRatio(ratio);
        QPainter inner(&glow_);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.setOpacity(face.glowOpacity);
        inner.setPen(Qt::NoPen);
        const QRectF frame(QPointF(reach.left(), reach.top()), places.glow.size());
        for (const Light& light : lights) {
            const QRectF ellipse = frame.translated(light.offset);
            QRadialGradient gradient(ellipse.center(), 80);
            QColor inside = light.color;
            inside.setAlphaF(light.opacity);
            QColor outside = light.color;
            outside.setAlphaF(0);
            gradient.setColorAt(0, inside);
            gradient.setColorAt(1, outside);
            inner.setBrush(gradient);
            inner.drawEllipse(ellipse);
        }
    }
    // On whole pixels, so that it is copied rather than resampled.
    painter.drawImage(QPointF(std::round(bounds.left() * ratio) / ratio, std::round(bounds.top() * ratio) / ratio),
                      glow_);
}

void HomeStage::paintBubble(QPainter& painter, const HomeLayout& places, const HomeMotion::Frame& frame) {
    const VorTheme::Shadow soft = VorTheme::bubbleShadow;
    const VorTheme::Shadow tinted {VorTheme::AdaptiveColor {0x7A76D9, 0x7A76D9, 0.16}, 13, QPointF(0, 12)};
    const QRectF art = VorBubble::square(places.bubbleArt).translated(frame.bubble);
    sprite_.paint(painter, art, {soft, tinted}, palette());
    if (art.size() != eyesSize_) {
        eyesSize_ = art.size();
        for (int i = 0; i < 2; ++i) {
            eyes_[std::size_t(i)] = BubbleSymbolMotion::points(i, 0, eyesSize_);
            marks_[std::size_t(i)] = BubbleSymbolMotion::points(i, 1, eyesSize_);
        }
    }
    // Both eyes share one gradient over the artwork's height.
    QLinearGradient light(0, 0, 0, art.height());
    light.setColorAt(0.35, Qt::white);
    light.setColorAt(0.75, QColor::fromRgbF(0.86, 0.95, 1.0));
    painter.save();
    painter.translate(art.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    for (std::size_t i = 0; i < eyes_.size(); ++i) {
        painter.drawPath(BubbleSymbolMotion::blend(eyes_[i], marks_[i], frame.eyes));
    }
    painter.restore();
}

void HomeStage::paintPills(QPainter& painter, const HomeLayout& places, const HomeMotion::Frame& frame) {
    const HomeFace& face = model_.face();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const auto key = std::tuple(face.pills, palette().cacheKey(), ratio);
    if (key != pillsKey_ || pillImages_[0].isNull()) {
        pillsKey_ = key;
        const QFont font = VorTheme::LabelFont {12, QFont::Medium}.font();
        for (std::size_t i = 0; i < face.pills.size(); ++i) {
            const QSizeF size = places.pills[i].size();
            QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(ratio);
            QPainter pill(&image);
            pill.setRenderHint(QPainter::Antialiasing);
            pill.setRenderHint(QPainter::TextAntialiasing);
            const QRectF capsule(QPointF(0, 0), size);
            pill.setPen(Qt::NoPen);
            pill.setBrush(VorTheme::ink.withOpacity(0.055).resolved(palette()));
            pill.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
            pill.setFont(font);
            pill.setPen(face.pills[i].textColor.resolved(palette()));
            const QString shown = pill.fontMetrics().elidedText(face.pills[i].title, Qt::ElideRight, int(size.width()));
            pill.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, shown);
            pill.end();
            pillImages_[i] = PhasedImage(std::move(image));
        }
    }
    for (std::size_t i = 0; i < face.pills.size(); ++i) {
        pillImages_[i].draw(painter, places.pills[i].topLeft() + frame.pills[i]);
    }
}

void HomeStage::paintHint(QPainter& painter) const {
    const HomeFace& face = model_.face();
    const QRectF capsule = hintRect();
    if (!face.hint || capsule.isEmpty()) {
        return;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(VorTheme::surface.resolved(palette()));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(hintFont());
    painter.setPen(VorTheme::ink.resolved(palette()));
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, *face.hint);
    painter.restore();
}
