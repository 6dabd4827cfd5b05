#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The application's own drawings of the symbols the views name
// ("xmark", "pin.fill"...), kept as SVG files in Resources/Icons.
namespace SymbolIcon {

// The symbol drawn in one colour into a square of the given side, sharp at
// the device pixel ratio; empty when the symbol has no drawing.
QPixmap pixmap(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio);

}  // namespace SymbolIcon
