#include "Home/HomeStage.h"

#include "Home/BubbleSymbolMotion.h"
#include "Home/HomeGlass.h"
#include "Home/HomeHitButton.h"
#include "Home/HomeView.h"
#include "Home/HomeViewModel.h"
#include "Home/VorBubble.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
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

// Whether the painter maps pixels of `ratio` one to one onto whole device pixels,
// so that a drawing made at that ratio is copied rather than resampled.
bool copiesOneToOne(const QPainter& painter, qreal ratio) {
    const QTransform toDevice = painter.deviceTransform();
    return painter.transform().isIdentity() && toDevice.type() <= QTransform::TxScale && toDevice.m11() == ratio &&
           toDevice.m22() == ratio;
}

}  // namespace

HomeStage::HomeStage(HomeViewModel& model, QWidget* parent, HomePlaybackClock::TimeSource time)
    : QWidget(parent),
      model_(model),
      bubble_(new HomeHitButton(false, this)),
      import_(new HomeHitButton(true, this)),
      motion_(std::move(time)) {
    setObjectName(u"homeStage"_s);
    // Every paint starts from the backdrop, which covers all it repaints: the
    // view behind is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
        frame_ = motion_.frame();
        update();
    });
    connect(&model_, &HomeViewModel::changed, this, &HomeStage::present);
    connect(&motion_, &HomeMotion::tick, this, &HomeStage::advance);
    motion_.setShown(false);
    present();
}

QRect HomeStage::motionArea() const {
    const HomeLayout places = layout();
    // Each pill with its drift and a pixel for its phase.
    QRectF area;
    for (const QRectF& pill : places.pills) {
        area |= pill.marginsAdded(QMarginsF(10, 8, 10, 8));
    }
    // The bubble's image with its shadows, floating 3 up and 2 down.
    const qreal bubble = (sprite_.renders() > 0 ? sprite_.margin() : 40) + 1;
    area |= VorBubble::square(places.bubbleArt).adjusted(-bubble, -bubble - 3, bubble, bubble + 2);
    // The glass's drawing with its room for the shadow turned any way, grown to 1.15 and moved by 2.5 at most.
    const QRectF glass = glassFrame(places);
    const qreal half = (glass.width() / 2 + HomeGlass::Sprite::shadowRoom) * std::sqrt(2.0) * 1.15 + 2.5 + 1;
    area |= QRectF(glass.center() - QPointF(half, half), QSizeF(2 * half, 2 * half));
    return outward(area) & rect();
}

void HomeStage::advance() {
    const HomeMotion::Frame next = motion_.frame();
    const QRegion changed = changedArea(frame_, next);
    frame_ = next;
    if (changed.isEmpty()) {
        return;
    }
    // Each rectangle of a region is painted in a pass of its own: parts that
    // overlap or lie close are repainted as one when that adds little area.
    const auto area = [](const QRect& rect) { return qint64(rect.width()) * rect.height(); };
    qint64 parts = 0;
    for (const QRect& part : changed) {
        parts += area(part);
    }
    const QRect bounds = changed.boundingRect();
    if (area(bounds) * 4 <= parts * 5) {
        update(bounds);
    } else {
        update(changed);
    }
}

QRectF HomeStage::bubbleArt(const HomeLayout& places, const HomeMotion::Frame& frame) const {
    return VorBubble::square(places.bubbleArt).translated(frame.bubble);
}

QPoint HomeStage::bubblePlace(const HomeLayout& places, const HomeMotion::Frame& frame) const {
    return PhasedImage::quarters(bubbleArt(places, frame).topLeft() * devicePixelRatioF());
}

QRectF HomeStage::bubbleReach(const QRectF& art) const {
    if (sprite_.renders() == 0) {
        return art.adjusted(-50, -50, 50, 50);
    }
    return sprite_.reach().translated(art.topLeft()).adjusted(-1, -1, 1, 1);
}

QRectF HomeStage::glassFrame(const HomeLayout& places) const {
    return places.import.marginsRemoved(QMarginsF(1, 1, 1, 1));
}

