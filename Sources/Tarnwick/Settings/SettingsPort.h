#pragma once

#include "App/ReceivingMode.h"
#include "App/SettingsPage.h"
#include "Appearance/AppAppearance.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// The receiving state the capture page shows.
struct CaptureInputs {
    ReceivingMode mode = ReceivingMode::system;
    std::optional<QUrl> location;          // where screenshots come from now
    QString inboxStatus;
    std::optional<QString> issue;
    std::optional<QUrl> screenshotFolder;  // what the screenshot watcher watches
    std::optional<QUrl> recordingFolder;   // what the recordings watcher watches
    QString videoInboxStatus;
    std::optional<QString> videoIssue;
    bool isolated = false;                 // a run of its own, watching its own incoming folder
    std::optional<QUrl> recordingAwaited;  // the recorders' folder, not made yet

    friend bool operator==(const CaptureInputs&, const CaptureInputs&) = default;
};

// What the settings window reads of the application controller and asks of
// it; changed() follows every published change. Tests put a recording fake
// in its place.
class SettingsPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual SettingsPage settingsPage() const = 0;
    virtual void setSettingsPage(SettingsPage page) = 0;
    virtual AppAppearance appearance() const = 0;
    virtual void setAppearance(AppAppearance appearance) = 0;
    virtual bool countdownDisabled() const = 0;
    virtual void setCountdownDisabled(bool disabled) = 0;
    virtual CaptureInputs capture() const = 0;

    virtual void refreshSystemReceiving(bool force, const QDateTime& now) = 0;
    virtual void refreshVideoReceiving(bool force, const QDateTime& now) = 0;
    virtual void openStorageDirectory() = 0;
    virtual void chooseDirectory() = 0;
    virtual void setCustomReceiving(bool on) = 0;
    virtual void showScreenshotOptions() = 0;
    virtual void openTutorial() = 0;
    virtual void openWebCaptureGuide() = 0;
    virtual void about() = 0;

signals:
    void changed();
};
