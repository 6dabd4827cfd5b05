/*
 * Maps each interface language to its code and back; the way back compares the codes of the listed
 * languages, so both directions share one table.
 */
#include "Appearance/AppLanguage.h"

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english: return QStringLiteral("en");
    case AppLanguage::simplifiedChinese: return QStringLiteral("zh-Hans");
    case AppLanguage::traditionalChinese: return QStringLiteral("zh-Hant");
    case AppLanguage::japanese: return QStringLiteral("ja");
    case AppLanguage::korean: return QStringLiteral("ko");
    }
    // Reached only by a number cast to the enumeration that names no case.
    return {};
}

std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw)
{
    for (const AppLanguage language : allAppLanguages) {
        if (rawValue(language) == raw) {
            return language;
        }
    }
    return std::nullopt;
}
