#pragma once

#include "Theme/VorTheme.h"

#include <QAbstractButton>
#include <QPainterPath>

class QPainter;

// A button drawn as a capsule in one of the theme's looks, with a symbol, a
// text or both centred on it. Its capsule is its hit area, and it takes no
// keyboard focus, so clicking it leaves the focus where the user had it.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT

public:
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }

    QSize sizeHint() const override;

    // The capsule that fills `rect`: ends rounded by half the shorter side.
    static QPainterPath capsule(const QRectF& rect);

protected:
    explicit CapsuleButton(QWidget* parent = nullptr);

    // The look for the button's state.
    virtual VorTheme::ButtonLook look(const VorTheme::ButtonState& state) const = 0;
    // The side of the symbol's square beside a text in `look`.
    virtual qreal symbolSide(const VorTheme::ButtonLook& look) const;
    VorTheme::ButtonLook currentLook() const;
    // Whether a symbol's square sits beside the text, and what is drawn in
    // it; by default the named symbol.
    virtual bool showsSymbol() const { return !symbol_.isEmpty(); }
    virtual void paintSymbol(QPainter& painter, const QRectF& square, const QColor& color);

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    bool hovered_ = false;
};
