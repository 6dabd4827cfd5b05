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

// The explanation's tooltip: a comfortable reading width, never wider than the window.
int toolTipWidth(int windowWidth) {
    constexpr int readingWidth = 480;
    constexpr int windowMargin = 32;
    return std::max(1, std::min(readingWidth, windowWidth - windowMargin));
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
    const QString wrapped = u"<table width=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(
        QString::number(toolTipWidth(window()->width())), toolTip().toHtmlEscaped());
    QToolTip::showText(help->globalPos(), wrapped, this);
    return true;
}
