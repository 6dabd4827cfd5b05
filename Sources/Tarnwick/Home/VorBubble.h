#pragma once

#include "Theme/VorTheme.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QPainter;

// The brand bubble (Resources/Icons/BrandBubble.svg) with its aspect kept,
// centred in its frame, over soft shadows. The widget draws it with the
// theme's bubble shadow and is hidden from accessibility.
class VorBubble final : public QWidget {
    Q_OBJECT

public:
    explicit VorBubble(QWidget* parent = nullptr);

    // The bubble drawn into `frame` over each shadow in turn.
    static void paint(QPainter& painter, const QRectF& frame, const std::vector<VorTheme::Shadow>& shadows,
                      const QPalette& palette);
    // The artwork alone at a size in device pixels; the blank variant has no face.
    static QImage artwork(const QSize& pixels, bool blank = false);

protected:
    void paintEvent(QPaintEvent* event) override;
};