QRegion HomeStage::changedArea(const HomeMotion::Frame& from, const HomeMotion::Frame& to) const {
    const HomeLayout places = layout();
    const qreal ratio = devicePixelRatioF();
    QRegion area;
    const auto add = [&](const QRectF& part) { area += outward(part) & rect(); };
    // A pill is copied at a whole device pixel from an image a pixel larger than itself.
    for (std::size_t i = 0; i < places.pills.size(); ++i) {
        const QRectF before = places.pills[i].translated(from.pills[i]);
        const QRectF after = places.pills[i].translated(to.pills[i]);
        if (PhasedImage::quarters(before.topLeft() * ratio) != PhasedImage::quarters(after.topLeft() * ratio)) {
            add((before | after).adjusted(-1, -1, 1, 1));
        }
    }
    // The bubble's image moves with its shadows around it; the eyes change alone while it holds still.
    const QPoint bubbleBefore = bubblePlace(places, from);
    const QPoint bubbleAfter = bubblePlace(places, to);
    if (bubbleBefore != bubbleAfter || (from.eyes != to.eyes && eyesReach_.isEmpty())) {
        add(bubbleReach(bubbleArt(places, from)) | bubbleReach(bubbleArt(places, to)));
    } else if (from.eyes != to.eyes) {
        add(eyesReach_.translated(QPointF(bubbleAfter) / (4 * ratio)).adjusted(-1, -1, 1, 1));
    }
    if (!(from.glass == to.glass) || from.glassShape != to.glassShape || from.glyphScale != to.glyphScale) {
        const QRectF glass = glassFrame(places);
        add(HomeGlass::Sprite::reach(glass, from.glass, from.glyphScale) |
            HomeGlass::Sprite::reach(glass, to.glass, to.glyphScale));
    }
    return area;
}

void HomeStage::showEvent(QShowEvent*) {
    motion_.setShown(true);
    frame_ = motion_.frame();
}

void HomeStage::hideEvent(QHideEvent*) {
    motion_.setShown(false);
    glass_.release();
    backdrop_ = QImage();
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
    frame_ = motion_.frame();
    update();
}

void HomeStage::resizeEvent(QResizeEvent*) {
    present();
}

void HomeStage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // One rectangle at a time: clipped to a rectangle, an image or a fill is
    // copied row by row on this thread; clipped to a region of several, the
    // painter goes through spans and hands them to a pool of threads.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        paintWithin(painter, part);
    }
}

