#pragma once

#include <QString>

#include <functional>

// How wide a text is drawn, in device-independent pixels. The toolbar's
// sizes and the shortened image name depend on it; tests give their own.
using TextWidth = std::function<qreal(const QString& text)>;

namespace MainToolbarMetrics {

// The system font at 13 px, as the toolbar's labels are drawn.
qreal systemWidth(const QString& text);

}  // namespace MainToolbarMetrics
