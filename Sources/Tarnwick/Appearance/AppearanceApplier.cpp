/*
 * Decides whether the windows are light or dark and gives the application the matching style and
 * palette. Three inputs meet in update(): the chosen appearance, the portal's colour preference
 * and the lightness of the platform's palette as found at construction. update() has show() change
 * the look, then reports a changed scheme. Portal values come from the first reads and from change
 * signals, and both ways pass through settingValue() and setPortalSetting(). Motion and contrast
 * take a separate branch there and never touch the colours.
 */
#include "Appearance/AppearanceApplier.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString contrastKey = QStringLiteral("contrast");
const QString fusion = QStringLiteral("Fusion");

// Long enough for a portal that starts on demand or a busy machine; the call never blocks the interface.
constexpr int portalTimeoutMilliseconds = 10000;

// The portal's value of an appearance setting. Read wraps it in one variant more
// than the change signal does, so every level of variant is unwrapped.
std::optional<uint> settingValue(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    if (value.metaType() == QMetaType::fromType<uint>()) {
        return value.toUInt();
    }
    // A signed number is accepted too, unless it is negative: an int 1 gives 1, an int -1 gives
    // nothing.
    if (value.metaType() == QMetaType::fromType<int>() && value.toInt() >= 0) {
        return uint(value.toInt());
    }
    return std::nullopt;
}

bool hasApplication()
{
    // The cast gives null without an application object, and also for one that is no QApplication
    // and so has no widget style to set.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

ColorScheme AppearanceApplier::schemeFor(AppAppearance appearance, std::optional<uint> portalColorScheme,
                                         bool platformIsDark)
{
    switch (appearance) {
    case AppAppearance::light: return ColorScheme::light;
    case AppAppearance::dark: return ColorScheme::dark;
    case AppAppearance::system: break;
    }
    // An empty optional equals no number, so an unknown preference falls through both tests as 0
    // does. With "system", a portal value of 0 and a dark platform the result is dark; with a
    // portal value of 2 it is light.
    if (portalColorScheme == 1u) {
        return ColorScheme::dark;
    }
    if (portalColorScheme == 2u) {
        return ColorScheme::light;
    }
    return platformIsDark ? ColorScheme::dark : ColorScheme::light;
}

QPalette AppearanceApplier::lightPalette()
{
    const std::unique_ptr<QStyle> style(QStyleFactory::create(fusion));
    // The factory hands over ownership of the style, which is needed just for its palette and
    // freed on return. The plain white palette serves when the style cannot be made.
    return style ? style->standardPalette() : QPalette(Qt::white);
}

QPalette AppearanceApplier::darkPalette()
{
    const QColor window(0x32, 0x32, 0x32);
    const QColor base(0x24, 0x24, 0x24);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor disabledText(0x80, 0x80, 0x80);
    const QColor accent(0x2f, 0x80, 0xed);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
    palette.setColor(QPalette::ToolTipBase, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x5a, 0x5a));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    // setColor() without a group writes all the groups, so the disabled colours must be set after
    // the general ones or they would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return palette;
}

AppearanceApplier::AppearanceApplier(QObject* parent) : AppearanceApplier(QDBusConnection::sessionBus(), parent) {}

AppearanceApplier::AppearanceApplier(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus)
{
    if (hasApplication()) {
        // The name must be taken before show() first sets Fusion, since it is what show() later
        // uses to bring the platform's style back.
        platformStyle_ = QApplication::style()->name();
    }
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light. It is measured once,
    // here: after show() has set a palette of its own, the same question would describe that
    // palette and not the platform's.
    platformIsDark_ = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    // Starting from the platform's scheme means that the first update() emits schemeChanged only
    // if the windows really leave that scheme.
    scheme_ = platformIsDark_ ? ColorScheme::dark : ColorScheme::light;

    if (bus_.isConnected()) {
        // The signal's slot is found by its parameter type names, which Qt
        // registers for QDBusVariant only on first use.
        qRegisterMetaType<QDBusVariant>();
        bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
        // The change signal is connected before the reads, so a change made while they are under
        // way is reported as well. The answers come through the event loop, after the constructor
        // has returned, and a colour answer runs update() with whatever appearance was chosen by
        // then.
        for (const QString& key : {colorSchemeKey, reducedMotionKey, contrastKey}) {
            readPortal(key);
        }
    }
}

