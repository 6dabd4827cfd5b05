/*
 * Builds the pieces of a settings page: cards, titled sections, rows, separators, notes and
 * warnings. The free functions create their widgets under the given parent and leave it to the
 * caller to place them in a layout. section() and settingRow() also take in a widget made by the
 * caller and move it under their own, so it is deleted along with them.
 */
#include "Settings/SettingsBlocks.h"

#include "Home/ThemedLabel.h"
#include "Settings/SettingsHelp.h"
#include "Theme/VorTheme.h"
#include "Windows/SymbolView.h"
#include "Windows/ThemedBackground.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace SettingsBlocks {

Group::Group(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Group::add(QWidget* item) {
    // The layout makes the card the item's parent, so the card owns it from here on.
    column_->addWidget(item);
}

void Group::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so an inset of 0.25 puts the outer edge of the 0.5 wide line
    // exactly on the widget's border and nothing is cut off.
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(VorTheme::line.withOpacity(0.7).resolved(palette()), 0.5));
    painter.setBrush(VorTheme::surface.resolved(palette()));
    painter.drawRoundedRect(card, 22, 22);
}

QWidget* section(const QString& title, Group* content, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new ThemedLabel(title, {14, QFont::DemiBold}, VorTheme::ink, block);
    heading->setContentsMargins(0, 0, 0, 2);
    column->addWidget(heading);
    content->setParent(block);
    column->addWidget(content);
    return block;
}

Row settingRow(const QString& title, const std::optional<QString>& description, const std::optional<QString>& help,
               QWidget* control, QWidget* parent) {
    // help and description stay null when their optional is empty, so a caller must check them
    // before use.
    Row row;
    row.widget = new QWidget(parent);
    auto* column = new QVBoxLayout(row.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* line = new QWidget(row.widget);
    line->setMinimumHeight(28);
    auto* items = new QHBoxLayout(line);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(12);
    row.title = new ThemedLabel(title, {13, QFont::Normal}, VorTheme::ink, line);
    row.title->setWordWrap(true);
    row.title->setOneLineHint(true);
    items->addWidget(row.title, 0, Qt::AlignVCenter);
    if (help) {
        row.help = new SettingsHelp(title, *help, line);
        items->addWidget(row.help, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, which keeps the help button next to the title and pushes
    // the control to the other side.
    items->addStretch(1);
    control->setParent(line);
    items->addWidget(control, 0, Qt::AlignVCenter);
    column->addWidget(line);

    // Only a missing description is skipped; an empty string would still get its own label.
    if (description) {
        row.description = new ThemedLabel(*description, {12, QFont::Normal}, VorTheme::secondary, row.widget);
        row.description->setWordWrap(true);
        column->addWidget(row.description);
    }
    return row;
}

QWidget* separator(QWidget* parent) {
    // Decoration only: it has no name, so a screen reader passes over it.
    auto* hairline = new ThemedBackground(VorTheme::line, parent);
    hairline->setFixedHeight(1);
    return hairline;
}

ThemedLabel* note(const QString& text, QWidget* parent) {
    auto* label = new ThemedLabel(text, {12, QFont::Normal}, VorTheme::secondary, parent);
    label->setWordWrap(true);
    return label;
}

Warning::Warning(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Aligned to the top, so the symbol stays beside the first line when the text wraps.
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), VorTheme::ink, 12, this), 0, Qt::AlignTop);
    label_ = new ThemedLabel(text, {12, QFont::Normal}, VorTheme::ink, this);
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
    setAccessibleName(text);
}

void Warning::setText(const QString& text) {
    label_->setText(text);
    // The accessible name is a separate copy of the text, so it has to change together with the
    // label.
    setAccessibleName(text);
}

QString Warning::text() const {
    return label_->text();
}

}  // namespace SettingsBlocks
