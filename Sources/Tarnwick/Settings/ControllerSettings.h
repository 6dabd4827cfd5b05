/*
 * Declares the SettingsPort that stands between the settings window and an AppController, so that
 * the window's code depends on the port alone.
 */
#pragma once

#include "Settings/SettingsPort.h"

#include <QPointer>

// A forward declaration is enough here; the source file includes the full class.
class AppController;

// The settings window's view of the real controller.
class ControllerSettings final : public SettingsPort {
    Q_OBJECT

public:
    // Takes a reference, so there is a controller to begin with, but does not own it.
    explicit ControllerSettings(AppController& app, QObject* parent = nullptr);

    SettingsPage settingsPage() const override;
    void setSettingsPage(SettingsPage page) override;
    AppAppearance appearance() const override;
    void setAppearance(AppAppearance appearance) override;
    bool countdownDisabled() const override;
    void setCountdownDisabled(bool disabled) override;
    CaptureInputs capture() const override;

    void refreshSystemReceiving(bool force, const QDateTime& now) override;
    void refreshVideoReceiving(bool force, const QDateTime& now) override;
    void openStorageDirectory() override;
    void chooseDirectory() override;
    void setCustomReceiving(bool on) override;
    void showScreenshotOptions() override;
    void openTutorial() override;
    void openWebCaptureGuide() override;
    void about() override;

private:
    // Empties itself when the controller is destroyed, hence the check before each use.
    QPointer<AppController> app_;
};
