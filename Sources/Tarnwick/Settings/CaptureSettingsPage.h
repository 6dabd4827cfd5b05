#pragma once

#include <QWidget>

class AppSettingsModel;
class ElidedPathLabel;
class FlatButton;
class MainToolbarButton;
class SettingsHelp;
class ThemedLabel;
class ToggleSwitch;
namespace SettingsBlocks {
class Warning;
}

// The capture page: where screenshots and recordings come from, why
// receiving is paused, and the remedies. It shows the model and forwards
// every action to the controller.
class CaptureSettingsPage final : public QWidget {
    Q_OBJECT

public:
    explicit CaptureSettingsPage(AppSettingsModel& model, QWidget* parent = nullptr);

    void present();
    // Its controls in reading order, for the keyboard.
    QList<QWidget*> focusOrder() const;

    ThemedLabel* modeName() const { return modeName_; }
    SettingsHelp* modeHelp() const { return modeHelp_; }
    ElidedPathLabel* location() const { return location_; }
    FlatButton* revealButton() const { return reveal_; }
    MainToolbarButton* screenshotToolButton() const { return screenshotTool_; }
    SettingsBlocks::Warning* issue() const { return issue_; }
    FlatButton* retryButton() const { return retry_; }
    ToggleSwitch* customSwitch() const { return custom_; }
    FlatButton* changeFolderButton() const { return changeFolder_; }
    ElidedPathLabel* recordingLocation() const { return recording_; }
    SettingsBlocks::Warning* recordingIssue() const { return recordingIssue_; }
    FlatButton* reconnectButton() const { return reconnect_; }

private:
    AppSettingsModel& model_;
    ThemedLabel* modeName_;
    SettingsHelp* modeHelp_;
    ElidedPathLabel* location_;
    FlatButton* reveal_;
    MainToolbarButton* screenshotTool_;
    SettingsBlocks::Warning* issue_;
    FlatButton* retry_;
    SettingsHelp* customHelp_;
    ToggleSwitch* custom_;
    FlatButton* changeFolder_;
    ElidedPathLabel* recording_;
    SettingsHelp* recordingHelp_;
    SettingsBlocks::Warning* recordingIssue_;
    FlatButton* reconnect_;
};
