#pragma once

#include "Theme/VorTheme.h"

#include <QAbstractButton>

// A round button showing one symbol, drawn in the theme's icon look. Only
// the circle takes clicks. It never takes keyboard focus, so clicking it in
// a card leaves the focus where the user had it.
class IconButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit IconButton(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    void setStyle(const VorTheme::IconStyle& style);
    const VorTheme::IconStyle& iconStyle() const { return style_; }
    void setReduceTransparency(bool value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    VorTheme::IconStyle style_;
    bool reduceTransparency_ = false;
    bool hovered_ = false;
};