void HomeStage::paintWithin(QPainter& painter, const QRect& asked) {
    const HomeLayout places = layout();
    const HomeFace& face = model_.face();
    const HomeMotion::Frame& frame = frame_;
    // Most frames repaint the glass alone: what lies elsewhere is not drawn at all.
    paintBackdrop(painter, places);
    paintPills(painter, places, frame, asked);
    paintBubble(painter, places, frame, asked);

    const QRectF glass = glassFrame(places);
    if (outward(HomeGlass::Sprite::reach(glass, frame.glass, frame.glyphScale)).intersects(asked)) {
        // The outline steps through its samples, a third of a pixel apart at most, each drawn once and
        // kept while the view shows; turning and moving it stays smooth.
        const std::vector<HomeGlass::Radii>& outlines = HomeGlassMotion::shapeSamples();
        HomeGlass::Pose pose = frame.glass;
        pose.radii = outlines[frame.glassShape];
        // While the glass moves, a few of the outlines it reaches next are drawn with the one it reaches now;
        // the loop's last outline is its first again.
        std::array<HomeGlass::Radii, 3> next;
        for (std::size_t i = 0; i < next.size(); ++i) {
            next[i] = outlines[(frame.glassShape + 1 + i) % (outlines.size() - 1)];
        }
        std::span<const HomeGlass::Radii> ahead;
        if (motion_.glassClock().speed() != 0) {
            ahead = next;
        }
        glass_.paint(painter, glass,
                     {face.dark, face.glassHighlighted, import_->isDown(), face.reduceMotion, face.reduceTransparency},
                     pose, frame.glyphScale, ahead);
    }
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

void HomeStage::paintBackdrop(QPainter& painter, const HomeLayout& places) {
    const HomeFace& face = model_.face();
    const QWidget* view = parentWidget();
    const bool highlight = face.dropHighlight && view;
    const QColor panel = VorTheme::panel.resolved(palette());
    const auto paintOn = [&](QPainter& on) {
        // The view's drop frame runs under the stage's edges.
        if (highlight) {
            HomeView::paintDropHighlight(on, mapFromParent(QPoint(0, 0)), view->size(), view->palette());
        }
        paintGlow(on, places);
    };
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (!copiesOneToOne(painter, ratio)) {
        painter.fillRect(rect(), panel);
        paintOn(painter);
        return;
    }
    const auto key = std::tuple(size(), ratio, panel.rgba(), palette().cacheKey(), face.glowOpacity, highlight);
    if (backdrop_.isNull() || key != backdropKey_) {
        backdropKey_ = key;
        // Opaque, so that it is copied row by row rather than blended in spans, which the painter hands to a pool.
        backdrop_ = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
        backdrop_.setDevicePixelRatio(ratio);
        backdrop_.fill(panel);
        QPainter inner(&backdrop_);
        paintOn(inner);
    }
    painter.drawImage(QPointF(0, 0), backdrop_);
}

void HomeStage::paintBubble(QPainter& painter, const HomeLayout& places, const HomeMotion::Frame& frame,
                            const QRect& asked) {
    const VorTheme::Shadow soft = VorTheme::bubbleShadow;
    const VorTheme::Shadow tinted {VorTheme::AdaptiveColor {0x7A76D9, 0x7A76D9, 0.16}, 13, QPointF(0, 12)};
    const QRectF art = bubbleArt(places, frame);
    if (sprite_.renders() > 0 && !outward(bubbleReach(art)).intersects(asked)) {
        return;
    }
    sprite_.paint(painter, art, {soft, tinted}, palette());
    if (art.size() != eyesSize_) {
        eyesSize_ = art.size();
        eyesReach_ = QRectF();
        heldEyes_ = {};
        for (int i = 0; i < 2; ++i) {
            eyes_[std::size_t(i)] = BubbleSymbolMotion::points(i, 0, eyesSize_);
            marks_[std::size_t(i)] = BubbleSymbolMotion::points(i, 1, eyesSize_);
            eyePaths_[std::size_t(i)] = BubbleSymbolMotion::blend(eyes_[std::size_t(i)], eyes_[std::size_t(i)], 0);
            markPaths_[std::size_t(i)] = BubbleSymbolMotion::blend(marks_[std::size_t(i)], marks_[std::size_t(i)], 0);
            // Each point of a blend lies between an eye's point and a mark's.
            for (const auto* points : {&eyes_[std::size_t(i)], &marks_[std::size_t(i)]}) {
                eyesReach_ |= QPolygonF(QList<QPointF>(points->begin(), points->end())).boundingRect();
            }
        }
    }
    // The eyes sit where the artwork's image lands, a quarter of a device pixel at a time.
    const QPoint place = bubblePlace(places, frame);
    const QPointF origin = QPointF(place) / (4 * devicePixelRatioF());
    if (!outward(eyesReach_.translated(origin).adjusted(-1, -1, 1, 1)).intersects(asked)) {
        return;
    }
    // Both eyes share one gradient over the artwork's height.
    QLinearGradient light(0, 0, 0, art.height());
    light.setColorAt(0.35, Qt::white);
    light.setColorAt(0.75, QColor::fromRgbF(0.86, 0.95, 1.0));
    // Most of the time the eyes hold still as eyes or as marks.
    if ((frame.eyes <= 0 || frame.eyes >= 1) && copiesOneToOne(painter, devicePixelRatioF())) {
        paintHeldEyes(painter, frame.eyes >= 1, place, light);
        return;
    }
    painter.save();
    painter.translate(origin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    for (std::size_t i = 0; i < eyes_.size(); ++i) {
        painter.drawPath(frame.eyes <= 0   ? eyePaths_[i]
                         : frame.eyes >= 1 ? markPaths_[i]
                                           : BubbleSymbolMotion::blend(eyes_[i], marks_[i], frame.eyes));
    }
    painter.restore();
}

void HomeStage::paintHeldEyes(QPainter& painter, bool marks, const QPoint& place, const QLinearGradient& light) {
    const qreal ratio = devicePixelRatioF();
    if (ratio != heldEyesRatio_) {
        heldEyesRatio_ = ratio;
        heldEyes_ = {};
    }
    // Whole device pixels and the quarter left over; the shift rounds down also left of the origin.
    const QPoint whole(place.x() >> 2, place.y() >> 2);
    const QPoint part(place.x() & 3, place.y() & 3);
    // Where the drawing lies in device pixels from the origin's whole pixel, as far as a repaint reaches
    // for it, and a pixel more to the right and below for the quarters.
    const QRectF reach = eyesReach_.adjusted(-1, -1, 1, 1);
    const QRect area = QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect().adjusted(0, 0, 1, 1);
    QImage& held = heldEyes_[std::size_t((marks ? 16 : 0) + part.x() * 4 + part.y())];
    if (held.isNull()) {
        held = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        held.fill(Qt::transparent);
        QPainter on(&held);
        on.setRenderHint(QPainter::Antialiasing);
        on.translate(QPointF(part) / 4 - QPointF(area.topLeft()));
        on.scale(ratio, ratio);
        on.setPen(Qt::NoPen);
        on.setBrush(light);
        for (const QPainterPath& path : marks ? markPaths_ : eyePaths_) {
            on.drawPath(path);
        }
        on.end();
        held.setDevicePixelRatio(ratio);
    }
    // Drawn at a whole device pixel, the image is copied row by row.
    painter.drawImage(QPointF(whole + area.topLeft()) / ratio, held);
}

void HomeStage::paintPills(QPainter& painter, const HomeLayout& places, const HomeMotion::Frame& frame,
                           const QRect& asked) {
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
        const QRectF pill = places.pills[i].translated(frame.pills[i]);
        if (outward(pill.adjusted(-1, -1, 1, 1)).intersects(asked)) {
            pillImages_[i].draw(painter, pill.topLeft());
        }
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
