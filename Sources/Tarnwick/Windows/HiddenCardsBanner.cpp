#include "Windows/HiddenCardsBanner.h"

#include "Widgets/LinkButton.h"
#include "Windows/MainWindowModel.h"
#include "Windows/SymbolView.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int windowMargin = 32;
// What the tooltip adds around its text: its offset from the pointer, its
// margins and its border.
constexpr int tipFrame = 16;

// The explanation's tooltip: a comfortable reading width, never wider than the window.
int toolTipWidth(int windowWidth) {
    constexpr int readingWidth = 480;
    return std::max(1, std::min(readingWidth, windowWidth - windowMargin - tipFrame));
}

}  // namespace

HiddenCardsBanner::HiddenCardsBanner(QWidget* parent)
    : ThemedBackground(VorTheme::accent.withOpacity(0.08), parent),
      showCards_(new LinkButton(MainWindowModel::showCardsTitle(), 12, this)) {
    setObjectName(u"hiddenCardsBanner"_s);
    // The explanation is long: its tooltip wraps (see event()), and a screen
    // reader hears it as plain text.
    setToolTip(MainWindowModel::bannerHelp());
    setAccessibleDescription(MainWindowModel::bannerHelp());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(u"eye.slash"_s, VorTheme::accent, 14, this));
    auto* text = new QLabel(MainWindowModel::bannerText(), this);
    text->setFont(VorTheme::LabelFont {12, QFont::Normal}.font());
    layout->addWidget(text);
    layout->addSpacing(8);
    layout->addStretch(1);
    layout->addWidget(showCards_);
    connect(showCards_, &QAbstractButton::clicked, this, &HiddenCardsBanner::showCardsClicked);
}

bool HiddenCardsBanner::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return ThemedBackground::event(event);
    }
    // A plain tooltip is one line as long as its text; a table of a given
    // width makes the tooltip wrap inside the window.
    const auto* help = static_cast<QHelpEvent*>(event);
    const int width = toolTipWidth(window()->width());
    const QString wrapped = u"<table width=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(
        QString::number(width), toolTip().toHtmlEscaped());
    // Pointed at near the window's right edge, the tip starts further left,
    // so that all of it stays over the window.
    const int windowLeft = window()->mapToGlobal(QPoint(0, 0)).x();
    const int latestStart = windowLeft + window()->width() - windowMargin / 2 - width - tipFrame;
    QPoint at = help->globalPos();
    at.setX(std::max(windowLeft + windowMargin / 2, std::min(at.x(), latestStart)));
    QToolTip::showText(at, wrapped, this);
    return true;
}
