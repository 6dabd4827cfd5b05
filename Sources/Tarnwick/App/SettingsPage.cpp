/*
 * Converts settings pages to text and back, with one switch serving both directions.
 */
#include "App/SettingsPage.h"

QString rawValue(SettingsPage page) {
    switch (page) {
    case SettingsPage::general: return QStringLiteral("general");
    case SettingsPage::capture: return QStringLiteral("capture");
    }
    // Reached only by a value cast from outside the enum.
    return {};
}

std::optional<SettingsPage> settingsPageFromRawValue(const QString& raw) {
    for (const SettingsPage page : allSettingsPages) {
        if (rawValue(page) == raw) {
            return page;
        }
    }
    return std::nullopt;
}