void AppearanceApplier::apply(AppAppearance appearance)
{
    appearance_ = appearance;
    update();
}

void AppearanceApplier::setPortalColorScheme(std::optional<uint> value)
{
    // The value is stored even while "light" or "dark" is chosen and has no effect then, so a
    // later switch to "system" can use it at once.
    portalColorScheme_ = value;
    update();
}

void AppearanceApplier::setPortalSetting(const QString& key, std::optional<uint> value)
{
    if (key == colorSchemeKey) {
        setPortalColorScheme(value);
        return;
    }
    // The change is made on a copy and compared with the current wishes, so a repeated value emits
    // nothing.
    DesktopAccessibility next = accessibility_;
    if (key == reducedMotionKey) {
        // An empty value does not equal 1, so a setting that can no longer be read turns the wish
        // off.
        next.reduceMotion = value == 1u;
    } else if (key == contrastKey) {
        next.increasedContrast = value == 1u;
    } else {
        return;
    }
    if (next != accessibility_) {
        accessibility_ = next;
        emit accessibilityChanged(accessibility_);
    }
}

void AppearanceApplier::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The portal sends changes of other groups through the same signal, and their keys could bear
    // the same names.
    if (group == appearanceGroup) {
        setPortalSetting(key, settingValue(value.variant()));
    }
}

void AppearanceApplier::readPortal(const QString& key)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << key;
    // The watcher is a child of this object and the object is also the connection's context, so
    // the handler cannot run after the applier is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, portalTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* finished) {
        // The watcher is still emitting its signal here, so it must not be deleted directly. Doing
        // this first also covers the early return below.
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        // No portal, or one without the setting: the platform's lightness
        // decides the colours, and nothing is reduced or heightened.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        setPortalSetting(key, settingValue(reply.arguments().constFirst()));
    });
}

void AppearanceApplier::update()
{
    const ColorScheme scheme = schemeFor(appearance_, portalColorScheme_, platformIsDark_);
    const ColorScheme platformScheme = platformIsDark_ ? ColorScheme::dark : ColorScheme::light;
    // The platform's look is kept only when "system" already comes out as the platform's scheme.
    // On a light platform, "system" with portal value 1 needs the dark Fusion look; "light" chosen
    // there uses Fusion as well, although the scheme is the same.
    if (appearance_ == AppAppearance::system && scheme == platformScheme) {
        show(Look::platform);
    } else {
        show(scheme == ColorScheme::dark ? Look::fusionDark : Look::fusionLight);
    }
    // Look and scheme are compared apart, because going from the platform's light look to Fusion
    // light changes the first and not the second. The signal comes after show(), so with a
    // QApplication its receivers find the new palette in place.
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit schemeChanged(scheme);
    }
}

void AppearanceApplier::show(Look look)
{
    // Setting a style or palette makes the widgets update, so an unchanged look is left alone.
    // Without a QApplication look_ stays as it was, while update() still tracks the scheme.
    if (look == look_ || !hasApplication()) {
        return;
    }
    if (look == Look::platform) {
        QApplication::setStyle(platformStyle_);
        // A palette with no roles set hands the colours back to the platform and the style.
        QApplication::setPalette(QPalette());
    } else {
        // Both Fusion looks share the style, so going from one to the other exchanges the palette
        // alone.
        if (look_ == Look::platform) {
            QApplication::setStyle(fusion);
        }
        QApplication::setPalette(look == Look::fusionDark ? darkPalette() : lightPalette());
    }
    look_ = look;
}
