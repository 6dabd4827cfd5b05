#pragma once

#include "Theme/VorTheme.h"

#include <QWidget>

// A plain area filled with one of the theme's colours, resolved each time it
// is painted, so a change of appearance needs no rebuild.
class ThemedBackground : public QWidget {
    Q_OBJECT

public:
    explicit ThemedBackground(const VorTheme::AdaptiveColor& color, QWidget* parent = nullptr);

    const VorTheme::AdaptiveColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorTheme::AdaptiveColor color_;
};
