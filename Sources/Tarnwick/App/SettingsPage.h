#pragma once

#include <QString>

#include <array>
#include <optional>

// The pages of the settings window, in the order of its sidebar.
enum class SettingsPage { general, capture };

inline constexpr std::array<SettingsPage, 2> allSettingsPages = {SettingsPage::general, SettingsPage::capture};

QString rawValue(SettingsPage page);  // "general", "capture"
// Exact match only.
std::optional<SettingsPage> settingsPageFromRawValue(const QString& raw);
