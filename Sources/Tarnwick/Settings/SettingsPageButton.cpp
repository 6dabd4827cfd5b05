#include "Settings/SettingsPageButton.h"

#include "Settings/SettingsNavigationIcon.h"
#include "Theme/VorTheme.h"

#include <QPainter>

namespace {

constexpr int iconSide = 20;
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 12;
constexpr int iconSpacing = 9;

QFont titleFont(bool selected) {
    return VorTheme::LabelFont {13, selected ? QFont::DemiBold : QFont::Normal}.font();
}

}  // namespace

SettingsPageButton::SettingsPageButton(SettingsPage page, const QString& title, QWidget* parent)
    : QAbstractButton(parent), page_(page) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(titleFont(false));
}

void SettingsPageButton::setSelected(bool selected) {
    if (selected == isChecked()) {
        return;
    }
    setChecked(selected);
    setFont(titleFont(selected));
    update();
}

QSize SettingsPageButton::sizeHint() const {
    const QFontMetrics metrics(titleFont(true));
    const int width = 2 * horizontalPadding + iconSide + iconSpacing + metrics.horizontalAdvance(text());
    return {width, std::max(iconSide, metrics.height()) + 2 * verticalPadding};
}

void SettingsPageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(hasFocus() ? QPen(VorTheme::accent.withOpacity(0.6).resolved(colours), 1.5) : QPen(Qt::NoPen));
    painter.setBrush(isChecked() ? VorTheme::accent.withOpacity(0.14).resolved(colours) : QColor(Qt::transparent));
    painter.drawRoundedRect(capsule, radius, radius);

    const QColor ink = VorTheme::ink.resolved(colours);
    const QRectF icon(horizontalPadding, (height() - iconSide) / 2.0, iconSide, iconSide);
    QPen stroke(ink, 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    stroke.setMiterLimit(10);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(SettingsNavigationIcon::path(page_, icon));

    painter.setPen(ink);
    painter.setFont(font());
    const QRect title = rect().adjusted(horizontalPadding + iconSide + iconSpacing, 0, -horizontalPadding, 0);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
}
