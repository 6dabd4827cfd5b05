#pragma once

#include "App/SettingsPage.h"

#include <QPainterPath>
#include <QRectF>

// The drawn icon of a settings page: on a 24 × 24 grid (origin top left),
// scaled onto the rectangle and moved to its corner; only ever stroked.
namespace SettingsNavigationIcon {

QPainterPath path(SettingsPage page, const QRectF& rect);

}  // namespace SettingsNavigationIcon
