#pragma once

#include "Theme/VorTheme.h"

#include <QWidget>

// One of the application's symbols drawn in a theme colour, as a fixed square.
class SymbolView final : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbol, const VorTheme::AdaptiveColor& color, int side, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    VorTheme::AdaptiveColor color_;
};
