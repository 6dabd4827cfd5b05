/*
 * Measures text in the label font, keeping fractions of a pixel for the callers to round.
 */
#include "Windows/MainToolbarMetrics.h"

#include "Theme/VorTheme.h"

#include <QFontMetricsF>

namespace MainToolbarMetrics {

qreal systemWidth(const QString& text) {
    return QFontMetricsF(VorTheme::LabelFont {13, QFont::Normal}.font()).horizontalAdvance(text);
}

}  // namespace MainToolbarMetrics
