/*
 * Stores the look function, which must not be empty, since drawing calls it unchecked.
 */
#include "Windows/MainToolbarButton.h"

MainToolbarButton::MainToolbarButton(Look look, QWidget* parent)
    : CapsuleButton(parent),
      look_(std::move(look)) {}

void MainToolbarButton::setHelp(const QString& help) {
    setToolTip(help);
    setAccessibleName(help);
}
