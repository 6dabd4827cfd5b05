#pragma once

#include "Platform/PreferenceStore.h"
#include "Settings/CaptureSettingsFace.h"
#include "Settings/GeneralSettingsFace.h"
#include "Settings/SettingsPort.h"

#include <QDateTime>
#include <QObject>

class LoginItemSettings;

// The settings window's state: which page shows (the controller's), the
// language choice (the standard preference domain's, so that it holds for
// isolated runs too), the login item and the controller's settings, both
// of which outlive it. It keeps nothing of its own; changed() follows any of them.
class AppSettingsModel final : public QObject {
    Q_OBJECT

public:
    // The keys the language choice is stored under.
    static constexpr const char* languagesKey = "AppleLanguages";

    AppSettingsModel(SettingsPort& port, LoginItemSettings& login,
                     PreferenceStore languages = PreferenceStore::standardDefaults(), QObject* parent = nullptr);

    SettingsPort& port() { return *port_; }
    LoginItemSettings& login() { return *login_; }

    SettingsPage page() const;
    // Another page shows; the page already shown stays as it is.
    void setPage(SettingsPage page);

    // The stored choice: "system" when none is stored.
    QString selectedLanguage() const;
    // Stores a choice that differs from the stored one, and the list of
    // preferred languages with it (removed for "system"). The interface
    // keeps its language until the next launch.
    void chooseLanguage(const QString& code);

    GeneralSettingsFace general() const;
    CaptureSettingsFace capture() const;

    // On showing the window and whenever the application becomes active:
    // the login item is read again, then each receiving source is checked,
    // forced when its watcher has no folder.
    void refresh(const QDateTime& now = QDateTime::currentDateTime());

signals:
    void changed();

private:
    SettingsPort* port_;
    LoginItemSettings* login_;
    PreferenceStore languages_;
};
