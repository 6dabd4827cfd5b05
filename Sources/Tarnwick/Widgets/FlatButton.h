#pragma once

#include "Theme/VorTheme.h"

#include <QAbstractButton>

class KeyboardFocusRing;

// A capsule text button drawn in the theme's flat look.
class FlatButton final : public QAbstractButton {
    Q_OBJECT

public:
    FlatButton(const QString& text, const VorTheme::FlatButtonStyle& style, QWidget* parent = nullptr);

    // Restyles the button (a choice that became the selected one).
    void setFlatStyle(const VorTheme::FlatButtonStyle& style);
    const VorTheme::FlatButtonStyle& flatStyle() const { return style_; }

    QSize sizeHint() const override;
    // The focus ring is drawn: the keyboard brought the focus here.
    bool showsFocusRing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    VorTheme::ButtonLook look() const;

    VorTheme::FlatButtonStyle style_;
    bool hovered_ = false;
    KeyboardFocusRing* focusRing_;
};
