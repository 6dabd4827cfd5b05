#pragma once

#include "Theme/VorTheme.h"

#include <QAbstractButton>

#include <functional>

// A toolbar button drawn in one of the theme's capsule looks (flat or pill),
// with a symbol, a text or both. Its capsule is its hit area, and it takes no
// keyboard focus, so clicking it leaves the focus in the editor.
class MainToolbarButton final : public QAbstractButton {
    Q_OBJECT

public:
    using Look = std::function<VorTheme::ButtonLook(const VorTheme::ButtonState& state)>;

    explicit MainToolbarButton(Look look, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    // Sets the help text and the accessible name together.
    void setHelp(const QString& help);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    VorTheme::ButtonLook currentLook() const;

    Look look_;
    QString symbol_;
    bool hovered_ = false;
};
