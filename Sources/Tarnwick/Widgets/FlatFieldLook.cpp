#include "Widgets/FlatFieldLook.h"

#include "Theme/VorTheme.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace FlatFieldLook {

namespace {

QString rgba(const VorTheme::AdaptiveColor& colour, const QPalette& palette) {
    const QColor resolved = colour.resolved(palette);
    return u"rgba(%1, %2, %3, %4)"_s.arg(resolved.red()).arg(resolved.green()).arg(resolved.blue()).arg(
        resolved.alphaF() * colour.opacity);
}

}  // namespace

void apply(QWidget* field, const QPalette& palette) {
    const QString look = u"border: 0.5px solid %1; border-radius: 12px; background: %2; padding: 0 10px;"
                         u" min-height: 24px; max-height: 24px; font-size: 13px;"_s.arg(
                             rgba(VorTheme::line, palette), rgba(VorTheme::ink.withOpacity(0.04), palette));
    field->setStyleSheet(u"%1 { %2 }"_s.arg(QString::fromLatin1(field->metaObject()->className()), look));
}

}  // namespace FlatFieldLook
