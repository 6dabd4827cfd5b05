/*
 * Reads each preference from the store passed in and replaces a missing value with a fixed
 * default, so callers never handle absence.
 */
#include "App/AppSettings.h"

#include "Platform/PreferenceStore.h"

namespace AppSettings {

bool countdownDisabled(const PreferenceStore& defaults) {
    return defaults.boolValue(QLatin1String(countdownDisabledKey)).value_or(false);
}

// An unset key and a stored empty string compare equal here.
QString appearance(const PreferenceStore& defaults) {
    return defaults.stringValue(QLatin1String(appearanceKey)).value_or(QString());
}

// A missing value falls to system, and so does "Custom", since the comparison is case-sensitive.
ReceivingMode receivingMode(const PreferenceStore& defaults) {
    // Only the exact text "custom" chooses the user's folder.
    return defaults.stringValue(QLatin1String(receivingModeKey)) == QStringLiteral("custom") ? ReceivingMode::custom
                                                                                           : ReceivingMode::system;
}

bool overlaysHidden(const PreferenceStore& defaults) {
    return defaults.boolValue(QLatin1String(overlaysHiddenKey)).value_or(false);
}

}  // namespace AppSettings
