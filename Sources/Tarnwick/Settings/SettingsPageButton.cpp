/*
 * Draws a checkable sidebar row: an icon and a title on a capsule. Being selected is the button's
 * checked state, but a click doesn't change it, because nextCheckState() is overridden to do
 * nothing; whoever handles the click has to call setSelected(). The height calculation and the
 * painting both take the title's place from titleRect(), so the text is drawn in the width it was
 * measured for.
 */
#include "Settings/SettingsPageButton.h"

#include "Settings/SettingsNavigationIcon.h"
#include "Theme/VorTheme.h"
#include "Widgets/KeyboardFocusRing.h"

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
    : QAbstractButton(parent), page_(page), focusRing_(new KeyboardFocusRing(this)) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(titleFont(false));
}

void SettingsPageButton::setSelected(bool selected) {
    if (selected == isChecked()) {
        return;
    }
    setChecked(selected);
    // The font's weight follows the checked state, so the two must change together; calling
    // setChecked() alone would leave the old weight.
    setFont(titleFont(selected));
    update();
}

QSize SettingsPageButton::sizeHint() const {
    const QFontMetrics metrics(titleFont(true));
    // The fixed parts add up to 2 * 14 + 20 + 9 = 57, and the title's width on one line comes on
    // top.
    const int width = 2 * horizontalPadding + iconSide + iconSpacing + metrics.horizontalAdvance(text());
    return {width, std::max(iconSide, metrics.height()) + 2 * verticalPadding};
}

int SettingsPageButton::heightForWidth(int width) const {
    // Measured in the selected weight, the wider one, so selecting never re-wraps the title.
    const QFontMetrics metrics(titleFont(true));
    // Only the width of this rectangle is used, so the height of 0 doesn't matter. A row 200 wide
    // leaves 200 - 43 - 14 = 143 for the title.
    const QRect title = titleRect(QSize(width, 0));
    const int lines = metrics.boundingRect(QRect(0, 0, std::max(title.width(), 1), 100000),
                                           Qt::AlignLeft | Qt::TextWordWrap, text())
                          .height();
    // lines is a height in pixels, not a count. A title 16 high gives 20 + 24 = 44, as the icon is
    // taller, and one 34 high gives 34 + 24 = 58.
    return std::max(iconSide, lines) + 2 * verticalPadding;
}

bool SettingsPageButton::showsFocusRing() const {
    return focusRing_->shows();
}

QRect SettingsPageButton::titleRect(const QSize& size) {
    return QRect(QPoint(0, 0), size).adjusted(horizontalPadding + iconSide + iconSpacing, 0, -horizontalPadding, 0);
}

void SettingsPageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(showsFocusRing() ? QPen(VorTheme::accent.withOpacity(0.6).resolved(colours), 1.5)
                                    : QPen(Qt::NoPen));
    painter.setBrush(isChecked() ? VorTheme::accent.withOpacity(0.14).resolved(colours) : QColor(Qt::transparent));
    painter.drawRoundedRect(capsule, radius, radius);

    const QColor ink = VorTheme::ink.resolved(colours);
    const QRectF icon(horizontalPadding, (height() - iconSide) / 2.0, iconSide, iconSide);
    QPen stroke(ink, 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    stroke.setMiterLimit(10);
    painter.setPen(stroke);
    // Without this the capsule's brush would still be set and would fill the icon's shapes with
    // the tint.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(SettingsNavigationIcon::path(page_, icon));

    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(titleRect(size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
}
