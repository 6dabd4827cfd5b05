/*
 * Lays out a warning symbol, a wrapping message and a dismiss button in one themed row. The
 * label's text is the only store of the message: setMessage writes it and message reads it back. A
 * click on the button is passed on as the dismissed signal; the row neither hides nor clears
 * itself in answer.
 */
#include "Windows/ErrorRow.h"

#include "Widgets/SelectableLabel.h"
#include "Widgets/SymbolIcon.h"
#include "Windows/MainWindowModel.h"
#include "Windows/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The desktop has no named orange; these are the usual warning oranges.
constexpr VorTheme::AdaptiveColor warningOrange = VorTheme::adaptive(0xFF9F0A, 0xFF9500);

// A borderless button showing only a symbol.
class PlainSymbolButton final : public QToolButton {
public:
    PlainSymbolButton(const QString& symbol, QWidget* parent) : QToolButton(parent), symbol_(symbol) {
        setAutoRaise(true);
        setCursor(Qt::ArrowCursor);
        // Without focus, a click here leaves the keyboard where it was, and Tab passes the button
        // by.
        setFocusPolicy(Qt::NoFocus);
        setIconSize(QSize(12, 12));
        refreshIcon();
    }

protected:
    void changeEvent(QEvent* event) override {
        // The colour is fixed in the icon's pixmap, so a new palette needs a new icon.
        if (event->type() == QEvent::PaletteChange) {
            refreshIcon();
        }
        QToolButton::changeEvent(event);
    }

private:
    void refreshIcon() {
        setIcon(QIcon(SymbolIcon::pixmap(symbol_, 12, VorTheme::secondary.resolved(palette()), devicePixelRatioF())));
    }

    QString symbol_;
};

}  // namespace

ErrorRow::ErrorRow(QWidget* parent)
    : ThemedBackground(VorTheme::surface, parent),
      text_(new SelectableLabel(this)),
      dismiss_(new PlainSymbolButton(u"xmark"_s, this)) {
    setObjectName(u"errorRow"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(new SymbolView(u"exclamationmark.triangle"_s, warningOrange, 16, this), 0, Qt::AlignTop);
    text_->setFont(VorTheme::LabelFont {12, QFont::Normal}.font());
    text_->setWordWrap(true);
    // The stretch of 1 gives the text the width the symbol and button leave over; top alignment
    // keeps both beside its first line when it wraps.
    layout->addWidget(text_, 1, Qt::AlignTop);
    dismiss_->setToolTip(MainWindowModel::dismissErrorHelp());
    dismiss_->setAccessibleName(MainWindowModel::dismissErrorHelp());
    layout->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QAbstractButton::clicked, this, &ErrorRow::dismissed);
}

void ErrorRow::setMessage(const QString& message) {
    // Goes through setSelectableText so that an empty message also gives up its focus policy.
    text_->setSelectableText(message);
}

QString ErrorRow::message() const {
    return text_->text();
}
