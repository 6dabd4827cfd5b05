/*
 * Lays out a tinted row with a symbol, a text and a link at its far end, and passes the link's
 * clicks on as its own signal. The tooltip text is stored with setToolTip but shown by the event
 * override, so both are needed for it to appear wrapped.
 */
#include "Windows/HiddenCardsBanner.h"

#include "Widgets/LinkButton.h"
#include "Widgets/WindowToolTip.h"
#include "Windows/MainWindowModel.h"
#include "Windows/SymbolView.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>

using namespace Qt::StringLiterals;

HiddenCardsBanner::HiddenCardsBanner(QWidget* parent)
    : ThemedBackground(VorTheme::accent.withOpacity(0.08), parent),
      showCards_(new LinkButton(MainWindowModel::showCardsTitle(), 12, this)) {
    setObjectName(u"hiddenCardsBanner"_s);
    // The explanation is long: its tooltip wraps inside the window, and a screen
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
    // The stretch takes up the spare width and keeps the link at the trailing edge.
    layout->addStretch(1);
    layout->addWidget(showCards_);
    connect(showCards_, &QAbstractButton::clicked, this, &HiddenCardsBanner::showCardsClicked);
}

bool HiddenCardsBanner::event(QEvent* event) {
    // Returning true for a tooltip event keeps the base class from showing its own tooltip as
    // well; other events go on unchanged.
    if (event->type() != QEvent::ToolTip) {
        return ThemedBackground::event(event);
    }
    WindowToolTip::show(this, static_cast<QHelpEvent*>(event)->globalPos(), toolTip());
    return true;
}
