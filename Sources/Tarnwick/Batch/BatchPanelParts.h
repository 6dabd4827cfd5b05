#pragma once

#include <QString>

class FlatButton;
class QLabel;
class QLayout;
class QWidget;

// The small pieces every section of the batch panel is made of, so that its
// texts, dividers and buttons look the same in each.
namespace BatchPanelParts {

// A thin rule in the theme's line colour, as the editor draws between its parts.
QWidget* divider(QWidget* parent, bool vertical = false);
// A text in the system font at a size, optionally semibold or secondary.
QLabel* label(const QString& text, QWidget* parent, int pixelSize, bool semibold = false, bool secondary = false);
// The same label, wrapping in the width it gets.
QLabel* wrapping(QLabel* made);
// The system font at a size, for a section and what it holds.
void setPixelFont(QWidget* widget, int pixelSize);
// A capsule button named by its text, reached with Tab like the fields.
FlatButton* button(const QString& text, QWidget* parent, bool prominent = false);
// Empties a layout, its widgets deleted once the event loop comes round.
void clear(QLayout* layout);

}  // namespace BatchPanelParts
