/*
 * Lays out the screenshot and recording sections once, then keeps them current from a
 * CaptureSettingsFace. User actions go to the model's port, and present() writes the state the
 * model reports back into the same widgets. Controls that do not apply are hidden or disabled
 * rather than removed, so the pointers and the tab order hold for the life of the page.
 */
#include "Settings/CaptureSettingsPage.h"

#include "Appearance/AppLocalization.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Settings/AppSettingsModel.h"
#include "Settings/LoginItemSettings.h"
#include "Settings/SettingsBlocks.h"
#include "Settings/SettingsHelp.h"
#include "Widgets/ElidedPathLabel.h"
#include "Widgets/FlatButton.h"
#include "Widgets/ToggleSwitch.h"
#include "Windows/MainToolbarButton.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// `title` is both the visible text and the accessible name, while `name` is the object name for
// lookup. With TabFocus a click leaves the keyboard focus where it was. The fixed size policy
// stops a layout from stretching the button.
FlatButton* windowButton(const QString& title, const QString& name, QWidget* parent) {
    auto* button = new FlatButton(title, {false, false, false, 32, true, false}, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// The page keeps a reference to the model, so the model must outlive it. The widget pointers have
// no initial values in the class, so each has to be set here before present() or focusOrder()
// reads it.
CaptureSettingsPage::CaptureSettingsPage(AppSettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(u"captureSettings"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(24);

    // Screenshots.
    auto* screenshots = new SettingsBlocks::Group(this);
    auto* header = new QWidget(screenshots);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(16);
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* modeLine = new QHBoxLayout;
    modeLine->setSpacing(6);
    // The text stays empty until present() at the end of the constructor fills it, as with the
    // other labels that depend on the state.
    modeName_ = new ThemedLabel(QString(), {13, QFont::Medium}, VorTheme::ink, header);
    modeName_->setObjectName(u"captureMode"_s);
    // An isolated run's long name wraps rather than pushing the buttons out of the card.
    modeName_->setWordWrap(true);
    modeName_->setOneLineHint(true);
    modeLine->addWidget(modeName_);
    // The same explanation in both modes.
    modeHelp_ = new SettingsHelp(VorLocalization::text(u"接收目录"_s),
                                 AppLocalization::text(u"followSystemCaptureNote"_s), header);
    modeLine->addWidget(modeHelp_);
    modeLine->addStretch(1);
    block->addLayout(modeLine);
    location_ = new ElidedPathLabel({13, QFont::Normal}, VorTheme::secondary, header);
    location_->setObjectName(u"captureLocation"_s);
    block->addWidget(location_);
    // The text block has stretch 1 and the buttons 0, so spare width goes to the path and the
    // buttons keep their own size.
    headerRow->addLayout(block, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    reveal_ = windowButton(VorLocalization::text(u"在访达中显示"_s), u"revealLocation"_s, header);
    connect(reveal_, &QAbstractButton::clicked, this, [this] { model_.port().openStorageDirectory(); });
    actions->addWidget(reveal_);
    const VorTheme::FlatButtonStyle iconStyle {false, false, true, 32, true, false};
    // The button calls this function after the constructor has returned, so the style is captured
    // by value; a reference to the local would dangle.
    screenshotTool_ = new MainToolbarButton([iconStyle](const VorTheme::ButtonState& state) { return iconStyle.look(state); },
                                            header);
    screenshotTool_->setObjectName(u"screenshotOptions"_s);
    screenshotTool_->setSymbol(u"slider.horizontal.3"_s);
    screenshotTool_->setHelp(VorLocalization::text(u"系统截图选项…"_s));
    screenshotTool_->setFocusPolicy(Qt::TabFocus);
    connect(screenshotTool_, &QAbstractButton::clicked, this, [this] { model_.port().showScreenshotOptions(); });
    actions->addWidget(screenshotTool_);
    headerRow->addLayout(actions, 0);
    screenshots->add(header);

    issue_ = new SettingsBlocks::Warning(QString(), screenshots);
    issue_->setObjectName(u"captureIssue"_s);
    screenshots->add(issue_);
    retry_ = windowButton(AppLocalization::text(u"retryReceiving"_s), u"retryReceiving"_s, screenshots);
    // Passes true for `force` and the present time. This renews only the screenshot source; the
    // recordings have their own button and call below.
    connect(retry_, &QAbstractButton::clicked, this,
            [this] { model_.port().refreshSystemReceiving(true, QDateTime::currentDateTime()); });
    screenshots->add(retry_);
    screenshots->add(SettingsBlocks::separator(screenshots));

    const QString customTitle = VorLocalization::text(u"使用自定义目录"_s);
    custom_ = new ToggleSwitch(customTitle, screenshots);
    custom_->setObjectName(u"customFolderSwitch"_s);
    // The switch has already flipped when this runs, so present() sets it again from the model. If
    // the user turns it on and cancels the panel, the mode is not custom, customOn is false and
    // the switch goes back to off.
    connect(custom_, &ToggleSwitch::flipped, this, [this](bool wanted) {
        model_.port().setCustomReceiving(wanted);
        // A cancelled folder panel changes nothing, and the switch shows so.
        present();
    });
    // The row gives back its widget and its help button. The help button is kept as well, because
    // focusOrder() has to place it before the switch.
    const SettingsBlocks::Row customRow = SettingsBlocks::settingRow(
        customTitle, std::nullopt, AppLocalization::text(u"customCaptureDirectoryNote"_s), custom_, screenshots);
    customHelp_ = customRow.help;
    screenshots->add(customRow.widget);
    changeFolder_ = windowButton(AppLocalization::text(u"changeDirectory"_s), u"changeDirectory"_s, screenshots);
    connect(changeFolder_, &QAbstractButton::clicked, this, [this] { model_.port().chooseDirectory(); });
    screenshots->add(changeFolder_);
    page->addWidget(SettingsBlocks::section(VorLocalization::text(u"截图接收目录"_s), screenshots, this));

    // Recordings.
    auto* recordings = new SettingsBlocks::Group(this);
    auto* recordingLine = new QWidget(recordings);
    auto* recordingRow = new QHBoxLayout(recordingLine);
    recordingRow->setContentsMargins(0, 0, 0, 0);
    // The row's stretch goes to this label, which keeps the help button at the right edge whatever
    // the length of the text.
    recording_ = new ElidedPathLabel({13, QFont::Normal}, VorTheme::ink, recordingLine);
    recording_->setObjectName(u"recordingLocation"_s);
    recordingRow->addWidget(recording_, 1);
    recordingRow->addSpacing(8);
    const QString recordingTitle = VorLocalization::text(u"录屏接收目录"_s);
    recordingHelp_ = new SettingsHelp(
        recordingTitle, VorLocalization::text(u"录屏始终跟随系统截图工具的保存文件夹，不受自定义截图目录影响。"_s),
        recordingLine);
    recordingRow->addWidget(recordingHelp_);
    recordings->add(recordingLine);
    recordingIssue_ = new SettingsBlocks::Warning(QString(), recordings);
    recordingIssue_->setObjectName(u"recordingIssue"_s);
    recordings->add(recordingIssue_);
    reconnect_ = windowButton(VorLocalization::text(u"重新连接录屏目录"_s), u"reconnectRecordings"_s, recordings);
    // The counterpart of the retry button for the video source. It is offered whenever there is a
    // video issue, in custom mode too.
    connect(reconnect_, &QAbstractButton::clicked, this,
            [this] { model_.port().refreshVideoReceiving(true, QDateTime::currentDateTime()); });
    recordings->add(reconnect_);
    page->addWidget(SettingsBlocks::section(recordingTitle, recordings, this));

    // Gives the empty labels and warnings their first state. It has to stay last, since it touches
    // widgets from both sections.
    present();
}

// Hidden and disabled controls are listed too. Qt passes over them when Tab is pressed, so the
// chain need not be rebuilt when a button such as retry_ appears. A control left out here would
// miss its place in the chain that AppSettingsView sets.
QList<QWidget*> CaptureSettingsPage::focusOrder() const {
    return {modeHelp_, location_,     reveal_,    screenshotTool_, retry_,        customHelp_,
            custom_,   changeFolder_, recording_, recordingHelp_,  reconnect_};
}

// Takes one new face and writes all of it, so the result does not depend on what was shown before.
// It can be called at any time after construction.
void CaptureSettingsPage::present() {
    const CaptureSettingsFace face = model_.capture();
    modeName_->setText(face.modeName);
    location_->setText(face.locationLine);
    location_->setToolTip(face.locationHelp);
    // Disabled rather than hidden, so the row keeps its shape while no location is connected.
    reveal_->setEnabled(face.revealEnabled);
    // Visibility follows the presence of an issue, not its text. Without one the text is emptied
    // as well, so an old message does not linger in the hidden label.
    issue_->setVisible(face.issue.has_value());
    issue_->setText(face.issue.value_or(QString()));
    retry_->setVisible(face.retryShown);
    custom_->setChecked(face.customOn);
    changeFolder_->setVisible(face.changeFolderShown);
    recording_->setText(face.recordingLine);
    recording_->setToolTip(face.recordingHelp);
    recordingIssue_->setVisible(face.recordingIssue.has_value());
    recordingIssue_->setText(face.recordingIssue.value_or(QString()));
    reconnect_->setVisible(face.reconnectShown);
}
