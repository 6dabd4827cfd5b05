#pragma once

#include <QString>

#include <array>
#include <optional>

// The colour appearance chosen in the settings, stored by its raw value.
enum class AppAppearance { system, light, dark };

// The cases in the order the settings window shows them.
inline constexpr std::array<AppAppearance, 3> allAppAppearances = {AppAppearance::system, AppAppearance::light,
                                                                   AppAppearance::dark};

QString rawValue(AppAppearance appearance);  // "system", "light", "dark"
// Exact match only: "Dark" is no case.
std::optional<AppAppearance> appAppearanceFromRawValue(const QString& raw);

// The key of the label in the application's string table.
QString titleKey(AppAppearance appearance);

// The label in the interface language.
QString title(AppAppearance appearance);
