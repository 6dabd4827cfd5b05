#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class AppSettingsModel;
class FlatButton;
class LanguageMenuButton;
class SettingsHelp;
class ThemedLabel;
class ToggleSwitch;
namespace SettingsBlocks {
class Warning;
}

// The general page: appearance, language, opening at login, and the
// switch that lets idle cards collapse. It shows the model and forwards
// every choice to it.
class GeneralSettingsPage final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettingsPage(AppSettingsModel& model, QWidget* parent = nullptr);

    void present();
    // Its controls in reading order, for the keyboard.
    QList<QWidget*> focusOrder() const;

    const std::array<FlatButton*, 3>& appearanceButtons() const { return appearances_; }
    LanguageMenuButton* languageMenu() const { return language_; }
    ToggleSwitch* loginSwitch() const { return login_; }
    ThemedLabel* approvalNote() const { return approvalNote_; }
    FlatButton* approvalButton() const { return approvalButton_; }
    SettingsBlocks::Warning* loginWarning() const { return loginWarning_; }
    ToggleSwitch* countdownSwitch() const { return countdown_; }

private:
    AppSettingsModel& model_;
    std::array<FlatButton*, 3> appearances_ {};
    LanguageMenuButton* language_;
    ToggleSwitch* login_;
    ThemedLabel* approvalNote_;
    FlatButton* approvalButton_;
    SettingsBlocks::Warning* loginWarning_;
    SettingsHelp* countdownHelp_;
    ToggleSwitch* countdown_;
    // Where the focus went while the login switch was disabled.
    QPointer<QWidget> focusTakenBy_;
};
