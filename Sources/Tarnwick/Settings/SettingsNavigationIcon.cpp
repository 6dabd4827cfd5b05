#include "Settings/SettingsNavigationIcon.h"

#include <QTransform>

namespace SettingsNavigationIcon {

namespace {

QPainterPath grid(SettingsPage page) {
    QPainterPath path;
    const auto line = [&path](QPointF from, QPointF to) {
        path.moveTo(from);
        path.lineTo(to);
    };
    switch (page) {
    case SettingsPage::general:
        // Two slider tracks, each broken by its knob.
        line({3, 7}, {4.5, 7});
        line({11.5, 7}, {21, 7});
        path.addEllipse(QRectF(4.5, 3.5, 7, 7));
        line({3, 17}, {12.5, 17});
        line({19.5, 17}, {21, 17});
        path.addEllipse(QRectF(12.5, 13.5, 7, 7));
        break;
    case SettingsPage::capture:
        path.addRoundedRect(QRectF(2.5, 3, 19, 18), 6, 6);
        path.addEllipse(QRectF(8, 8, 8, 8));
        break;
    }
    return path;
}

}  // namespace

QPainterPath path(SettingsPage page, const QRectF& rect) {
    // Scaled first, then moved, so the grid's origin lands on the corner.
    QTransform transform;
    transform.translate(rect.x(), rect.y());
    transform.scale(rect.width() / 24, rect.height() / 24);
    return transform.map(grid(page));
}

}  // namespace SettingsNavigationIcon
