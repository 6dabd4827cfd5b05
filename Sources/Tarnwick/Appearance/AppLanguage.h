#pragma once

#include <QString>

#include <array>
#include <optional>

// The interface languages the settings window offers; the raw values are the
// codes the text lookup supports.
enum class AppLanguage { english, simplifiedChinese, traditionalChinese, japanese, korean };

// The cases in the order the settings window lists them.
inline constexpr std::array<AppLanguage, 5> allAppLanguages = {AppLanguage::english, AppLanguage::simplifiedChinese,
                                                               AppLanguage::traditionalChinese, AppLanguage::japanese,
                                                               AppLanguage::korean};

QString rawValue(AppLanguage language);  // "en", "zh-Hans", "zh-Hant", "ja", "ko"
// Exact match only: "zh-hans" is no case.
std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw);
