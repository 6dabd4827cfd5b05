#pragma once

#include "Appearance/AppAppearance.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// What the general page shows, worked out from what it reads.
struct GeneralSettingsInputs {
    AppAppearance appearance = AppAppearance::system;
    QString selectedLanguage;  // the stored choice, "system" when none is stored
    bool loginEnabled = false;
    bool loginBusy = false;
    bool loginNeedsApproval = false;
    std::optional<QString> loginError;
    bool countdownDisabled = false;
};

struct GeneralSettingsFace {
    struct AppearanceButton {
        AppAppearance appearance;
        QString title;
        bool selected = false;
        friend bool operator==(const AppearanceButton&, const AppearanceButton&) = default;
    };
    struct LanguageEntry {
        QString code;   // what choosing it stores: "system" or a language code
        QString title;  // languages by their own names, never translated
        bool checked = false;
        friend bool operator==(const LanguageEntry&, const LanguageEntry&) = default;
    };

    std::array<AppearanceButton, 3> appearances;
    // The language menu's label and accessible value.
    QString languageName;
    std::vector<LanguageEntry> languages;  // "跟随系统" first
    bool loginOn = false;
    bool loginSwitchEnabled = true;
    bool approvalShown = false;
    std::optional<QString> loginWarning;
    bool countdownOn = true;

    static GeneralSettingsFace make(const GeneralSettingsInputs& inputs);

    friend bool operator==(const GeneralSettingsFace&, const GeneralSettingsFace&) = default;
};

// The value stored for following the system's languages.
inline constexpr const char* followSystemLanguage = "system";

// A language's own name ("日本語"); the code itself for anything else.
QString languageDisplayName(const QString& code);
