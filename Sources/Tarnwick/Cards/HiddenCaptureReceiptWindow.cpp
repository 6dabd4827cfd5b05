/*
 * Shows a small frameless note with a line of text and two buttons that hand each click to the
 * callbacks given at construction. The window doesn't hide itself on a click; that is left to the
 * callbacks. Its user sets the text first, then places the window, then shows it, because the text
 * decides the height that the placement works with. The placement arithmetic is a static function
 * of plain rectangles, so it needs no window or screen.
 */
#include "Cards/HiddenCaptureReceiptWindow.h"

#include "Cards/CardChrome.h"
#include "Cards/CardPanel.h"
#include "Home/VorBubble.h"
#include "Localization/VorLocalization.h"
#include "Platform/X11WindowHints.h"
#include "Widgets/FlatButton.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int inset = 18;  // from the screen's edges when no status item is known

}  // namespace

HiddenCaptureReceiptWindow::HiddenCaptureReceiptWindow(std::function<void()> dismiss, std::function<void()> showCards)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , label_(new QLabel(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Decided once, here: resizeEvent reads this attribute back to know whether it must cut the
    // corners itself.
    if (X11WindowHints::compositingManagerRunning()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setWindowTitle(VorLocalization::text(QStringLiteral("Vorlane")));
    setFixedWidth(width);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    // The brand's bubble, as on the home view and in the About window.
    auto* icon = new VorBubble(this);
    icon->setFixedSize(32, 32);
    auto* name = new QLabel(VorLocalization::text(QStringLiteral("Vorlane")), this);
    QFont titleFont;
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    name->setFont(titleFont);
    title->addWidget(icon);
    title->addWidget(name);
    title->addStretch();
    column->addLayout(title);

    QFont textFont;
    textFont.setPixelSize(13);
    label_->setFont(textFont);
    label_->setWordWrap(true);
    column->addWidget(label_);

    auto* buttons = new QHBoxLayout;
    auto* gotIt = new FlatButton(VorLocalization::text(QStringLiteral("知道了")), {false, false, false, 28, true, false}, this);
    auto* show = new FlatButton(VorLocalization::text(QStringLiteral("显示泡泡")), {false, true, false, 28, true, false}, this);
    buttons->addWidget(gotIt);
    buttons->addStretch();
    buttons->addWidget(show);
    column->addLayout(buttons);
    connect(gotIt, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    connect(show, &QAbstractButton::clicked, this, [showCards = std::move(showCards)] { showCards(); });
    X11WindowHints::showOnAllDesktopsOutsideTaskbar(*this);
}

void HiddenCaptureReceiptWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CardChrome::paintFrame(painter, QRectF(rect()), palette(), true);
}

void HiddenCaptureReceiptWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // As a card's corners: a shape only where no compositor draws them smooth.
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        // The mask fits one size only, so it is cut again whenever a new text changes the height.
        setMask(CardChrome::roundedRegion(rect(), CardPanel::cornerRadius));
    }
}

void HiddenCaptureReceiptWindow::setText(const QString& text) {
    text_ = text;
    label_->setText(text);
    // The width is fixed, so a longer text wraps and only the height grows. placeUnder needs this
    // height to choose between below and above the icon.
    adjustSize();
}

QPoint HiddenCaptureReceiptWindow::position(const QRect& anchor, const QRect& available, const QSize& size) {
    // QRect's right() and bottom() are the last pixel inside, hence each + 1. On a screen 0 to
    // 1919 wide, an icon at x 1800, 24 wide, centres the 330 wide note at 1647, which is clamped
    // to 1590. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires, when the note is wider than the area.
    if (anchor.isValid()) {
        // Centred under the icon, kept on the screen.
        const int x = std::clamp(anchor.x() + (anchor.width() - size.width()) / 2, available.left(),
                                 std::max(available.left(), available.right() + 1 - size.width()));
        // A tray at the bottom of the screen gets the note above it.
        const bool roomBelow = anchor.bottom() + 1 + size.height() <= available.bottom() + 1;
        // With an icon from 1050 to 1079, an area ending at 1049 and a note 120 high, 1200 exceeds
        // 1050, so the note starts at 930.
        return {x, roomBelow ? anchor.bottom() + 1 : anchor.top() - size.height()};
    }
    return {available.right() + 1 - inset - size.width(), available.top() + inset};
}

void HiddenCaptureReceiptWindow::placeUnder(const QRect& anchor) {
    // screenAt gives null when the icon's centre lies on no screen; the primary screen then stands
    // in.
    QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Takes the larger of hint and current size in each direction, so the fixed width counts even
    // where the layout asks for less.
    move(position(anchor, available, sizeHint().expandedTo(size())));
}
