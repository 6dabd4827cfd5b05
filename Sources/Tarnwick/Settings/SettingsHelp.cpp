/*
 * Draws a small symbol button that opens its explanation in a popup. toggle() creates a new
 * HelpPopover for each opening, places it on the screen and remembers it in popover_, which turns
 * null by itself once the popup is deleted. While the popup is open it receives the mouse presses
 * first, so a second click on the button is handled by the popup's mousePressEvent().
 */
#include "Settings/SettingsHelp.h"

#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/KeyboardFocusRing.h"
#include "Widgets/SymbolIcon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The explanation in a box of its own that closes on any click outside it.
class HelpPopover final : public QWidget {
public:
    // Qt::Popup makes this a window of its own, yet it remains a child of the button and is
    // destroyed with it if still open.
    HelpPopover(const QString& text, QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), owner_(owner) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(u"settingsHelpPopover"_s);
        setAccessibleName(text);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        auto* label = new ThemedLabel(text, {13, QFont::Normal}, VorTheme::ink, this);
        label->setWordWrap(true);
        // The box is 280 wide with margins of 16 on both sides, which leaves 248 for the text.
        label->setFixedWidth(280 - 32);
        column->addWidget(label);
        setFixedWidth(280);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VorTheme::line.resolved(palette()), 1));
        painter.setBrush(VorTheme::surface.resolved(palette()));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A press on the button that opened it only closes it: replayed, it would open it again.
        if (owner_ && owner_->rect().contains(owner_->mapFromGlobal(event->globalPosition().toPoint()))) {
            setAttribute(Qt::WA_NoMouseReplay);
        }
        // QWidget closes a popup when the press falls outside it, so the attribute above has to be
        // set before this call.
        QWidget::mousePressEvent(event);
    }

private:
    QPointer<QWidget> owner_;
};

}  // namespace

SettingsHelp::SettingsHelp(const QString& title, const QString& text, QWidget* parent)
    : QAbstractButton(parent), title_(title), text_(text), focusRing_(new KeyboardFocusRing(this)) {
    setToolTip(text);
    setAccessibleName(accessibleNameFor(title));
    setAccessibleDescription(text);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &SettingsHelp::toggle);
}

QString SettingsHelp::accessibleNameFor(const QString& title) {
    return VorLocalization::text(u"%1$@说明"_s, {title});
}

bool SettingsHelp::presented() const {
    // A closed popup is deleted a little later, from the event loop, so the pointer alone doesn't
    // prove that it is open.
    return popover_ && popover_->isVisible();
}

QSize SettingsHelp::sizeHint() const {
    return {20, 24};
}

void SettingsHelp::toggle() {
    if (presented()) {
        popover_->close();
        return;
    }
    auto* popover = new HelpPopover(text_, this);
    // Sized first, because the position is worked out from its width and height.
    popover->adjustSize();
    // Above the button with its edge towards it, else below when the screen ends.
    const QPoint centre = mapToGlobal(QPoint(width() / 2, 0));
    // With the button's top at 60 and a popup 100 tall, y is 60 - 100 - 4 = -44. On a screen area
    // starting at 0 that is too high, so the popup goes below the 24 tall button, at 60 + 24 + 4 =
    // 88.
    QPoint topLeft(centre.x() - popover->width() / 2, centre.y() - popover->height() - 4);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (topLeft.y() < area.top()) {
            topLeft.setY(mapToGlobal(QPoint(0, height())).y() + 4);
        }
        // std::clamp needs an upper bound no smaller than the lower one. The inner max ensures
        // that when the popup is wider than the screen area, and the popup then starts at the left
        // edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
    }
    popover->move(topLeft);
    popover_ = popover;
    popover->show();
}

void SettingsHelp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int side = 12;
    const QPixmap symbol =
        SymbolIcon::pixmap(u"info.circle"_s, side, VorTheme::secondary.resolved(palette()), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), symbol);
    if (focusRing_->shows()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VorTheme::accent.withOpacity(0.6).resolved(palette()), 1.5));
        // The ring is 12 + 6 = 18 across and starts at x = 1, so it fits the 20 wide button with
        // its pen.
        painter.drawEllipse(QRectF((width() - side) / 2.0 - 3, (height() - side) / 2.0 - 3, side + 6, side + 6));
    }
}
