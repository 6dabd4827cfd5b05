#pragma once

#include "Widgets/CapsuleButton.h"

#include <functional>

// A toolbar button drawn in one of the theme's capsule looks (flat or pill),
// with a symbol, a text or both.
class MainToolbarButton final : public CapsuleButton {
    Q_OBJECT

public:
    using Look = std::function<VorTheme::ButtonLook(const VorTheme::ButtonState& state)>;

    explicit MainToolbarButton(Look look, QWidget* parent = nullptr);

    // Sets the help text and the accessible name together.
    void setHelp(const QString& help);

protected:
    VorTheme::ButtonLook look(const VorTheme::ButtonState& state) const override { return look_(state); }

private:
    Look look_;
};
