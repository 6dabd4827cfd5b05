#include "Widgets/FlatFieldLook.h"

#include "Theme/VorTheme.h"

#include <QPalette>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace FlatFieldLook {

namespace {

QString rgba(const VorTheme::AdaptiveColor& colour, const QPalette& palette) {
    const QColor resolved = colour.resolved(palette);
    return u"rgba(%1, %2, %3, %4)"_s.arg(resolved.red()).arg(resolved.green()).arg(resolved.blue()).arg(
        resolved.alphaF() * colour.opacity);
}

QString opaque(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

// The open list of a drop-down: under a style sheet Qt draws its current item
// in the highlighted-text colour on no highlight (white on light grey), so the
// list gets colours of its own: the text colour on a faint tint of the accent.
QString listLook(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QColor accent = VorTheme::accent.resolved(palette);
    constexpr qreal tint = 0.22;
    const QColor selected = QColor::fromRgbF(base.redF() + (accent.redF() - base.redF()) * tint,
                                             base.greenF() + (accent.greenF() - base.greenF()) * tint,
                                             base.blueF() + (accent.blueF() - base.blueF()) * tint);
    return u" QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %3;"
           u" selection-color: %2; outline: 0; }"
           u" QComboBox QAbstractItemView::item { color: %2; }"
           u" QComboBox QAbstractItemView::item:selected { background: %3; color: %2; }"_s.arg(
               opaque(base), opaque(text), opaque(selected));
}

}  // namespace

void apply(QWidget* field, const QPalette& palette) {
    const QString look = u"border: 0.5px solid %1; border-radius: 12px; background: %2; padding: 0 10px;"
                         u" min-height: 24px; max-height: 24px; font-size: 13px;"_s.arg(
                             rgba(VorTheme::line, palette), rgba(VorTheme::ink.withOpacity(0.04), palette));
    QString sheet = u"%1 { %2 }"_s.arg(QString::fromLatin1(field->metaObject()->className()), look);
    if (field->inherits("QComboBox")) {
        sheet += listLook(palette);
    }
    field->setStyleSheet(sheet);
}

}  // namespace FlatFieldLook
