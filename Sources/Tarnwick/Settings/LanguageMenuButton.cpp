/*
 * Draws a fixed-size capsule button that shows the current choice and opens a menu of choices.
 * present() only stores the entries; the menu's actions are built from them at each click, so new
 * entries appear the next time it opens. Picking an action hands its code to the chosen callback,
 * and the label stays as it was until present() is called with another name.
 */
#include "Settings/LanguageMenuButton.h"

#include "Appearance/AppLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/KeyboardFocusRing.h"
#include "Widgets/SymbolIcon.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

LanguageMenuButton::LanguageMenuButton(QWidget* parent)
    : QAbstractButton(parent),
      menu_(new QMenu(this)),
      focusRing_(new KeyboardFocusRing(this)) {
    setObjectName(u"languageMenu"_s);
    setAccessibleName(AppLocalization::text(u"language"_s));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(VorTheme::LabelFont {13, QFont::Normal}.font());
    setFixedSize(184, 34);
    connect(this, &QAbstractButton::clicked, this, &LanguageMenuButton::openMenu);
}

QSize LanguageMenuButton::sizeHint() const {
    return {184, 34};
}

void LanguageMenuButton::present(const QString& name, const std::vector<GeneralSettingsFace::LanguageEntry>& entries) {
    if (text() != name) {
        setText(name);
        update();
    }
    // The value a screen reader reads beside the name.
    setAccessibleDescription(name);
    entries_ = entries;
}

void LanguageMenuButton::openMenu() {
    // Removes the actions of the previous opening, along with their connections, so entries don't
    // pile up.
    menu_->clear();
    const QColor ink = VorTheme::ink.resolved(palette());
    for (const GeneralSettingsFace::LanguageEntry& entry : entries_) {
        QAction* action = menu_->addAction(entry.title);
        action->setData(entry.code);
        if (entry.checked) {
            action->setIcon(QIcon(SymbolIcon::pixmap(u"checkmark"_s, 14, ink, devicePixelRatioF())));
        }
        // The lambda keeps its own copy of the code, because present() may replace entries_ while
        // the menu is still open.
        const QString code = entry.code;
        connect(action, &QAction::triggered, this, [this, code] {
            // Calling an empty std::function would throw, so a choice without a callback does
            // nothing.
            if (chosen) {
                chosen(code);
            }
        });
    }
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

bool LanguageMenuButton::hitButton(const QPoint& position) const {
    QPainterPath capsule;
    // Only the capsule reacts to the mouse, not the corners outside its curve. The added half
    // pixel tests the centre of the pixel.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    return capsule.contains(QPointF(position) + QPointF(0.5, 0.5));
}

void LanguageMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(focusRing_->shows() ? QPen(VorTheme::accent.withOpacity(0.6).resolved(colours), 1.5) : QPen(Qt::NoPen));
    painter.setBrush(VorTheme::ink.withOpacity(0.05).resolved(colours));
    painter.drawRoundedRect(capsule, radius, radius);

    const QColor ink = VorTheme::ink.resolved(colours);
    const int chevron = 10;
    const QRect content = rect().adjusted(14, 0, -14, 0);
    // QRect::right() is the last column inside, hence the + 1. At 184 wide the content spans 14 to
    // 169, so the chevron covers 160 to 169.
    painter.drawPixmap(QPoint(content.right() - chevron + 1, (height() - chevron) / 2),
                       SymbolIcon::pixmap(u"chevron.down"_s, chevron, ink, devicePixelRatioF()));
    painter.setPen(ink);
    painter.setFont(font());
    const QRect label = content.adjusted(0, 0, -(chevron + 8), 0);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}
