/*
 * Works out the texts, ticks and switch states of the general page from plain inputs, with no
 * widgets involved. The language menu gets its names from languageDisplayName().
 */
#include "Settings/GeneralSettingsFace.h"

#include "Appearance/AppLanguage.h"
#include "Localization/VorLocalization.h"

using namespace Qt::StringLiterals;

QString languageDisplayName(const QString& code) {
    const std::optional<AppLanguage> language = appLanguageFromRawValue(code);
    if (!language) {
        return code;
    }
    switch (*language) {
    case AppLanguage::english: return u"English"_s;
    case AppLanguage::simplifiedChinese: return u"简体中文"_s;
    case AppLanguage::traditionalChinese: return u"繁體中文"_s;
    case AppLanguage::japanese: return u"日本語"_s;
    case AppLanguage::korean: return u"한국어"_s;
    }
    return code;
}

GeneralSettingsFace GeneralSettingsFace::make(const GeneralSettingsInputs& inputs) {
    GeneralSettingsFace face;
    // The face holds exactly three appearances, so allAppAppearances must not grow past that
    // without the array.
    for (std::size_t i = 0; i < allAppAppearances.size(); ++i) {
        const AppAppearance appearance = allAppAppearances[i];
        face.appearances[i] = {appearance, title(appearance), appearance == inputs.appearance};
    }

    const QString followSystem = VorLocalization::text(u"跟随系统"_s);
    const QString system = QString::fromLatin1(followSystemLanguage);
    // The label and the tick are decided apart. A stored code that is no known language is
    // labelled as following the system, but the entry below is ticked only when the stored value
    // is "system" itself.
    face.languageName = appLanguageFromRawValue(inputs.selectedLanguage) ? languageDisplayName(inputs.selectedLanguage)
                                                                          : followSystem;
    face.languages.push_back({system, followSystem, inputs.selectedLanguage == system});
    for (const AppLanguage language : allAppLanguages) {
        const QString code = rawValue(language);
        face.languages.push_back({code, languageDisplayName(code), inputs.selectedLanguage == code});
    }

    face.loginOn = inputs.loginEnabled;
    face.loginSwitchEnabled = !inputs.loginBusy;
    face.approvalShown = inputs.loginNeedsApproval;
    face.loginWarning = inputs.loginError;
    // The input says disabled and the switch says on, so the value is turned round here; the page
    // turns it back when the switch is flipped.
    face.countdownOn = !inputs.countdownDisabled;
    return face;
}
