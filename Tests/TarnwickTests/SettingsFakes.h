/*
 * Test doubles for the login item and the settings controller, which keep their state in public
 * fields and append their calls as text lines to a string list. The list is held by shared
 * pointer, so handing one list to both fakes gives a single sequence in which a test can check
 * order across them. The port's setters for page, appearance and countdown store the value and
 * emit changed(), while its other actions only leave a line. The port's plain getters leave none,
 * unlike the login item's status().
 */
#pragma once

#include "Platform/LoginItem.h"
#include "Settings/SettingsPort.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// A login item that answers from a script and writes each call into `log`.
class FakeLoginItem final : public LoginItem {
public:
    explicit FakeLoginItem(std::shared_ptr<QStringList> log = std::make_shared<QStringList>()) : log(std::move(log)) {}

    Status status() const override {
        log->append(QStringLiteral("status"));
        return current;
    }
    void registerItem() override {
        log->append(QStringLiteral("register"));
        // Runs after the append and before the assignment, so a failed attempt is still in the log
        // but leaves `current` as it was.
        fail();
        current = afterRegister;
    }
    void unregisterItem() override {
        log->append(QStringLiteral("unregister"));
        fail();
        current = Status::notRegistered;
    }
    void openSystemSettings() override { log->append(QStringLiteral("openSystemSettings")); }

    Status current = Status::notRegistered;
    Status afterRegister = Status::enabled;
    // Stays in force for every register and unregister until reset; an empty string still throws,
    // because only the presence of a value is tested.
    std::optional<QString> failure;
    std::shared_ptr<QStringList> log;

private:
    void fail() const {
        if (failure) {
            throw std::runtime_error(failure->toStdString());
        }
    }
};

// A controller as the settings window sees it: state set by the test, and
// every call written into `log` ("refreshSystemReceiving force" ...).
class FakeSettingsPort final : public SettingsPort {
public:
    explicit FakeSettingsPort(std::shared_ptr<QStringList> log = std::make_shared<QStringList>()) : log(std::move(log)) {}

    SettingsPage settingsPage() const override { return page; }
    void setSettingsPage(SettingsPage value) override {
        // Logged and stored before the signal, so a directly connected slot finds both the line
        // and the new page. Setting the same page again also logs and emits.
        record(QStringLiteral("setSettingsPage ") + rawValue(value));
        page = value;
        emit changed();
    }
    AppAppearance appearance() const override { return appearanceValue; }
    void setAppearance(AppAppearance value) override {
        record(QStringLiteral("setAppearance ") + rawValue(value));
        appearanceValue = value;
        emit changed();
    }
    bool countdownDisabled() const override { return countdownDisabledValue; }
    void setCountdownDisabled(bool value) override {
        record(QStringLiteral("setCountdownDisabled ") + flag(value));
        countdownDisabledValue = value;
        emit changed();
    }
    CaptureInputs capture() const override { return inputs; }

    void refreshSystemReceiving(bool force, const QDateTime&) override {
        // The date is ignored; a forced call logs "refreshSystemReceiving true".
        record(QStringLiteral("refreshSystemReceiving ") + flag(force));
    }
    void refreshVideoReceiving(bool force, const QDateTime&) override {
        record(QStringLiteral("refreshVideoReceiving ") + flag(force));
    }
    void openStorageDirectory() override { record(QStringLiteral("openStorageDirectory")); }
    void chooseDirectory() override { record(QStringLiteral("chooseDirectory")); }
    // Leaves `inputs` untouched, so capture() reports no change until the test publishes one.
    void setCustomReceiving(bool on) override { record(QStringLiteral("setCustomReceiving ") + flag(on)); }
    void showScreenshotOptions() override { record(QStringLiteral("showScreenshotOptions")); }
    void openTutorial() override { record(QStringLiteral("openTutorial")); }
    void openWebCaptureGuide() override { record(QStringLiteral("openWebCaptureGuide")); }
    void about() override { record(QStringLiteral("about")); }

    // Changes the state and tells the window, as the controller publishes.
    void publish(const CaptureInputs& value) {
        // Must precede the signal, since slots read the new state back through capture().
        // Assigning `inputs` directly tells no listener.
        inputs = value;
        emit changed();
    }

    SettingsPage page = SettingsPage::general;
    AppAppearance appearanceValue = AppAppearance::system;
    bool countdownDisabledValue = false;
    CaptureInputs inputs;
    std::shared_ptr<QStringList> log;

private:
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    void record(const QString& call) { log->append(call); }
};
