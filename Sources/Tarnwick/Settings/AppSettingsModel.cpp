/*
 * Gathers the settings port, the login item and the language preference into the values the
 * settings window shows. Getters ask those sources at the moment of the call, so changed() carries
 * no data and tells listeners to read again. Signals from the port and the login item are passed
 * on as they are, while language changes are announced by the methods here.
 */
#include "Settings/AppSettingsModel.h"

#include "Localization/VorLocalization.h"
#include "Platform/AppPaths.h"
#include "Settings/LoginItemSettings.h"

#include <QJsonArray>

AppSettingsModel::AppSettingsModel(SettingsPort& port, LoginItemSettings& login, PreferenceStore languages,
                                   QObject* parent)
    : QObject(parent), port_(&port), login_(&login), languages_(std::move(languages)) {
    connect(&port, &SettingsPort::changed, this, &AppSettingsModel::changed);
    connect(&login, &LoginItemSettings::changed, this, &AppSettingsModel::changed);
}

SettingsPage AppSettingsModel::page() const {
    return port_->settingsPage();
}

void AppSettingsModel::setPage(SettingsPage page) {
    if (page != port_->settingsPage()) {
        port_->setSettingsPage(page);
    }
}

QString AppSettingsModel::selectedLanguage() const {
    return languages_.stringValue(QString::fromLatin1(VorLocalization::preferenceKey))
        .value_or(QString::fromLatin1(followSystemLanguage));
}

void AppSettingsModel::chooseLanguage(const QString& code) {
    // With nothing stored, the selection already reads as "system", so choosing that writes
    // nothing and emits nothing.
    if (code == selectedLanguage()) {
        return;
    }
    languages_.setValue(QString::fromLatin1(VorLocalization::preferenceKey), code);
    if (code == QLatin1String(followSystemLanguage)) {
        // The choice itself stays stored; only the language list goes. Choosing "de" instead
        // stores "de" and the one-element list ["de"].
        languages_.removeValue(QString::fromLatin1(languagesKey));
    } else {
        languages_.setValue(QString::fromLatin1(languagesKey), QJsonArray {code});
    }
    emit changed();
}

GeneralSettingsFace AppSettingsModel::general() const {
    return GeneralSettingsFace::make({port_->appearance(), selectedLanguage(), login_->enabled(), login_->busy(),
                                      login_->needsApproval(), login_->error(), port_->countdownDisabled()});
}

CaptureSettingsFace AppSettingsModel::capture() const {
    return CaptureSettingsFace::make(port_->capture(), AppPaths::homeDirectory());
}

void AppSettingsModel::refresh(const QDateTime& now) {
    login_->refresh();
    // The flag is true when there is no folder: with a screenshot folder but no recording folder,
    // this call gets false and the next one true.
    port_->refreshSystemReceiving(!port_->capture().screenshotFolder, now);
    // Read again: the first check may have connected or dropped a folder.
    port_->refreshVideoReceiving(!port_->capture().recordingFolder, now);
    // The language may have been chosen elsewhere meanwhile.
    emit changed();
}
