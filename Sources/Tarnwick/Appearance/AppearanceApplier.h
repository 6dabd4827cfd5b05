#pragma once

#include "Appearance/AppAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

// The colours the windows are drawn in.
enum class ColorScheme { light, dark };

// What the desktop asks of animations and contrast; without a portal, nothing.
struct DesktopAccessibility {
    bool reduceMotion = false;
    bool increasedContrast = false;
    // The desktop has no setting of its own to reduce transparency; one who
    // asks for more contrast is served by opaque surfaces too.
    bool reduceTransparency() const { return increasedContrast; }

    friend bool operator==(const DesktopAccessibility&, const DesktopAccessibility&) = default;
};

// Applies the chosen appearance to the running application. "light" and
// "dark" draw with the Fusion style and a light or dark palette; "system"
// follows the desktop's colour-scheme preference from the XDG desktop
// portal, and without one keeps the platform's own style and palette.
class AppearanceApplier : public QObject {
    Q_OBJECT

public:
    // The scheme to draw in. `portalColorScheme` is the portal's
    // "color-scheme" (1 prefers dark, 2 prefers light, anything else or
    // nothing states no preference); `platformIsDark` is the lightness of the
    // platform's own palette.
    static ColorScheme schemeFor(AppAppearance appearance, std::optional<uint> portalColorScheme,
                                 bool platformIsDark);

    // The palettes "light" and "dark" apply with the Fusion style.
    static QPalette lightPalette();
    static QPalette darkPalette();

    // Remembers the platform's style and palette as they are now, and asks the
    // portal on the session bus for the desktop's preference.
    explicit AppearanceApplier(QObject* parent = nullptr);
    // The same on `bus`. When it is not connected the preference stays
    // unknown at once; otherwise it arrives with the portal's answer (or
    // never, after a short timeout) and with each change the portal reports.
    explicit AppearanceApplier(const QDBusConnection& bus, QObject* parent = nullptr);

    void apply(AppAppearance appearance);

    AppAppearance appearance() const { return appearance_; }
    DesktopAccessibility accessibility() const { return accessibility_; }
    ColorScheme scheme() const { return scheme_; }
    std::optional<uint> portalColorScheme() const { return portalColorScheme_; }

    // A new desktop preference; the application follows it while "system" is chosen.
    void setPortalColorScheme(std::optional<uint> value);
    // A new value of one of the portal's appearance settings ("color-scheme",
    // "reduced-motion", "contrast"); others are ignored. For the last two, 1
    // means on and anything else or nothing off.
    void setPortalSetting(const QString& key, std::optional<uint> value);

signals:
    // The scheme the windows are drawn in changed.
    void schemeChanged(ColorScheme scheme);
    // The desktop's wishes on motion or contrast changed.
    void accessibilityChanged(DesktopAccessibility accessibility);

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    enum class Look { platform, fusionLight, fusionDark };

    void readPortal(const QString& key);
    void update();
    void show(Look look);

    QDBusConnection bus_;
    QString platformStyle_;
    bool platformIsDark_ = false;
    AppAppearance appearance_ = AppAppearance::system;
    std::optional<uint> portalColorScheme_;
    Look look_ = Look::platform;
    ColorScheme scheme_ = ColorScheme::light;
    DesktopAccessibility accessibility_;
};
