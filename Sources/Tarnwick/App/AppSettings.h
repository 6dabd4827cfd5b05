#pragma once

#include "App/ReceivingMode.h"

#include <QString>

class PreferenceStore;

// The application's own settings keys, each declared once with its type and
// its default. A missing, unreadable or mistyped value reads as the default.
namespace AppSettings {

inline constexpr const char* countdownDisabledKey = "countdownDisabled";
inline constexpr const char* appearanceKey = "appearance";
inline constexpr const char* receivingModeKey = "receivingMode";
inline constexpr const char* overlaysHiddenKey = "overlaysHidden";

bool countdownDisabled(const PreferenceStore& defaults);
// The stored appearance text, exactly as stored; empty when absent or not a string.
QString appearance(const PreferenceStore& defaults);
ReceivingMode receivingMode(const PreferenceStore& defaults);
bool overlaysHidden(const PreferenceStore& defaults);

}  // namespace AppSettings
