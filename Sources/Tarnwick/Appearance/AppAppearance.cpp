/*
 * Maps each appearance to a fixed text and to a localized title; reading a text back searches that
 * same mapping, so the two directions cannot drift apart.
 */
#include "Appearance/AppAppearance.h"

#include "Appearance/AppLocalization.h"

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system: return QStringLiteral("system");
    case AppAppearance::light: return QStringLiteral("light");
    case AppAppearance::dark: return QStringLiteral("dark");
    }
    return {};
}

std::optional<AppAppearance> appAppearanceFromRawValue(const QString& raw)
{
    for (const AppAppearance appearance : allAppAppearances) {
        // The comparison is case-sensitive: "dark" finds AppAppearance::dark, while "Dark" ends in
        // nullopt.
        if (rawValue(appearance) == raw) {
            return appearance;
        }
    }
    return std::nullopt;
}

QString titleKey(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system: return QStringLiteral("appearanceSystem");
    case AppAppearance::light: return QStringLiteral("appearanceLight");
    case AppAppearance::dark: return QStringLiteral("appearanceDark");
    }
    return {};
}

QString title(AppAppearance appearance)
{
    // The key is looked up on every call; no title is kept here.
    return AppLocalization::text(titleKey(appearance));
}
